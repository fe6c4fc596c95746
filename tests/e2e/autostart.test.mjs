// Browser test of the automatic start of servers after the pages load.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { installFakeServer, killServersOf, prerequisites, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();

const SERVERS = [
  { uuid: "3e0c9a51-7b2d-4f6e-8a1c-5d9b0e2f4a6c", name: "Auto", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "8f1d2c3b-4a5e-4f60-9b7a-1c2d3e4f5a6b", name: "Excluded", tracking_id: randomBytes(16).toString("hex") },
];

describe("automatic start of servers", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const autoStartCalls = [];

  before(async () => {
    app = await startApp();
    for (const s of SERVERS) await app.invoke("create_profile", { profile: { ...s, install_path: installFakeServer(app.dir, s.name) } });
    const settings = await app.invoke("get_app_window_behavior_settings");
    await app.invoke("set_app_window_behavior_settings", {
      settings: { ...settings, auto_start_servers_enabled: true, auto_start_excluded_profiles: [SERVERS[1].uuid] },
    });
    browser = await startBrowser({ setupDone: true, fullSplash: true });
    page = await browser.page();
    // When the frame's column (title bar and the trigger alike) mounted, on the page's own clock.
    await browser.context.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (document.querySelector('[data-testid="titlebar"]')) {
          window.__frameMountedAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { childList: true, subtree: true });
    });
    page.on("request", (r) => {
      if (new URL(r.url()).pathname === "/ipc/auto_start_servers") autoStartCalls.push(Date.now());
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of SERVERS) killServersOf(s.tracking_id);
  });

  it("starts the servers not excluded about 10 s after the splash, once, and they come online", async () => {
    await page.goto(app.url);
    await waitForFrame(page);
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Auto-started 1 server" });
    await toast.waitFor({ timeout: 90_000 });
    assert.match(await toast.innerText(), /1 skipped/);
    assert.equal(autoStartCalls.length, 1);
    const waited = await page.evaluate(() => {
      const request = performance.getEntriesByType("resource").find((e) => e.name.endsWith("/ipc/auto_start_servers"));
      return request.startTime - window.__frameMountedAt;
    });
    // The mount is seen by an observer that may run late on a busy machine, which shortens the
    // measured wait; a timer counted from the splash's start instead would ask about 3 s early.
    assert.ok(waited >= 9_000 && waited < 30_000, `asked ${waited} ms after the splash ended`);

    const status = (name) => page.getByTestId("server-card").filter({ hasText: name }).getByTestId("server-status");
    await until(
      async () => {
        await app.invoke("refresh_server_status", { trackingId: SERVERS[0].tracking_id }).catch(() => undefined);
        return (await status("Auto").innerText()) === "Running";
      },
      "the started server online",
      60_000,
    );
    assert.equal(await status("Excluded").innerText(), "Stopped");

    // Moving between pages keeps the frame, and asks nothing again.
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Players" }).click();
    await page.getByTestId("page-players").waitFor();
    assert.equal(autoStartCalls.length, 1);
  });
});
