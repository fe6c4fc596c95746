// The RCON manager's console in "All Servers" under a steady game log: five fake servers each get
// 10 new game-log lines a second (50 a second in all), which the manager polls and pushes to the
// open page. Reports, per round, the p95 requestAnimationFrame interval against the idle page's,
// the longest task, and how long a key typed into the search field takes to be drawn against the
// page's frame interval; median of the rounds with the spread.
// Run: node bench/rcon_console.mjs (VAM_APP_PATH names the program, VAM_FAKES_DIR the stand-ins;
// VAM_BENCH_ROUNDS and VAM_BENCH_SECONDS shorten it).
import { randomBytes, randomUUID } from "node:crypto";
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { enableRcon, freePort, installFakeServer, killServersOf, startApp, startBrowser, until, waitForFrame } from "../tests/e2e/harness.mjs";
import { measureFrames } from "./page_frames.mjs";

const SERVERS = 5;
const LINES_PER_SECOND = 10;
const ROUNDS = Number(process.env.VAM_BENCH_ROUNDS || 5);
const SECONDS = Number(process.env.VAM_BENCH_SECONDS || 60);

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
const servers = [];
let writer;
try {
  for (let i = 0; i < SERVERS; i++) {
    const s = { uuid: randomUUID(), name: `Log ${i + 1}`, tracking_id: randomBytes(16).toString("hex") };
    s.install = installFakeServer(app.dir, s.name, { startup_delay_ms: 300, game_log: [] });
    enableRcon(s.install, await freePort());
    await app.invoke("create_profile", { profile: { ...s, install_path: s.install } });
    servers.push(s);
  }
  for (const s of servers) await app.invoke("start_server", { profileUuid: s.uuid });
  for (const s of servers) await until(async () => (await app.invoke("is_game_log_polling_active", { profileUuid: s.uuid })) === true, `${s.name} polled`, 120_000);

  const page = await browser.page();
  await page.goto(`${app.origin}/rcon_manager?token=${app.token}`);
  await waitForFrame(page);
  const options = page.getByLabel("Server", { exact: true }).locator("option:not([disabled])");
  await until(async () => (await options.count()) === SERVERS + 1, "the installed servers");
  await page.waitForTimeout(3000);
  const idle = await measureFrames(page, 5000);

  // Each second every server's game log grows by ten lines; the knobs are replaced whole.
  let n = 0;
  const grow = () => {
    for (const s of servers) {
      const file = join(s.install, "ShooterGame", "Binaries", "Win64", "fake_ark_server.json");
      const knobs = JSON.parse(readFileSync(file, "utf8"));
      const lines = Array.from({ length: LINES_PER_SECOND }, (_, i) => `${s.name}: Player${n}_${i} joined this ARK`);
      writeFileSync(`${file}.tmp`, JSON.stringify({ ...knobs, game_log: [...(knobs.game_log ?? []), ...lines] }));
      renameSync(`${file}.tmp`, file);
    }
    n++;
  };
  grow();
  writer = setInterval(grow, 1000);
  await page.getByTestId("log-row").first().waitFor({ timeout: 60_000 });

  const search = page.getByLabel("Search logs");
  // From the key's event to the frame that shows the field holding it.
  const keyToFrame = async (key) => {
    await search.focus();
    await page.evaluate(() => {
      const input = document.querySelector('[aria-label="Search logs"]');
      window.__keyToFrame = new Promise((resolve) =>
        input.addEventListener("input", (e) => requestAnimationFrame(() => resolve(performance.now() - e.timeStamp)), { once: true }),
      );
    });
    await page.keyboard.press(key);
    return page.evaluate(() => window.__keyToFrame);
  };

  const rounds = [];
  for (let r = 0; r < ROUNDS; r++) {
    const busy = await measureFrames(page, SECONDS * 1000);
    const keyMs = await keyToFrame("x");
    await keyToFrame("Backspace");
    rounds.push({ p95: busy.p95, ratio: busy.p95 / idle.p95, longest: busy.longest, keyMs, keyFrames: keyMs / idle.p95 });
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const spread = (xs) => Math.max(...xs) - Math.min(...xs);
  const of = (k) => rounds.map((r) => r[k]);
  const result = {
    servers: SERVERS,
    linesPerSecond: SERVERS * LINES_PER_SECOND,
    seconds: SECONDS,
    rounds: ROUNDS,
    idleP95Ms: idle.p95,
    busyP95MedianMs: median(of("p95")),
    busyP95SpreadMs: spread(of("p95")),
    ratioMedian: median(of("ratio")),
    longestTaskMaxMs: Math.max(...of("longest")),
    keyToFrameMedianMs: median(of("keyMs")),
    keyToFrameSpreadMs: spread(of("keyMs")),
  };
  console.log(JSON.stringify(result));
  const ok = result.ratioMedian <= 1.25 && result.longestTaskMaxMs <= 100 && median(of("keyFrames")) <= 1.5;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  clearInterval(writer);
  await browser.close();
  await app.stop();
  for (const s of servers) killServersOf(s.tracking_id);
}
