// Dashboard of 50 installed profiles. First its mount, over a few loads of the page: the first
// paint, the moment the last card was drawn (the last change inside the server list before the page
// went quiet) and the command calls made while it mounted. Then a stream of status changes,
// update_server_status at 10 events per second for 60 s: the p95 requestAnimationFrame interval
// against the idle page's, the share of time in long tasks and the longest, and how long a card's
// menu takes to open. The browser keeps its HTTP cache, as an operator's does: every load after the
// first takes the bundle from it, or the mount counts as outside its targets.
// Run: node bench/dashboard_live.mjs (VAM_APP_PATH names the program; VAM_BENCH_SECONDS=0 measures
// the mount only, VAM_BENCH_MOUNT_ROUNDS sets the number of loads, VAM_BENCH_PROFILES the number of
// profiles, to compare the calls at mount of another count).
import { installFakeServer, startApp, startBrowser, until, waitForFrame } from "../tests/e2e/harness.mjs";
import { measureFrames, metrics, spent } from "./page_frames.mjs";

const PROFILES = Number(process.env.VAM_BENCH_PROFILES || 50);
const RATE = 10;
const SECONDS = Number(process.env.VAM_BENCH_SECONDS ?? 60);
const MOUNT_ROUNDS = Number(process.env.VAM_BENCH_MOUNT_ROUNDS || 5);
// The page counts as mounted once neither a command call nor a change of the list has happened
// for this long.
const QUIET_MS = 2000;
// The mount's targets: every card drawn within this long of the page's start, and no command
// called once per card (a few batch reads instead).
const MOUNT_TARGET_MS = 1000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Stamps, in the page's own time, the last change of anything inside the server list (or its
// insertion).
function watchList() {
  window.__listChangedAt = 0;
  new MutationObserver((records) => {
    const list = '[data-testid="server-list"]';
    const inList = (node) => (node instanceof Element ? node : node.parentElement)?.closest(list);
    // The list's own insertion counts too: a page that draws every card at once changes nothing later.
    const addsList = (r) => [...r.addedNodes].some((n) => n instanceof Element && (n.matches(list) || n.querySelector(list)));
    if (records.some((r) => inList(r.target) || addsList(r))) window.__listChangedAt = performance.now();
  }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

// One load of the dashboard: first paint, last card drawn (both from the page's start) and the
// commands called until the page went quiet.
async function measureMount(page, url) {
  const calls = [];
  let inFlight = 0;
  let lastCallAt = Date.now();
  const onRequest = (r) => {
    if (!new URL(r.url()).pathname.startsWith("/ipc/")) return;
    inFlight++;
    lastCallAt = Date.now();
  };
  const onDone = (r) => {
    if (!new URL(r.url()).pathname.startsWith("/ipc/")) return;
    inFlight--;
    lastCallAt = Date.now();
  };
  page.on("request", onRequest);
  page.on("requestfinished", onDone);
  page.on("requestfailed", onDone);
  const recorder = (r) => {
    const m = new URL(r.url()).pathname.match(/^\/ipc\/(.+)$/);
    if (m) calls.push(decodeURIComponent(m[1]));
  };
  page.on("request", recorder);
  try {
    await page.goto(url);
    await page.getByTestId("server-card").nth(PROFILES - 1).waitFor({ timeout: 60_000 });
    await until(
      async () =>
        inFlight === 0 &&
        Date.now() - lastCallAt > QUIET_MS &&
        (await page.evaluate((quiet) => performance.now() - window.__listChangedAt > quiet, QUIET_MS)),
      "the dashboard to go quiet",
      60_000,
    );
    // The bundle's files that came over the network (a file from the cache transfers nothing).
    const { firstPaint, lastCard, bundleFetched } = await page.evaluate(() => ({
      firstPaint: performance.getEntriesByName("first-contentful-paint")[0]?.startTime ?? NaN,
      lastCard: window.__listChangedAt,
      bundleFetched: performance
        .getEntriesByType("resource")
        .filter((e) => new URL(e.name).pathname.startsWith("/assets/") && e.transferSize > 0)
        .map((e) => new URL(e.name).pathname),
    }));
    return { firstPaint, lastCard, calls, bundleFetched };
  } finally {
    page.off("request", onRequest);
    page.off("request", recorder);
    page.off("requestfinished", onDone);
    page.off("requestfailed", onDone);
  }
}

function countByName(calls) {
  const counts = {};
  for (const c of calls) counts[c] = (counts[c] ?? 0) + 1;
  return Object.fromEntries(Object.entries(counts).sort((a, b) => b[1] - a[1]));
}

function hex(n) {
  return n.toString(16).padStart(32, "0");
}

const app = await startApp();
// With its HTTP cache, as an operator's browser loads the pages: the bundle comes over the network
// on the first load only (the program sends it immutable).
const browser = await startBrowser({ setupDone: true, httpCache: true, viewport: { width: 1600, height: 1000 } });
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
  await page.addInitScript(watchList);
  const mounts = [];
  for (let round = 0; round < MOUNT_ROUNDS; round++) mounts.push(await measureMount(page, app.url));
  const mount = {
    firstPaintMs: median(mounts.map((m) => m.firstPaint)),
    lastCardMs: median(mounts.map((m) => m.lastCard)),
    callsAtMount: median(mounts.map((m) => m.calls.length)),
    rounds: mounts.map((m) => ({
      firstPaintMs: Math.round(m.firstPaint),
      lastCardMs: Math.round(m.lastCard),
      calls: m.calls.length,
      bundleFilesFetched: m.bundleFetched.length,
    })),
    callsByCommand: countByName(mounts[mounts.length - 1].calls),
  };
  mount.perCardCommands = Object.keys(mount.callsByCommand).filter((c) => mount.callsByCommand[c] >= PROFILES);
  // A load after the first that fetched the bundle again measured a browser without its cache.
  mount.bundleFromCache = mounts.slice(1).every((m) => m.bundleFetched.length === 0);
  console.log(JSON.stringify({ profiles: PROFILES, mount }));
  if (!mount.bundleFromCache) console.log("the bundle was fetched again after the first load");
  const mountOk = mount.lastCardMs <= MOUNT_TARGET_MS && mount.perCardCommands.length === 0 && mount.bundleFromCache;
  console.log(mountOk ? "mount within the targets" : "mount OUTSIDE the targets");
  if (SECONDS === 0) process.exitCode = mountOk ? 0 : 1;
  else await measureLive(page, trackingIds, mountOk);
} finally {
  await browser.close();
  await app.stop();
}

async function measureLive(page, trackingIds, mountOk) {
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
  const ok = mountOk && ratio <= 1.25 && busy.longShare < 0.05 && busy.longest <= 100 && menuMs <= 100;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
}
