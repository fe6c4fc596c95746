// Browser tests of the page services against the running application: the alert service's calls
// run in the page as the dialogs make them, automated backups are followed through their pushed
// events, and the dashboard loads every service without an error toast.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, describe, it } from "node:test";
import { prerequisites, recordCommands, repoRoot, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();

// The page's own alert service, bundled as the page bundles it, so the test calls exactly what a
// dialog calls, with the page's token and origin.
async function alertServiceBundle() {
  const ui = join(repoRoot, "ui");
  const { build } = await import(pathToFileURL(createRequire(join(ui, "package.json")).resolve("vite")).href);
  const out = await build({
    configFile: false,
    logLevel: "silent",
    root: ui,
    build: {
      write: false,
      minify: false,
      lib: { entry: join(ui, "src", "services", "AlertService.ts"), formats: ["iife"], name: "__vamAlerts", fileName: "alerts" },
    },
  });
  const code = (Array.isArray(out) ? out[0] : out).output[0].code;
  return `${code}\nwindow.__vamAlerts = __vamAlerts;\ntrue;`;
}

// Every toast the page shows, kept after it has gone: its kind and its text.
function recordToasts() {
  window.__toasts = [];
  const seen = new WeakSet();
  new MutationObserver(() => {
    for (const el of document.querySelectorAll("[data-sonner-toast]")) {
      if (seen.has(el)) continue;
      seen.add(el);
      const entry = { type: el.getAttribute("data-type"), text: "" };
      window.__toasts.push(entry);
      // The text is filled in after the element appears.
      const read = () => (entry.text = el.textContent || entry.text);
      read();
      new MutationObserver(read).observe(el, { subtree: true, childList: true, characterData: true });
    }
  }).observe(document, { subtree: true, childList: true });
}

describe("page services", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const commands = [];
  // Commands whose reply has arrived.
  const answered = [];
  const profile = { uuid: randomUUID(), name: `Backed ${randomUUID().slice(0, 8)}`, install_path: "", tracking_id: "" };

  before(async () => {
    app = await startApp();
    profile.install_path = join(app.dir, "servers", "backed");
    const config = join(profile.install_path, "ShooterGame", "Saved", "Config", "WindowsServer");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "GameUserSettings.ini"), "[ServerSettings]\r\n");
    await app.invoke("create_profile", { profile });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    await browser.context.addInitScript(recordToasts);
    page = await browser.page();
    recordCommands(page, commands);
    page.on("requestfinished", (r) => {
      const m = new URL(r.url()).pathname.match(/^\/ipc\/(.+)$/);
      if (m) answered.push(decodeURIComponent(m[1]));
    });
    await page.goto(app.url);
    await waitForFrame(page);
    await page.evaluate(await alertServiceBundle());
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const toasts = () => page.evaluate(() => window.__toasts.map((t) => ({ ...t })));

  it("loads every page service on the dashboard without an error toast", async () => {
    const loads = [
      "get_all_app_settings",
      "get_automated_backup_settings",
      "get_automated_backup_timing_status",
      "get_cached_online_players_command",
      "get_active_bans_command",
      "get_active_shutdown_sessions",
    ];
    await until(() => loads.every((c) => answered.includes(c)), "the services' first loads");
    await page.getByTestId("server-card").filter({ hasText: profile.name }).waitFor();
    const errors = (await toasts()).filter((t) => t.type === "error");
    assert.deepEqual(errors, []);
  });

  it("creates a profile's alert settings once when two views ask at the same time", async () => {
    const [a, b] = await page.evaluate(
      (uuid) => Promise.all([window.__vamAlerts.AlertService.getOrCreateAlertSettings(uuid), window.__vamAlerts.AlertService.getOrCreateAlertSettings(uuid)]),
      profile.uuid,
    );
    assert.equal(a.id, b.id);
    assert.equal(a.profile_uuid, profile.uuid);
    assert.equal(a.enabled, false);
    const stored = await app.invoke("get_alert_settings_by_profile", { profileUuid: profile.uuid });
    assert.equal(stored.id, a.id);
    // Asked again, the same row comes back.
    const again = await page.evaluate((uuid) => window.__vamAlerts.AlertService.getOrCreateAlertSettings(uuid), profile.uuid);
    assert.equal(again.id, a.id);
  });

  it("writes the seven alert messages with their creation texts where none exist", async () => {
    for (const m of await app.invoke("get_alert_messages_by_profile", { profileUuid: profile.uuid }))
      await app.invoke("delete_alert_message", { id: m.id });
    assert.deepEqual(await app.invoke("get_alert_messages_by_profile", { profileUuid: profile.uuid }), []);
    const written = await page.evaluate((uuid) => window.__vamAlerts.AlertService.ensureDefaultMessages(uuid), profile.uuid);
    const byType = Object.fromEntries(written.map((m) => [m.alert_type, m]));
    assert.equal(written.length, 7);
    assert.deepEqual(
      Object.keys(byType).sort(),
      ["server_checking_updates", "server_offline", "server_online", "server_starting", "server_stopping", "server_updating", "shutdown_cancelled"],
    );
    assert.deepEqual(byType.server_updating, { ...byType.server_updating, title: "🔄 Server Updating", message: "Your ARK server '{server_name}' is updating (game/mods)..." });
    assert.equal(byType.server_checking_updates.message, "Your ARK server '{server_name}' is checking for available updates before starting...");
    assert.equal(byType.shutdown_cancelled.message, "The shutdown of your ARK server '{server_name}' has been cancelled.\n\n{reason}");
    assert.equal(byType.server_stopping.message, "Your ARK server '{server_name}' is shutting down...\n\n{reason}");
    assert.equal(byType.server_starting.title, "🚀 Server Starting");
    // Nothing is missing now, so a second run writes nothing.
    const before = commands.filter((c) => c === "create_alert_message").length;
    await page.evaluate((uuid) => window.__vamAlerts.AlertService.ensureDefaultMessages(uuid), profile.uuid);
    assert.equal(commands.filter((c) => c === "create_alert_message").length, before);
  });

  it("shows an automated backup once as it starts and once as it ends", async () => {
    await app.invoke("set_app_backups_directory", { path: join(app.dir, "backups") });
    // Once a minute, at a second a few seconds ahead (seconds first): the first run comes soon, the
    // next one only after the service has been stopped.
    const expression = `${new Date(Date.now() + 6_000).getSeconds()} * * * * *`;
    await app.invoke("set_automated_backup_settings", { enabled: true, scheduleType: "cron", scheduleValue: JSON.stringify({ expression }) });
    const ofText = async (text) => (await toasts()).filter((t) => t.text.includes(text));
    await until(async () => (await ofText(`Successfully backed up ${profile.name}`)).length === 1, "the completed backup's toast", 90_000);
    const started = await ofText(`Backing up ${profile.name}`);
    assert.equal(started.length, 1);
    assert.equal(started[0].type, "info");
    assert.match(started[0].text, /Automated backup started/);
    assert.equal((await ofText("Automated backup completed")).length, 1);
    await app.invoke("stop_automated_backup_service");
    assert.deepEqual((await toasts()).filter((t) => t.type === "error"), []);
  });
});
