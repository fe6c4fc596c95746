// The RCON manager's history and scheduler tables over large lists: 5,000 recorded commands and
// 500 scheduled ones. Per table and round, a 10 s poll whose reply is unchanged: the DOM mutations
// it makes in the table (a MutationObserver) and the longest of the frames right after its reply
// against the idle frame before it. Then, on the history, how long a search takes to show its result
// against a page change of the same list. Median of 5 rounds with the spread.
// Run: node bench/rcon_lists.mjs (VAM_APP_PATH names the program; VAM_BENCH_ROUNDS shortens it).
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp, startBrowser, until, waitForFrame } from "../tests/e2e/harness.mjs";
import { observePoll, timeToFirstChange } from "./page_frames.mjs";

const HISTORY = 5_000;
const SCHEDULED = 500;
const ROUNDS = Number(process.env.VAM_BENCH_ROUNDS || 5);
const SERVER = "00000000-0000-4000-8000-0000000000b1";

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  await app.invoke("create_profile", { profile: { uuid: SERVER, name: "Bench", install_path: join(app.dir, "bench"), tracking_id: "e".repeat(32) } });
  const now = Math.floor(Date.now() / 1000);
  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 10000", join(app.dir, "velkor_ark_manager.db"), statement]);
  sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${HISTORY}) ` +
      "INSERT INTO rcon_command_history (profile_uuid, command, response, success, timestamp, execution_type) " +
      `SELECT CASE WHEN i % 4 = 0 THEN NULL ELSE '${SERVER}' END, 'ServerChat message ' || i, 'Response ' || i, i % 7 != 0, ${now} - i * 13, ` +
      "CASE WHEN i % 4 = 0 THEN 'broadcast' WHEN i % 3 = 0 THEN 'scheduled' ELSE 'individual' END FROM n",
  );
  // Their next runs lie a day ahead, so no scheduler pass changes a row while the rounds run.
  sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${SCHEDULED}) ` +
      "INSERT INTO rcon_scheduled_commands (profile_uuids, command, schedule_type, schedule_value, is_active, created_at, next_run_at) " +
      `SELECT CASE WHEN i % 2 = 0 THEN NULL ELSE '["${SERVER}"]' END, 'Broadcast scheduled ' || i, 'interval', '{"interval":1,"unit":"days"}', i % 5 != 0, ${now} - i, ${now} + 86400 + i FROM n`,
  );

  const page = await browser.page();
  await page.goto(`${app.origin}/rcon_manager?token=${app.token}`);
  await waitForFrame(page);
  await page.getByTestId("page-rcon-manager").waitFor();

  const pollRound = (testId, command) => observePoll(page, testId, command);

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const spread = (xs) => Math.max(...xs) - Math.min(...xs);
  const result = { history: HISTORY, scheduled: SCHEDULED, rounds: ROUNDS };
  for (const [tab, testId, command, rows] of [
    ["History", "history-tab", "get_rcon_command_history", "history-row"],
    ["Scheduler", "scheduled-table", "get_rcon_scheduled_commands", "scheduled-row"],
  ]) {
    await page.getByRole("tab", { name: tab }).click();
    await until(async () => (await page.getByTestId(rows).count()) === 10, `the first page of ${tab}`, 60_000);
    // The first poll after the tab opens may still carry the list in; the rounds start after it.
    await pollRound(testId, command);
    const polls = [];
    for (let r = 0; r < ROUNDS; r++) polls.push(await pollRound(testId, command));
    const ratios = polls.map((p) => p.pollMs / p.idleMs);
    result[tab] = {
      mutationsMax: Math.max(...polls.map((p) => p.mutations)),
      idleFrameMedianMs: median(polls.map((p) => p.idleMs)),
      pollFrameMedianMs: median(polls.map((p) => p.pollMs)),
      pollFrameSpreadMs: spread(polls.map((p) => p.pollMs)),
      ratioMedian: median(ratios),
    };
  }

  await page.getByRole("tab", { name: "History" }).click();
  await until(async () => (await page.getByTestId("history-row").count()) === 10, "the history again");
  const timeTo = (action) => timeToFirstChange(page, { cell: '[data-testid="history-row"] code', search: "Search history" }, action);
  const pageMs = [];
  const searchMs = [];
  for (let r = 0; r < ROUNDS; r++) {
    pageMs.push(await timeTo("next"));
    await timeTo("first");
    searchMs.push(await timeTo(`message 4${r}7`));
    await timeTo("");
  }
  result.pageChangeMedianMs = median(pageMs);
  result.pageChangeSpreadMs = spread(pageMs);
  result.searchMedianMs = median(searchMs);
  result.searchSpreadMs = spread(searchMs);
  result.searchRatio = median(searchMs) / median(pageMs);

  console.log(JSON.stringify(result));
  const ok =
    [result.History, result.Scheduler].every((t) => t.mutationsMax === 0 && t.ratioMedian <= 1.1) && result.searchRatio <= 2;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
