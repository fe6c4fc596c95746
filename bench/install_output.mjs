// The install dialog under a flood of SteamCMD output: the stand-in prints 20,000 lines at 500 a
// second into the open dialog. Reports the p95 requestAnimationFrame interval against the idle
// dialog's, the share of time in long tasks and the longest, and how many output lines the page
// keeps drawn at the end.
// Run: node bench/install_output.mjs (VAM_APP_PATH names the program, VAM_FAKES_DIR the stand-ins).
import { randomBytes, randomUUID } from "node:crypto";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fakesDir, startApp, startBrowser, steamcmdHost, steamcmdRuns, waitForFrame } from "../tests/e2e/harness.mjs";
import { measureFrames, metrics, spent } from "./page_frames.mjs";

const LINES = Number(process.env.VAM_BENCH_LINES || 20_000);
const RATE = 500;

const host = await steamcmdHost();
const app = await startApp({ env: { PATH: `${fakesDir}:${process.env.PATH}` } });
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  const cache = join(app.dir, "cache");
  await app.invoke("create_app_setting", { setting: { key: "steamcmd_download_base_url", value: host.base } });
  await app.invoke("set_app_cache_directory", { path: cache });
  const profile = { uuid: randomUUID(), name: "Flood", tracking_id: randomBytes(16).toString("hex"), install_path: join(app.dir, "servers", "Flood") };
  mkdirSync(profile.install_path, { recursive: true });
  await app.invoke("create_profile", { profile });
  // SteamCMD is fetched and updated before the measured run, so only the game's update into the
  // cache floods; the validation of the installed copy that follows prints its few lines.
  await app.invoke("download_steamcmd", { cacheDirectory: cache });
  steamcmdRuns(cache).playNext({ flood_lines: LINES, flood_per_second: RATE }, {});

  const page = await browser.page();
  await page.goto(app.url);
  await waitForFrame(page);
  const dialog = page.getByRole("dialog");
  await page.getByTestId("server-card").getByRole("button", { name: "Install", exact: true }).click();
  await dialog.getByRole("button", { name: "Start Installation" }).waitFor();
  await page.waitForTimeout(3000);
  const idle = await measureFrames(page, 5000);

  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await dialog.getByRole("button", { name: "Start Installation" }).click();
  await dialog.getByText("Fetching chunk ", { exact: false }).first().waitFor({ timeout: 120_000 });
  const before = await metrics(cdp);
  // The whole flood but its last second, so the measured time is all under load.
  const busy = await measureFrames(page, Math.max(1000, (LINES / RATE - 1) * 1000));
  const busyTime = spent(before, await metrics(cdp));
  await dialog.getByRole("button", { name: "Close" }).waitFor({ timeout: 300_000 });
  const output = dialog.getByTestId("install-output");
  const drawn = await output.evaluate((el) => el.querySelectorAll("[data-source]").length);
  // Every line the box holds, drawn or not: the rows are all of one height.
  const held = await output.evaluate((el) => Math.round([...el.children].reduce((sum, c) => sum + c.getBoundingClientRect().height, 0) / 15));
  const last = await output.evaluate((el) => [...el.querySelectorAll("[data-source]")].at(-1)?.textContent ?? "");

  const ratio = busy.p95 / idle.p95;
  console.log(
    JSON.stringify({
      lines: LINES,
      idleP95Ms: idle.p95,
      busyP95Ms: busy.p95,
      ratio,
      longTaskShare: busy.longShare,
      longTasks: busy.longTasks,
      longestTaskMs: busy.longest,
      linesHeld: held,
      linesDrawn: drawn,
      lastLineDrawn: last,
      busyTime,
    }),
  );
  const ok = ratio <= 1.25 && busy.longShare < 0.05;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  host.close();
  await browser.close();
  await app.stop();
}
