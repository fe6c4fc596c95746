// Runs the browser test files side by side, the longest first. `node --test` sorts the files by
// name, which left the longest ones (they wait on real countdowns for minutes) to start last and
// run alone at the end. Each file starts its own application (its own folder, port and browser
// profile), so nothing is shared between them. The files mostly wait on the application, the
// fake servers and the clock, so more run at once than there are cores (VAM_E2E_CONCURRENCY).
import { readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { basename, dirname, join } from "node:path";
import { run } from "node:test";
import { spec } from "node:test/reporters";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
// The files that spend most of their time waiting on real countdowns, schedules and the servers'
// start and stop (a minute or more each, a few seconds of processor time): they run beside the others
// instead of taking the places of the ones that keep the processors busy. On two cores four of them
// held three of the four places for the first minutes, while the cores stood idle.
const WAITING = ["players", "rcon-schedules", "bulk", "dashboard", "update-progress", "shared-ports"];
// The other files that took longest in recent runs; a name missing here only starts in name order.
const LONGEST = [
  "configure-tabs",
  "configure-sync",
  "configure-spawners",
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
const named = (list) => list.map((name) => `${name}.test.mjs`).filter((f) => all.includes(f));
const waiting = named(WAITING);
const first = named(LONGEST);
const busy = [...first, ...all.filter((f) => !first.includes(f) && !waiting.includes(f))];
// Most files wait on countdowns, so more run at once than there are cores; but not too many. On two
// cores three at a time left a third of the time idle, and six stretched every file, so that the work
// that grows with a file's length (the pages', browsers' and application's polls, timers and frames)
// took a fifth more processor time than four at a time for the same tests (1,405 s against 1,148 s),
// and the run ended later (760 s against 712 s). A larger machine takes six to eight.
const cores = availableParallelism();
const concurrency = Number(process.env.VAM_E2E_CONCURRENCY || (cores <= 2 ? 4 : Math.max(6, Math.min(8, Math.floor(cores / 2)))));

for (const [files, limit] of [
  [waiting, waiting.length],
  [busy, concurrency],
]) {
  if (!files.length) continue;
  const stream = run({ files: files.map((f) => join(here, f)), concurrency: limit });
  stream.on("test:fail", () => {
    process.exitCode = 1;
  });
  // A skipped suite's tests are never made, so the summary's counts leave them out: it is named
  // after them, so that no test that did not run goes unseen.
  const skippedSuites = [];
  stream.on("test:pass", (t) => {
    if (t.skip !== undefined && t.details?.type === "suite") skippedSuites.push(`${basename(t.file ?? "")} › ${t.name}${typeof t.skip === "string" ? `: ${t.skip}` : ""}`);
  });
  const report = stream.compose(spec);
  report.pipe(process.stdout, { end: false });
  report.on("end", () => {
    if (skippedSuites.length) process.stdout.write(`ℹ suites skipped ${skippedSuites.length}, whose tests neither ran nor are counted above:\n${skippedSuites.map((s) => `  ${s}\n`).join("")}`);
  });
}
