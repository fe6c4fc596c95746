// Browser tests of the pages served by the real application.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, writeFileSync, chmodSync, existsSync } from "node:fs";
import { spawn } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fakesDir, hasCommand, prerequisites, screenshot, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();
const ROUTES = [
  ["/", "page-dashboard"],
  ["/configure?id=none", "configure-message"],
  ["/players", "page-players"],
  ["/rcon_manager", "page-rcon-manager"],
  ["/config_scheduler", "page-config-scheduler"],
  ["/event_scheduler", "page-event-scheduler"],
  ["/crash-events", "page-crash-events"],
  ["/server-wipes", "page-server-wipes"],
  ["/auto-update-sessions", "page-auto-update-sessions"],
];
const NAV_LABELS = ["RCON Manager", "Players", "Auto-Update Sessions", "Crash Events", "Server Wipes", "Config Scheduler", "Event Scheduler"];

describe("pages", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startApp();
    // A profile that went through the first-run setup, whose dialog would cover the menu.
    browser = await startBrowser({ setupDone: true, fullSplash: true });
    page = await browser.page();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it("shows the splash, then the frame with title bar and the dashboard, and hides the token", async () => {
    await page.goto(app.url);
    await page.getByTestId("splash").waitFor({ state: "visible" });
    assert.match(await page.getByTestId("splash").innerText(), /Server Manager/);
    await screenshot(page, "01-splash");
    await waitForFrame(page);
    await page.getByTestId("page-dashboard").waitFor();
    assert.equal(new URL(page.url()).searchParams.get("token"), null, "token left in the address bar");
    assert.match(await page.getByTestId("titlebar").innerText(), /Kestrav's ARK: Reridore Ascended™ Server Manager/);
    assert.equal(await page.getByTestId("version-badge").innerText(), "v0.4.30");
    // The window opens maximized, so the middle button restores it; pressed, it offers to maximize.
    for (const name of ["Minimize", "Restore", "Close"]) await page.getByRole("button", { name, exact: true }).waitFor();
    await page.getByRole("button", { name: "Restore", exact: true }).click();
    await page.getByRole("button", { name: "Maximize", exact: true }).waitFor();
    assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
    // Everything came from the executable: its folder holds no page files.
    assert.equal(existsSync(join(app.dir, "ui")), false);
    await screenshot(page, "02-dashboard");
    // A build from the clone names no release repository: the badge says how it is updated.
    await until(async () => /^This build updates from its source/.test(await page.getByTestId("version-badge").getAttribute("title")), "the self-update state");
  });

  it("tells a page opened with an old token, once and without the pages, how to get the current address", async () => {
    const old = await browser.context.newPage();
    try {
      const refused = old.waitForResponse((r) => r.url().includes("/ipc/") && r.status() === 401);
      await old.goto(`${app.origin}/?token=${"A".repeat(43)}`);
      await refused;
      const notice = old.getByRole("alert").filter({ hasText: "This address needs the current token" });
      await notice.waitFor();
      assert.match(await notice.innerText(), /UI: http:\/\/127\.0\.0\.1:.*velkor-ark-manager once more/s);
      // Nothing of a new install shows behind it, and no refusal is toasted.
      for (const text of ["Setup Required", "No server profiles", "Unauthorized"]) assert.equal(await old.getByText(text).count(), 0, text);
      assert.equal(await old.locator("[data-sonner-toaster]").count(), 0);
      await screenshot(old, "old-token");
    } finally {
      await old.close();
    }
  });

  it("loads every route inside the frame, and an unknown path shows the not-found page", async () => {
    for (const [path, testId] of ROUTES) {
      await page.goto(app.origin + path);
      await waitForFrame(page);
      await page.getByTestId(testId).waitFor({ timeout: 15_000 });
      const name = path === "/" ? "dashboard" : path.slice(1).replace(/[^a-z_-]+/gi, "-");
      await screenshot(page, `03-route-${name}`);
    }
    await page.goto(`${app.origin}/settings`);
    await waitForFrame(page);
    await page.getByTestId("page-not-found").waitFor();
    assert.match(await page.getByTestId("page-not-found").innerText(), /404[\s\S]*This page could not be found\./);
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Players" }).click();
    await page.getByTestId("page-players").waitFor();
    await screenshot(page, "04-not-found-then-players");
  });

  it("hides the menu entry of the current page and navigates without reloading the frame", async () => {
    await page.goto(`${app.origin}/players`);
    await waitForFrame(page);
    await page.getByRole("button", { name: "File", exact: true }).click();
    const items = await page.getByRole("menuitem").allInnerTexts();
    const shown = NAV_LABELS.filter((l) => items.includes(l));
    assert.deepEqual(shown, NAV_LABELS.filter((l) => l !== "Players"));
    await screenshot(page, "05-menu-on-players");
    await page.evaluate(() => (window.__sameDocument = true));
    await page.getByRole("menuitem", { name: "Crash Events" }).click();
    await page.waitForURL(/\/crash-events$/);
    assert.equal(await page.evaluate(() => window.__sameDocument), true, "the page reloaded");
    assert.equal(await page.getByTestId("splash").count(), 0);
  });

  it("keeps a modal dialog open on Escape and outside clicks and locks the menu meanwhile", async () => {
    await page.goto(app.origin + "/");
    await waitForFrame(page);
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "About" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await page.mouse.click(40, 600);
    await page.waitForTimeout(300);
    assert.equal(await dialog.isVisible(), true, "the dialog closed");
    // While the dialog is open the rest of the page is hidden from the accessibility tree, so the
    // menu button is found by its label rather than by its role.
    const fileButton = page.locator('button[aria-label="File"]');
    assert.equal(await fileButton.isDisabled(), true, "menu not locked");
    await screenshot(page, "06-modal-stays-open");
    await dialog.getByRole("button", { name: "Close" }).first().click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await fileButton.isDisabled(), false);
  });

  it("answers each request path with the document the lookup rule gives, under a script policy", async () => {
    const cases = [
      ["/", "index.html"],
      ["/configure", "configure.html"],
      ["/configure/", "configure.html"],
      ["/configure%2Ehtml", "configure.html"],
      ["/settings", "index.html"],
      ["/players.html", "players.html"],
    ];
    for (const [path, doc] of cases) {
      const res = await fetch(app.origin + path);
      assert.equal(res.status, 200, path);
      assert.match(res.headers.get("content-type") ?? "", /^text\/html/, path);
      assert.match(res.headers.get("content-security-policy") ?? "", /script-src 'self'/, path);
      const body = await res.text();
      assert.match(body, new RegExp(`<meta name="page-document" content="${doc.replace(".", "\\.")}"`), `${path} -> ${doc}`);
    }
    // The document's script is served from the table too.
    const html = await (await fetch(app.origin + "/")).text();
    const script = html.match(/src="(\/assets\/[^"]+\.js)"/)[1];
    const js = await fetch(app.origin + script);
    assert.equal(js.status, 200);
    assert.match(js.headers.get("content-type") ?? "", /javascript/);
    // The decoded document name opens the configuration page in the browser too.
    await page.goto(`${app.origin}/configure%2Ehtml`);
    await waitForFrame(page);
    await page.getByTestId("configure-message").waitFor();
    assert.match(await page.getByTestId("configure-message").innerText(), /Missing Profile ID/);
    await screenshot(page, "07-configure-by-encoded-name");
  });

  it("lets the page call its granted shell operations and refuses the others", async () => {
    await page.goto(app.origin + "/");
    await waitForFrame(page);
    const call = (command) =>
      page.evaluate(async (name) => {
        const token = sessionStorage.getItem("vam_ipc_token");
        const res = await fetch(`/ipc/${encodeURIComponent(name)}`, {
          method: "POST",
          headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
          body: "{}",
        });
        return [res.status, await res.json()];
      }, command);
    assert.deepEqual(await call("plugin:app|version"), [200, "0.4.30"]);
    assert.deepEqual(await call("plugin:app|name"), [200, "Velkor ARK Reridore Ascended Server Manager"]);
    const [status, text] = await call("plugin:process|exit");
    assert.equal(status, 400);
    assert.match(text, /^Command plugin:process\|exit not allowed/);
    assert.match((await call("plugin:clipboard|read_image"))[1], /not allowed/);
    assert.equal(app.child.exitCode, null, "the application exited");
    await screenshot(page, "08-shell-operations");
  });

  it("shows a profile created through the back end and its live status changes", async (t) => {
    const needed = ["list_profiles", "create_profile", "register_server_status", "refresh_server_status"];
    for (const c of needed) {
      if (!(await hasCommand(app, c, {}))) {
        t.skip(`the back end has no ${c} command yet`);
        return;
      }
    }
    const trackingId = "0123456789abcdef0123456789abcdef";
    const install = join(app.dir, "servers", "alpha");
    mkdirSync(install, { recursive: true });
    const profile = { uuid: "7d2a8c1e-4b5f-4e3a-9c1d-2f6e8a9b0c1d", name: "Alpha", install_path: install, tracking_id: trackingId };
    await app.invoke("create_profile", { profile });

    // The address with the token, so this test also runs alone.
    await page.goto(app.url);
    await waitForFrame(page);
    const row = page.getByTestId("server-card").filter({ hasText: "Alpha" });
    await row.waitFor();
    await until(async () => (await row.getByTestId("server-status").innerText()) === "Not Installed", "the empty folder as not installed");
    await screenshot(page, "09-profile-listed");

    // The fake game server in the folder, so the page's check finds it installed.
    const bin = join(install, "ShooterGame", "Binaries", "Win64");
    mkdirSync(bin, { recursive: true });
    const exe = join(bin, "ArkAscendedServer.exe");
    copyFileSync(join(fakesDir, "ark_server"), exe);
    chmodSync(exe, 0o755);
    writeFileSync(join(bin, "fake_ark_server.json"), JSON.stringify({ startup_delay_ms: 300 }));

    // Every "server-status-changed" the page receives over its event stream, as sent.
    const pushed = [];
    page.on("websocket", (ws) =>
      ws.on("framereceived", ({ payload }) => {
        try {
          const msg = JSON.parse(String(payload));
          if (msg.event === "server-status-changed") pushed.push(msg.payload);
        } catch {
          // not an event
        }
      }),
    );
    await page.reload();
    await waitForFrame(page);
    await row.waitFor();
    const status = row.getByTestId("server-status");
    await until(async () => (await status.innerText()) === "Stopped", "the installed server stopped");

    const server = spawn(exe, ["TheIsland_WP?listen", `-as${trackingId}`], { cwd: bin, stdio: "ignore" });
    try {
      // Nudge the back end rather than wait for its monitor period; the page learns only from events.
      const becomes = async (pattern, deadlineMs) => {
        const deadline = Date.now() + deadlineMs;
        while (Date.now() < deadline && !pattern.test(await status.innerText())) {
          await app.invoke("refresh_server_status", { trackingId }).catch(() => undefined);
          await page.waitForTimeout(500);
        }
        assert.match(await status.innerText(), pattern);
      };
      await becomes(/^Running$/, 30_000);
      await screenshot(page, "10-status-online");
      assert.ok(
        pushed.some((e) => e.tracking_id === trackingId && e.new_status === "Online" && e.profile_name === "Alpha"),
        `no Online event reached the page: ${JSON.stringify(pushed)}`,
      );
      server.kill("SIGTERM");
      await becomes(/^Stopped$/, 30_000);
      await screenshot(page, "11-status-offline-again");
    } finally {
      if (server.exitCode === null) server.kill("SIGKILL");
    }
  });
});
