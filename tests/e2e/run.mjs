// Runs the browser test files side by side, the longest first. `node --test` sorts the files by
// name, which left the longest ones (they wait on real countdowns for minutes) to start last and
// run alone at the end. Each file starts its own application (its own folder, port and browser
// profile), so nothing is shared between them. The files mostly wait on the application, the
// fake servers and the clock, so more run at once than there are cores (VAM_E2E_CONCURRENCY).
import { readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join } from "node:path";
import { run } from "node:test";
import { spec } from "node:test/reporters";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
// The files that took longest in recent runs; a name missing here only starts in name order.
const LONGEST = [
  "players",
  "configure-tabs",
  "rcon-schedules",
  "configure-sync",
  "configure-spawners",
  "dashboard",
  "bulk",
  "update-progress",
  "configure-whitelists",
  "configure-schedules",
  "configure-frame",
  "pages",
  "configure-arkapi",
  "schedule-pages",
  "rcon-manager-tabs",
];

const all = readdirSync(here)
  .filter((f) => f.endsWith(".test.mjs"))
  .sort();
const first = LONGEST.map((name) => `${name}.test.mjs`).filter((f) => all.includes(f));
const files = [...first, ...all.filter((f) => !first.includes(f))].map((f) => join(here, f));
// Six at a time keep two cores busy (measured: three at a time left a third of their time idle, as
// most files wait on countdowns); a larger machine takes up to eight.
const concurrency = Number(process.env.VAM_E2E_CONCURRENCY || Math.max(6, Math.min(8, Math.floor(availableParallelism() / 2))));

const stream = run({ files, concurrency });
stream.on("test:fail", () => {
  process.exitCode = 1;
});
stream.compose(spec).pipe(process.stdout);
