// Browser tests of a server card's settings dialogs (crash detection, start-up settings) against
// the running application, with its database read back through sqlite3.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, prerequisites, screenshotsAtSizes, startApp, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();
const PROFILES = [
  { uuid: "21111111-2222-4333-8444-000000000001", name: "Alpha", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "21111111-2222-4333-8444-000000000002", name: "Beta", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "21111111-2222-4333-8444-000000000003", name: "Gamma", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "21111111-2222-4333-8444-000000000004", name: "Delta", tracking_id: randomBytes(16).toString("hex") },
];
const [ALPHA, BETA, GAMMA, DELTA] = PROFILES;
const DAYS = { monday: false, tuesday: false, wednesday: false, thursday: false, friday: false, saturday: false, sunday: false };

describe("server dialogs", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let hooks;
  const hookRequests = [];
  let hookStatus = 204;

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const card = (name) => page.getByTestId("server-card").filter({ hasText: name });
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

  before(async () => {
    // Stands in for the Discord, IFTTT and Make webhooks.
    hooks = createServer((req, res) => {
      let body = "";
      req.on("data", (c) => (body += c));
      req.on("end", () => {
        hookRequests.push({ path: req.url, body });
        res.writeHead(hookStatus).end();
      });
    });
    await new Promise((r) => hooks.listen(0, "127.0.0.1", r));
    app = await startApp();
    for (const p of PROFILES) {
      const install = installFakeServer(app.dir, p.name);
      await app.invoke("create_profile", { profile: { ...p, install_path: install } });
    }
    // Beta has the companion plugin; Alpha has not.
    mkdirSync(join(app.dir, "servers", BETA.name, "ShooterGame", "Binaries", "Win64", "ArkApi", "Plugins", "VelkorServerManagerHelper"), { recursive: true });
    // Gamma's automated restart (off) already updates before start.
    await app.invoke("set_automated_restart_config", {
      profileUuid: GAMMA.uuid,
      config: { profile_uuid: GAMMA.uuid, enabled: false, schedule_type: "daily", schedule_value: "", restart_time: "04:00", ...DAYS, skip_if_offline: false, update_before_start: true },
    });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
    await card("Delta").waitFor();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    hooks?.close();
  });

  async function openFromCard(name, entry, title) {
    await card(name).getByRole("button", { name: `Actions for ${name}` }).click();
    await page.getByRole("menuitem", { name: entry, exact: true }).click();
    const d = page.getByRole("dialog", { name: new RegExp(`^${title} - ${name}`) });
    await d.getByRole("button", { name: "Save Settings" }).waitFor();
    return d;
  }
  async function expectToast(text, action) {
    await until(async () => (await toast(text).count()) === 0, `an earlier "${text}" to go`);
    await action();
    await toast(text).first().waitFor();
    return toast(text).first();
  }

  it("crash detection: defaults, plugin rules, fallbacks, sealed webhook and crash history", async () => {
    let d = await openFromCard("Alpha", "Crash Detection", "Crash Detection Settings");
    await d.getByText("Check Interval: 30 seconds").waitFor();
    await d.getByText("Startup Grace Period: 5 minutes").waitFor();
    const sw = (name) => d.getByRole("switch", { name, exact: true });
    assert.equal(await sw("Enable Crash Detection").getAttribute("aria-checked"), "false");
    assert.equal(await sw("Detect Terminated Crashes").getAttribute("aria-checked"), "true");
    // Without the plugin hung detection shows off and cannot be changed.
    await d.getByText("Plugin Required").waitFor();
    assert.equal(await sw("Detect Hung/Frozen Server").getAttribute("aria-checked"), "false");
    assert.ok(await sw("Detect Hung/Frozen Server").isDisabled());

    await sw("Enable Crash Detection").click();
    await d.getByText("Plugin Not Installed").waitFor();
    // Sliders move by arrows.
    await d.getByRole("slider", { name: /Check Interval/ }).focus();
    await page.keyboard.press("ArrowRight");
    await d.getByText("Check Interval: 45 seconds").waitFor();
    await sw("Auto-Restart on Crash").click();
    await d.getByLabel("Max Restart Attempts").fill("abc");
    await d.getByText("After 3 restart attempts within 15 minutes, manual intervention will be required.").waitFor();
    const hook = "https://discord.com/api/webhooks/123/secret-token";
    await d.getByLabel("Discord Webhook URL (Optional)").fill(hook);
    await d.getByText("Ping @everyone on crash notifications").waitFor();

    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "crash-detection");
    const reached = await tabOrder(page, 30);
    for (const name of ["Show webhook URL", "Sync to Other Servers", "Save Settings"]) {
      assert.ok(reached.some((r) => r.includes(name)), `Tab reached ${JSON.stringify(reached)}`);
    }

    // The sync step: nothing chosen yet, so nothing to sync.
    await d.getByRole("button", { name: "Sync to Other Servers" }).click();
    const step = page.getByRole("dialog", { name: "Sync Settings to Other Servers" });
    await step.getByText("0 / 3 selected").waitFor();
    await step.getByText("Restart Limits:").waitFor();
    assert.ok(await step.getByRole("button", { name: "Sync to 0 Servers" }).isDisabled());
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "sync-step");
    await step.getByRole("button", { name: "Cancel", exact: true }).click();
    await step.waitFor({ state: "detached" });

    await expectToast("Crash detection settings saved successfully", () => d.getByRole("button", { name: "Save Settings" }).click());
    await d.waitFor({ state: "detached" });
    const row = sql(
      `SELECT enabled, check_interval_secs, max_restart_attempts, detect_hung, substr(discord_webhook_url, 1, 7) FROM crash_detection_settings WHERE profile_uuid = '${ALPHA.uuid}'`,
    );
    assert.equal(row, "1|45|3|1|enc:v1:");

    // Two crashes of the server, the second restarted automatically on the second attempt.
    sql(
      `INSERT INTO crash_events (profile_uuid, tracking_id, crash_type, crashstack_file, auto_restarted, restart_attempt, created_at) VALUES ` +
        `('${ALPHA.uuid}', '${ALPHA.tracking_id}', 'terminated', NULL, 1, 1, datetime('now', '-2 minutes')), ` +
        `('${ALPHA.uuid}', '${ALPHA.tracking_id}', 'offline', NULL, 1, 2, datetime('now', '-1 minutes'))`,
    );
    d = await openFromCard("Alpha", "Crash Detection", "Crash Detection Settings");
    const history = d.getByRole("region", { name: "Recent Crash History" });
    await history.getByText("2 in last 15min").waitFor();
    await history.getByText("Terminated (No Crashstack)").waitFor();
    await history.getByText("Offline Restart").waitFor();
    assert.equal(await history.getByText("Auto-restarted").count(), 2);
    await history.getByText(/ • Attempt 2$/).waitFor();
    const field = d.getByLabel("Discord Webhook URL (Optional)");
    assert.equal(await field.getAttribute("type"), "password");
    await d.getByRole("button", { name: "Show webhook URL" }).click();
    assert.equal(await field.getAttribute("type"), "text");
    assert.equal(await field.inputValue(), hook);
    await d.getByRole("button", { name: "Cancel", exact: true }).click();
    await d.waitFor({ state: "detached" });
  });

  it("start-up settings: the conflict refuses the switch; the sync names the server that failed", async () => {
    let d = await openFromCard("Gamma", "Startup Settings", "Server Startup Settings");
    const sw = (name) => d.getByRole("switch", { name, exact: true });
    await sw("Enable Startup Settings").click();
    await expectToast("'Update Before Start' is already enabled in Automated Restarts for this profile. Please disable it there first.", () =>
      sw("Update Before Start").click(),
    );
    assert.equal(await sw("Update Before Start").getAttribute("aria-checked"), "false");
    await d.getByRole("button", { name: "Cancel", exact: true }).click();
    await d.waitFor({ state: "detached" });

    d = await openFromCard("Alpha", "Startup Settings", "Server Startup Settings");
    await d.getByText("Enable startup settings above to configure auto update options.").waitFor();
    await sw("Enable Startup Settings").click();
    await sw("Update Before Start").click();
    await d.getByText("Pre-Start Update Check").waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "startup-settings");
    const reached = await tabOrder(page, 10);
    for (const name of ["Sync to Other Servers", "Save Settings"]) assert.ok(reached.includes(name), `Tab reached ${JSON.stringify(reached)}`);

    await d.getByRole("button", { name: "Sync to Other Servers" }).click();
    const step = page.getByRole("dialog", { name: "Sync Settings to Other Servers" });
    await step.getByText("Update Before Start:").waitFor();
    await step.getByText("Select All").click();
    await step.getByText("3 / 3 selected").waitFor();
    const warning = await expectToast("Synced to 2 servers, failed for 1", () => step.getByRole("button", { name: "Sync to 3 Servers" }).click());
    await warning.getByText(
      "Gamma: Cannot enable 'Update Before Start' in startup settings while it is already enabled in automated restarts for this profile. Please disable it in automated restarts first.",
    ).waitFor();
    await step.waitFor({ state: "detached" });
    for (const p of [BETA, DELTA]) assert.equal(sql(`SELECT enabled, delete_mods_before_start, update_before_start FROM startup_settings WHERE profile_uuid = '${p.uuid}'`), "1|0|1");
    assert.equal(sql(`SELECT count(*) FROM startup_settings WHERE profile_uuid = '${GAMMA.uuid}'`), "0");

    await expectToast("Startup settings saved successfully", () => d.getByRole("button", { name: "Save Settings" }).click());
    await d.waitFor({ state: "detached" });
    assert.equal(sql(`SELECT enabled, update_before_start FROM startup_settings WHERE profile_uuid = '${ALPHA.uuid}'`), "1|1");
  });

  it("alerts: made on first opening, blanks stored NULL, tests against the stored targets, sync to a never-opened server", async () => {
    const hookUrl = `http://127.0.0.1:${hooks.address().port}/discord`;
    sql(`INSERT INTO settings (key, value) VALUES ('alert_ifttt_base_url', 'http://127.0.0.1:${hooks.address().port}/ifttt')`);
    let d = await openFromCard("Alpha", "Alert Settings", "Alert Settings");
    assert.equal(sql(`SELECT enabled FROM alert_settings WHERE profile_uuid = '${ALPHA.uuid}'`), "0");
    const test = (label) => d.getByRole("button", { name: label, exact: true });
    assert.ok(await test("Server Online").isDisabled());
    await d.getByRole("switch", { name: "Enable alerts for this server" }).click();
    await d.getByLabel("Event Name").fill("ark_server_alert");
    await d.getByLabel("Server Display Name (Optional)").fill("   ");
    // Every text box is as high as the others, its placeholder whole.
    const heights = await d.locator("input.input").evaluateAll((boxes) => boxes.map((b) => [b.id, b.getBoundingClientRect().height]));
    assert.equal(heights.length, 5);
    for (const [id, height] of heights) assert.ok(Math.abs(height - 32) <= 1, `${id} is ${height} px high`);
    // Each webhook address is refused at save unless it is HTTP or HTTPS.
    for (const [field, name] of [
      ["alert-make-", "Make webhook URL"],
      ["alert-discord-", "Discord webhook URL"],
    ]) {
      const box = d.locator(`[id^="${field}"]`);
      await box.fill("ftp://x");
      await expectToast(`${name} must be a valid HTTP/HTTPS URL`, () => d.getByRole("button", { name: "Save Settings" }).click());
      assert.ok(await d.isVisible(), "the dialog stays open");
      await box.fill("");
    }
    assert.equal(sql(`SELECT enabled FROM alert_settings WHERE profile_uuid = '${ALPHA.uuid}'`), "0");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "alert-settings");
    const reached = await tabOrder(page, 20);
    for (const name of ["Show Discord webhook URL", "Server Online", "Save Settings"]) assert.ok(reached.includes(name), `Tab reached ${JSON.stringify(reached)}`);
    await expectToast("Alert settings saved successfully", () => d.getByRole("button", { name: "Save Settings" }).click());
    await d.waitFor({ state: "detached" });
    assert.equal(
      sql(`SELECT enabled, discord_webhook_url IS NULL, ifttt_webhook_key IS NULL, ifttt_event_name, server_prefix IS NULL FROM alert_settings WHERE profile_uuid = '${ALPHA.uuid}'`),
      "1|1|1|ark_server_alert|1",
    );

    d = await openFromCard("Alpha", "Alert Settings", "Alert Settings");
    await expectToast("Please configure at least one webhook", () => test("Server Online").click());
    await d.getByLabel("Webhook URL", { exact: true }).first().fill(hookUrl);
    await expectToast("Alert settings saved successfully", () => d.getByRole("button", { name: "Save Settings" }).click());
    await d.waitFor({ state: "detached" });

    d = await openFromCard("Alpha", "Alert Settings", "Alert Settings");
    await expectToast("Test alert sent for Server Online", () => test("Server Online").click());
    assert.ok(hookRequests.some((r) => r.path === "/discord"), JSON.stringify(hookRequests));
    hookStatus = 500;
    await expectToast("Failed to send test alert", () => test("Server Offline").click());
    hookStatus = 204;

    // Delta never had its alert dialog opened: the sync makes its row first.
    assert.equal(sql(`SELECT count(*) FROM alert_settings WHERE profile_uuid = '${DELTA.uuid}'`), "0");
    await d.getByRole("button", { name: "Sync to Other Servers" }).click();
    const step = page.getByRole("dialog", { name: "Sync Settings to Other Servers" });
    await step.getByText("Discord Webhook:").waitFor();
    await step.getByRole("checkbox", { name: "Delta" }).check();
    await expectToast("Settings synced to 1 server", () => step.getByRole("button", { name: "Sync to 1 Server" }).click());
    await step.waitFor({ state: "detached" });
    const copied = await app.invoke("get_alert_settings_by_profile", { profileUuid: DELTA.uuid });
    assert.equal(copied.discord_webhook_url, hookUrl);
    assert.equal(copied.ifttt_event_name, "ark_server_alert");
    assert.equal(copied.enabled, true);
    await d.getByRole("button", { name: "Cancel", exact: true }).click();
    await d.waitFor({ state: "detached" });

    // Beta's stored settings are off: switching on in the form does not send a test.
    d = await openFromCard("Beta", "Alert Settings", "Alert Settings");
    await d.getByRole("switch", { name: "Enable alerts for this server" }).click();
    await d.getByLabel("Webhook URL", { exact: true }).first().fill(hookUrl);
    await expectToast("Please enable alerts first", () => test("Server Online").click());
    await d.getByRole("button", { name: "Cancel", exact: true }).click();
    await d.waitFor({ state: "detached" });
  });
});
