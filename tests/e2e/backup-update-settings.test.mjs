// Browser tests of the player profile backup and automatic-update settings dialogs against the
// running application, its services on their real timers and its database read back.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, prerequisites, recordCommands, screenshotsAtSizes, startApp, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();
const PROFILES = [
  { uuid: "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", name: "Alpha" },
  { uuid: "8b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d5e", name: "Bravo" },
];
const PLAYER_SETTERS = [
  "set_player_profile_backup_enabled",
  "set_player_profile_backup_on_connect",
  "set_player_profile_backup_on_disconnect",
  "set_player_profile_backup_periodic",
  "set_player_profile_backup_interval",
  "set_player_profile_retention_days",
  "set_player_profile_max_backups_per_player",
  "set_player_profile_cleanup_enabled",
  "set_player_profile_excluded_servers",
];
const refuse = (text) => (route) => route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify(text) });

describe("settings dialogs: player profile backups, automatic updates", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const commands = [];

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const dialog = (name) => page.getByRole("dialog", { name });
  const players = () => dialog("Player Profile Backup Settings");
  const updates = () => dialog("Auto-Update Settings");
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const sent = (name) => commands.filter((c) => c === name).length;

  async function openFromMenu(entry, title) {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("menuitem", { name: entry, exact: true }).click();
    await dialog(title).waitFor();
  }
  async function openPlayers() {
    await openFromMenu("Player Profile Backups", "Player Profile Backup Settings");
    await players().getByText(/^Retention Period: /).waitFor();
  }
  async function closeDialog(d, button) {
    await d.getByRole("button", { name: button, exact: true }).last().click();
    await d.waitFor({ state: "detached" });
  }
  async function expectToast(text, action) {
    await until(async () => (await toast(text).count()) === 0, `an earlier "${text}" to go`);
    await action();
    await toast(text).first().waitFor();
    return toast(text).first();
  }
  async function dismissToasts() {
    // A toast may leave while it is clicked: a short wait, then the next one.
    for (const close of await page.locator("[data-sonner-toast] [data-close-button]").all()) await close.click({ timeout: 1000 }).catch(() => {});
    await until(async () => (await page.locator("[data-sonner-toast]").count()) === 0, "the toasts to go");
  }
  const playerSwitch = (name) => players().getByRole("switch", { name, exact: true });
  const playerSlider = (name) => players().getByRole("slider", { name });
  const savePlayers = () => players().getByRole("button", { name: "Save Settings" }).click();

  before(async () => {
    app = await startApp();
    for (const p of PROFILES) {
      const install = join(app.dir, "servers", p.name);
      mkdirSync(install, { recursive: true });
      await app.invoke("create_profile", { profile: { ...p, tracking_id: randomBytes(16).toString("hex"), install_path: install } });
    }
    await app.invoke("set_player_profile_backup_enabled", { enabled: true });
    await app.invoke("set_player_profile_backup_periodic", { enabled: false });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    recordCommands(page, commands);
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it("player backups: interval texts, the live countdown and one reschedule", async () => {
    await openPlayers();
    await playerSwitch("Enable Periodic Backups").focus();
    await page.keyboard.press("Space");
    await players().getByText("Waiting for first cycle...").waitFor();
    assert.equal(await players().getByTestId("countdown-percent").innerText(), "—");

    const interval = playerSlider(/^Backup Interval/);
    await interval.focus();
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await players().getByText("Backup Interval: 45 minutes", { exact: true }).waitFor();
    for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowRight");
    await players().getByText("Backup Interval: 2 hours", { exact: true }).waitFor();
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    await players().getByText("Backup Interval: 1h 30m", { exact: true }).waitFor();

    const reschedules = sent("reschedule_player_profile_periodic_backup");
    const saved = await expectToast("Settings saved", savePlayers);
    assert.match(await saved.innerText(), /Player profile backup settings have been saved successfully/);
    assert.equal(sent("reschedule_player_profile_periodic_backup"), reschedules + 1);
    const left = players().getByTestId("time-left");
    await left.waitFor();
    assert.match(await left.innerText(), /^\(1h (29m \d+|30m 0)s\)$/);
    const first = await left.innerText();
    await until(async () => (await left.innerText()) !== first, "the countdown to tick");
    assert.match(await players().getByTestId("countdown-percent").innerText(), /^\d+%$/);
    assert.match(await players().getByTestId("countdown").innerText(), /Next Backup:/);

    await dismissToasts();
    await expectToast("Settings saved", savePlayers);
    assert.equal(sent("reschedule_player_profile_periodic_backup"), reschedules + 1, "an unchanged interval is not rescheduled");
    const stored = await app.invoke("get_player_profile_backup_settings");
    assert.equal(stored.player_profile_backup_interval_minutes, 90);
    assert.equal(stored.player_profile_backup_periodic, true);

    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "player-profile-backups");
    const reached = await tabOrder(page, 20);
    assert.ok(reached.includes("Run Manual Cleanup Now"), `Tab reached ${JSON.stringify(reached)}`);
    await closeDialog(players(), "Close");
    await dismissToasts();
  });

  it("player backups: a manual clean-up keeps what the slider on screen keeps", async () => {
    await app.invoke("set_player_profile_retention_days", { days: 1 });
    await app.invoke("set_player_profile_cleanup_enabled", { enabled: true });
    const twoDaysAgo = Math.floor(Date.now() / 1000) - 2 * 86_400;
    for (const eosid of ["eos-one", "eos-two"]) {
      sql(
        `INSERT INTO player_profile_backups (profile_uuid, player_eosid, player_name, backup_type, arkprofile_filename, backup_path, backup_size_bytes, created_at) VALUES ('${PROFILES[0].uuid}', '${eosid}', '${eosid}', 'manual', '${eosid}.arkprofile', '${join(app.dir, eosid)}.arkprofile', 1, ${twoDaysAgo})`,
      );
    }
    await openPlayers();
    await players().getByText("Retention Period: 1 day", { exact: true }).waitFor();
    await playerSlider(/^Retention Period/).focus();
    await page.keyboard.press("End");
    await players().getByText("Retention Period: 90 days", { exact: true }).waitFor();
    const done = await expectToast("Cleanup completed", () => players().getByRole("button", { name: "Run Manual Cleanup Now" }).click());
    assert.match(await done.innerText(), /Manual cleanup completed successfully/);
    assert.equal(sql("SELECT COUNT(*) FROM player_profile_backups"), "2");
    assert.equal((await app.invoke("get_player_profile_backup_settings")).player_profile_retention_days, 90);
    await closeDialog(players(), "Close");
    await dismissToasts();

    // Switched on but not stored: the back end's clean-up would refuse, so the page says why first.
    await app.invoke("set_player_profile_backup_enabled", { enabled: false });
    await openPlayers();
    assert.equal(await players().getByRole("button", { name: "Run Manual Cleanup Now" }).isDisabled(), true);
    await playerSwitch("Enable Player Profile Backups").click();
    const refused = await expectToast("Cannot run cleanup", () => players().getByRole("button", { name: "Run Manual Cleanup Now" }).click());
    assert.match(await refused.innerText(), /Player profile backups must be enabled first/);
    await playerSwitch("Enable Player Profile Backups").click();
    await players().getByText("Player profile backups are disabled").waitFor();
    await closeDialog(players(), "Close");
    await dismissToasts();
  });

  it("player backups: master switch off disables the rest and still stores all nine; a refusal shows the stored values", async () => {
    await openPlayers();
    assert.equal(await playerSwitch("Enable Player Profile Backups").getAttribute("aria-checked"), "false");
    for (const name of ["Backup on Player Connect", "Backup on Player Disconnect", "Enable Periodic Backups", "Enable Automatic Cleanup", PROFILES[0].name]) {
      assert.equal(await playerSwitch(name).isDisabled(), true, name);
    }
    for (const s of await players().getByRole("slider").all()) assert.equal(await s.isDisabled(), true);
    const before = commands.length;
    await expectToast("Settings saved", savePlayers);
    for (const c of PLAYER_SETTERS) assert.ok(commands.slice(before).includes(c), c);
    const stored = await app.invoke("get_player_profile_backup_settings");
    assert.equal(stored.player_profile_backups_enabled, false);
    assert.equal(stored.player_profile_retention_days, 90);
    assert.equal(stored.player_profile_backup_interval_minutes, 90);
    await dismissToasts();

    // Exclusions: one server left out, counted and stored.
    await playerSwitch("Enable Player Profile Backups").click();
    await playerSwitch(PROFILES[1].name).click();
    await players().getByTestId("excluded-count").getByText("1 server excluded").waitFor();
    await expectToast("Settings saved", savePlayers);
    assert.deepEqual(await app.invoke("get_player_profile_excluded_servers"), [PROFILES[1].uuid]);
    await dismissToasts();

    await page.route("**/ipc/set_player_profile_retention_days", refuse("database is locked"));
    await playerSlider(/^Retention Period/).focus();
    await page.keyboard.press("Home");
    await players().getByText("Retention Period: 1 day", { exact: true }).waitFor();
    const failed = await expectToast("Failed to save settings", savePlayers);
    assert.match(await failed.innerText(), /database is locked\. The stored settings are shown again\./);
    await players().getByText("Retention Period: 90 days", { exact: true }).waitFor();
    await page.unroute("**/ipc/set_player_profile_retention_days");
    await closeDialog(players(), "Close");
    await dismissToasts();
  });

  const updateSwitch = (name) => updates().getByRole("switch", { name, exact: true });
  const saveUpdates = () => updates().getByRole("button", { name: "Save Settings" }).click();
  const state = () => updates().getByTestId("service-state");
  async function openUpdates() {
    await openFromMenu("Auto-Update", "Auto-Update Settings");
    await until(async () => !(await updates().getByRole("button", { name: "Save Settings" }).isDisabled()), "the loaded settings");
  }

  it("auto-update: starts on save, words the countdown, follows only real changes", async () => {
    await openUpdates();
    assert.equal(await state().innerText(), "Stopped");
    await updates().getByText("Service is stopped").waitFor();
    assert.equal(await updates().getByTestId("countdown-percent").innerText(), "—");

    await updateSwitch("Enable Auto-Updates").focus();
    await page.keyboard.press("Space");
    await updateSwitch(PROFILES[0].name).click();
    await updates().getByTestId("excluded-count").getByText("1 server excluded").waitFor();
    await expectToast("Auto-update settings saved successfully", saveUpdates);
    await until(async () => (await state().innerText()) === "Running", "Running without a refresh");
    assert.deepEqual((await app.invoke("get_auto_update_settings")).excluded_profile_uuids, [PROFILES[0].uuid]);
    assert.equal(await app.invoke("get_auto_update_service_status"), true);

    // The interval slider at 40 minutes: reschedule once, then minutes and seconds only.
    const slider = updates().getByRole("slider", { name: "Check Interval" });
    await slider.focus();
    await page.keyboard.press("Home");
    for (let i = 0; i < 7; i++) await page.keyboard.press("ArrowRight");
    await updates().getByTestId("check-interval").getByText("40 minutes").waitFor();
    await dismissToasts();
    await expectToast("Auto-update settings saved successfully", saveUpdates);
    await until(async () => /^\(39m \d+s\)$/.test(await updates().getByTestId("time-left").innerText().catch(() => "")), "40 minutes left");
    assert.match(await updates().getByTestId("countdown-percent").innerText(), /^\d+%$/);
    await dismissToasts();

    const before = commands.length;
    await updates().getByLabel("Game Update Message").fill("Restart in {time} for the game");
    await expectToast("Auto-update settings saved successfully", saveUpdates);
    const after = commands.slice(before);
    for (const c of ["start_auto_update_service", "stop_auto_update_service", "reschedule_auto_update_check"]) assert.ok(!after.includes(c), c);
    assert.equal((await app.invoke("get_auto_update_settings")).game_update_message, "Restart in {time} for the game");
    await dismissToasts();

    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "auto-update-settings");
    const reached = await tabOrder(page, 16);
    assert.ok(reached.includes("Refresh"), `Tab reached ${JSON.stringify(reached)}`);
    await closeDialog(updates(), "Cancel");

    // Two days and three hours away, as the back end would answer after a long interval.
    const far = Date.now() + (2 * 24 + 3) * 3_600_000;
    await page.route("**/ipc/get_auto_update_next_check", (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(far) }));
    await openUpdates();
    await until(async () => /^\(2d (3|2)h \d+m \d+s\)$/.test(await updates().getByTestId("time-left").innerText().catch(() => "")), "days and hours");
    await page.unroute("**/ipc/get_auto_update_next_check");

    // A refused save starts and stops nothing.
    await page.route("**/ipc/set_auto_update_settings", refuse("database is locked"));
    await updateSwitch("Enable Auto-Updates").click();
    const refusedAt = commands.length;
    const failed = await expectToast("Failed to save auto-update settings", saveUpdates);
    assert.match(await failed.innerText(), /database is locked/);
    assert.ok(!commands.slice(refusedAt).some((c) => c === "start_auto_update_service" || c === "stop_auto_update_service"));
    assert.equal(await state().innerText(), "Running");
    await page.unroute("**/ipc/set_auto_update_settings");
    await dismissToasts();

    await expectToast("Auto-update settings saved successfully", saveUpdates);
    await until(async () => (await state().innerText()) === "Stopped", "Stopped after switching off");
    await updates().getByText("Service is stopped").waitFor();
    assert.match(await updates().getByTestId("countdown").innerText(), /Next Check:\s*—/);
    assert.equal(await app.invoke("get_auto_update_service_status"), false);
    await closeDialog(updates(), "Cancel");
  });

  it("lists no servers when there are no profiles", async () => {
    for (const p of PROFILES) await app.invoke("delete_profile", { uuid: p.uuid });
    await openPlayers();
    await players().getByText("No server profiles found").waitFor();
    await closeDialog(players(), "Close");
    await openUpdates();
    await updates().getByText("No server profiles found").waitFor();
    await closeDialog(updates(), "Cancel");
  });
});
