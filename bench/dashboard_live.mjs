// Dashboard under a stream of status changes: 50 installed profiles, update_server_status at 10
// events per second for 60 s. Reports the p95 requestAnimationFrame interval against the idle page's,
// the share of time in long tasks and the longest, and how long a card's menu takes to open.
// Run: node bench/dashboard_live.mjs (VAM_APP_PATH names the program).
import { installFakeServer, startApp, startBrowser, waitForFrame } from "../tests/e2e/harness.mjs";
import { measureFrames, metrics, spent } from "./page_frames.mjs";

const PROFILES = 50;
const RATE = 10;
const SECONDS = Number(process.env.VAM_BENCH_SECONDS || 60);

function hex(n) {
  return n.toString(16).padStart(32, "0");
}

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  const trackingIds = [];
  for (let i = 0; i < PROFILES; i++) {
    const name = `Bench ${String(i).padStart(2, "0")}`;
    const install = installFakeServer(app.dir, `bench-${i}`);
    const uuid = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    trackingIds.push(hex(i + 1));
    await app.invoke("create_profile", { profile: { uuid, name, install_path: install, tracking_id: hex(i + 1) } });
  }
  const page = await browser.page();
  await page.goto(app.url);
  await waitForFrame(page);
  await page.getByTestId("server-card").nth(PROFILES - 1).waitFor();
  await page.getByText("Stopped").first().waitFor();
  // The idle figure is of a page that has finished loading (versions, connectivity, metadata).
  await page.waitForTimeout(5000);

  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const idle = await measureFrames(page, 5000);
  const before = await metrics(cdp);
  let sent = 0;
  const statuses = ["Starting", "Offline", "Stopping", "Offline"];
  const timer = setInterval(() => {
    const trackingId = trackingIds[sent % PROFILES];
    const status = statuses[Math.floor(sent / PROFILES) % statuses.length];
    sent++;
    app.invoke("update_server_status", { trackingId, status }).catch(() => undefined);
  }, 1000 / RATE);
  const busy = await measureFrames(page, SECONDS * 1000);
  clearInterval(timer);
  // Milliseconds (and counts) of the busy phase, summed over the whole run.
  const busyTime = spent(before, await metrics(cdp));

  // The menu's opening as the page sees it: from the key press on its button to the first frame
  // that shows the open menu (the driver's own round trips are not the page's time).
  await page.waitForTimeout(1000);
  const menuMs = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const trigger = document.querySelector('[aria-label="Actions for Bench 00"]');
        trigger.focus();
        const t0 = performance.now();
        trigger.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
        const check = () => {
          if (document.querySelector('[role="menu"]')) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
  await page.getByRole("menuitem", { name: "Configure" }).waitFor();

  const ratio = busy.p95 / idle.p95;
  console.log(
    JSON.stringify({ events: sent, idleP95Ms: idle.p95, busyP95Ms: busy.p95, ratio, longTaskShare: busy.longShare, longestTaskMs: busy.longest, menuOpenMs: menuMs, busyTime }),
  );
  const ok = ratio <= 1.25 && busy.longShare < 0.05 && busy.longest <= 100 && menuMs <= 100;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
