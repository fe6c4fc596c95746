// The config scheduler's history over the 1,000 entries the page asks for: per round, one of its
// 30 s refreshes whose reply is unchanged, the DOM mutations it makes in the table (a
// MutationObserver) and the longest of the frames right after its reply against the idle frames of
// the second before it, both taken in the same round. Median of 5 rounds with the spread.
// Run: node bench/config_history.mjs (VAM_APP_PATH names the program; VAM_BENCH_ROUNDS shortens it).
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp, startBrowser, until, waitForFrame } from "../tests/e2e/harness.mjs";
import { observePoll } from "./page_frames.mjs";

const ENTRIES = 1_000;
const ROUNDS = Number(process.env.VAM_BENCH_ROUNDS || 5);
const SERVER = "00000000-0000-4000-8000-0000000000c1";

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  await app.invoke("create_profile", { profile: { uuid: SERVER, name: "Bench", install_path: join(app.dir, "bench"), tracking_id: "c".repeat(32) } });
  const now = Math.floor(Date.now() / 1000);
  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 10000", join(app.dir, "velkor_ark_manager.db"), statement]);
  sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ENTRIES}) ` +
      "INSERT INTO config_scheduler_history (scheduled_change_id, scheduled_change_name, profile_uuid, action, config_type, section, key, old_value, new_value, error_message, timestamp) " +
      `SELECT i % 20, 'Change ' || (i % 20), CASE WHEN i % 5 = 0 THEN 'global:cluster' ELSE '${SERVER}' END, ` +
      "CASE WHEN i % 9 = 0 THEN 'failed' WHEN i % 2 = 0 THEN 'reverted' ELSE 'applied' END, 'game_user_settings', 'ServerSettings', 'Key' || (i % 7), " +
      `'1.' || i, '2.' || i, CASE WHEN i % 9 = 0 THEN 'Config file not found' ELSE NULL END, ${now} - i * 60 FROM n`,
  );

  const page = await browser.page();
  await page.goto(`${app.origin}/config_scheduler?token=${app.token}`);
  await waitForFrame(page);
  await page.getByRole("tab", { name: "History" }).click();
  await until(async () => (await page.getByTestId("history-row").count()) === 15, "the first page of the history", 60_000);

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const spread = (xs) => Math.max(...xs) - Math.min(...xs);
  const polls = [];
  for (let r = 0; r < ROUNDS; r++) polls.push(await observePoll(page, "config-history-table", "get_config_scheduler_history"));
  const ratios = polls.map((p) => p.pollMs / p.idleMs);
  const result = {
    entries: ENTRIES,
    rounds: ROUNDS,
    mutationsMax: Math.max(...polls.map((p) => p.mutations)),
    idleFrameMedianMs: median(polls.map((p) => p.idleMs)),
    idleFrameSpreadMs: spread(polls.map((p) => p.idleMs)),
    refreshFrameMedianMs: median(polls.map((p) => p.pollMs)),
    refreshFrameSpreadMs: spread(polls.map((p) => p.pollMs)),
    ratioMedian: median(ratios),
  };
  console.log(JSON.stringify(result));
  const ok = result.mutationsMax === 0 && result.ratioMedian <= 1.1;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
