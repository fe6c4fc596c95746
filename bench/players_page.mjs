// Players page over a large database: 10,000 stored players with five audit notes each. Reports
// how long a search takes to show its result (the 300 ms typing delay left out) against a page
// change of the same list, and the longest task while the minutely reload replaces the list;
// median of 5 rounds with the spread.
// Run: node bench/players_page.mjs (VAM_APP_PATH names the program).
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { startApp, startBrowser, waitForFrame } from "../tests/e2e/harness.mjs";
import { timeToFirstChange } from "./page_frames.mjs";

const PLAYERS = 10_000;
const ROUNDS = 5;
const SEARCH_DELAY_MS = 300;
const SERVER = "00000000-0000-4000-8000-000000000001";

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  await app.invoke("create_profile", { profile: { uuid: SERVER, name: "Bench", install_path: join(app.dir, "bench"), tracking_id: "f".repeat(32) } });
  const now = Math.floor(Date.now() / 1000);
  const players = Array.from({ length: PLAYERS }, (_, i) => ({
    name: `Player ${String(i).padStart(5, "0")}`,
    account_name: `account_${i}`,
    eosid: i.toString(16).padStart(32, "0"),
    server_uuid: SERVER,
    server_name: "Bench",
    last_seen: now - i * 37,
  }));
  await app.invoke("save_rcon_players_to_database", { players });
  const notes = JSON.stringify(Array.from({ length: 5 }, (_, i) => ({ timestamp: now - i * 3600, note: `note ${i} about this player` })));
  execFileSync("sqlite3", ["-cmd", ".timeout 10000", join(app.dir, "velkor_ark_manager.db"), `UPDATE player_storage SET audit_notes = '${notes}'`]);

  const page = await browser.page();
  await page.goto(`${app.origin}/players?token=${app.token}`);
  await waitForFrame(page);
  await page.getByText(`Showing 1 to 15 of ${PLAYERS} entries`).waitFor({ timeout: 60_000 });

  // The typing delay is left out of a search.
  const timeTo = async (action) => {
    const ms = await timeToFirstChange(page, { cell: '[data-testid="player-row"] td', search: "Search players" }, action);
    return action === "next" || action === "first" ? ms : ms - SEARCH_DELAY_MS;
  };

  const pageMs = [];
  const searchMs = [];
  for (let r = 0; r < ROUNDS; r++) {
    pageMs.push(await timeTo("next"));
    await timeTo("first");
    searchMs.push(await timeTo(`Player 0${r}1`));
    await timeTo("");
  }

  // The stored list is read again every 60 s; long tasks over that minute are collected.
  const longest = await page.evaluate(
    () =>
      new Promise((resolve) => {
        let max = 0;
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) max = Math.max(max, e.duration);
        }).observe({ type: "longtask", buffered: false });
        setTimeout(() => resolve(max), 65_000);
      }),
  );

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const spread = (xs) => Math.max(...xs) - Math.min(...xs);
  const result = {
    players: PLAYERS,
    pageChangeMedianMs: median(pageMs),
    pageChangeSpreadMs: spread(pageMs),
    searchMedianMs: median(searchMs),
    searchSpreadMs: spread(searchMs),
    ratio: median(searchMs) / median(pageMs),
    reloadLongestTaskMs: longest,
  };
  console.log(JSON.stringify(result));
  const ok = result.ratio <= 2 && longest <= 100;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
