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
// Most files wait on countdowns, so more run at once than there are cores; but not too many. On two
// cores three at a time left a third of the time idle, and six stretched every file, so that the work
// that grows with a file's length (the pages', browsers' and application's polls, timers and frames)
// took a fifth more processor time than four at a time for the same tests (1,405 s against 1,148 s),
// and the run ended later (760 s against 712 s). A larger machine takes six to eight.
const cores = availableParallelism();
const concurrency = Number(process.env.VAM_E2E_CONCURRENCY || (cores <= 2 ? 4 : Math.max(6, Math.min(8, Math.floor(cores / 2)))));

const stream = run({ files, concurrency });
stream.on("test:fail", () => {
  process.exitCode = 1;
});
stream.compose(spec).pipe(process.stdout);
