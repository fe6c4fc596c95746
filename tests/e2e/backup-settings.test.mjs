// Browser tests of the backup settings, SteamCMD cache and CurseForge key dialogs against the
// running application, with its database read back through its commands and sqlite3.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  dismissToasts,
  prerequisites,
  recordCommands,
  repoRoot,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  tabOrder,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const cases = JSON.parse(readFileSync(join(repoRoot, "tests", "data", "cron_cases.json"), "utf8"));
const PROFILE = { uuid: "5b6c7d8e-9f01-4a23-8b45-6c7d8e9f0a1b", name: "Backed", tracking_id: randomBytes(16).toString("hex") };

// A run as the editor lists it, read in the case file's zone.
function shownRun(unixSeconds) {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-US", {
      timeZone: cases.zone,
      weekday: "short",
      month: "short",
      day: "numeric",
      year: "numeric",
      hour: "numeric",
      minute: "2-digit",
      hour12: true,
    })
      .formatToParts(new Date(unixSeconds * 1000))
      .map((p) => [p.type, p.value]),
  );
  return `${parts.weekday}, ${parts.month} ${parts.day}, ${parts.year} at ${parts.hour}:${parts.minute} ${parts.dayPeriod}`;
}

describe("settings dialogs: backups, SteamCMD cache, CurseForge key", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let backups;
  let cache;
  const commands = [];

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();

  before(async () => {
    app = await startApp({
      env: (dir) => ({ TZ: cases.zone, VAM_TEST_FOLDER_ANSWERS: join(dir, "folder-answers.txt") }),
      prepare: (dir) => writeFileSync(join(dir, "folder-answers.txt"), `${join(dir, "steam-cache")}\n`),
    });
    backups = join(app.dir, "backups");
    cache = join(app.dir, "steam-cache");
    mkdirSync(backups);
    mkdirSync(cache);
    // An installation with configuration only: the backups read its files, nothing runs it.
    const install = join(app.dir, "servers", PROFILE.name);
    const config = join(install, "ShooterGame", "Saved", "Config", "WindowsServer");
    mkdirSync(config, { recursive: true });
    writeFileSync(join(config, "GameUserSettings.ini"), "[ServerSettings]\r\nRCONEnabled=False\r\n");
    writeFileSync(join(config, "Game.ini"), "");
    await app.invoke("create_profile", { profile: { ...PROFILE, install_path: install } });
    await app.invoke("set_app_backups_directory", { path: backups });
    browser = await startBrowser({ setupDone: true, timezoneId: cases.zone });
    page = await browser.page();
    recordCommands(page, commands);
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const dialog = (name) => page.getByRole("dialog", { name });
  const backupDialog = () => dialog("Backup Settings");
  const switchOf = (name) => backupDialog().getByRole("switch", { name, exact: true });
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

  async function openFromMenu(entry, title) {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("menuitem", { name: entry, exact: true }).click();
    await dialog(title).waitFor();
  }
  async function openBackups() {
    await openFromMenu("Backup Settings", "Backup Settings");
    await switchOf("Configuration Files").waitFor();
    await until(async () => !(await switchOf("Configuration Files").isDisabled()), "the loaded backup settings");
  }
  async function closeBackups() {
    await backupDialog().getByRole("button", { name: "Cancel" }).click();
    await backupDialog().waitFor({ state: "detached" });
  }
  // Waits for the toast of this action: none with that text may be showing before it.
  async function expectToast(text, action) {
    await until(async () => (await toast(text).count()) === 0, `an earlier "${text}" to go`);
    await action();
    await toast(text).first().waitFor();
    return toast(text).first();
  }
  const cronField = () => backupDialog().getByRole("textbox", { name: "Cron Expression", exact: true });
  async function typeCron(expression) {
    await cronField().fill(expression);
  }

  it("checks contents and cron, pastes, and stores the schedule", async () => {
    await openBackups();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "backup-settings");
    const reached = await tabOrder(page, 12);
    assert.ok(reached.includes("Select Backups Directory"), `Tab reached ${JSON.stringify(reached)}`);

    // Two contents off is allowed, the third is refused; a switch answers Space.
    await switchOf("Player Save Data (SaveGames)").focus();
    await page.keyboard.press("Space");
    await backupDialog().getByText("SaveGames can be large").waitFor();
    await switchOf("Configuration Files").click();
    await switchOf("World Save Data (SavedArks)").click();
    await expectToast("At least one backup scope must be enabled", () => switchOf("Player Save Data (SaveGames)").click());
    assert.equal(await switchOf("Player Save Data (SaveGames)").getAttribute("aria-checked"), "true");
    await switchOf("Configuration Files").click();
    await switchOf("World Save Data (SavedArks)").click();
    await switchOf("Player Save Data (SaveGames)").click();

    await switchOf("Enable Automated Backups").click();
    await backupDialog().getByRole("radio", { name: "Cron Expression" }).click();
    await typeCron("0 3 * * 7");
    assert.match(await backupDialog().getByTestId("cron-check").innerText(), /Weekday must be 0-6 \(Sunday=0, Saturday=6\)\. Use 0 instead of 7 for Sunday\./);

    await typeCron("0 3 * * 0");
    assert.match(await backupDialog().getByTestId("cron-check").innerText(), /03:00 AM.*Sunday/);
    assert.equal(await backupDialog().getByTestId("cron-runs").locator("li").count(), 5);
    assert.match(await backupDialog().innerText(), /Next 5 scheduled backups:/);

    await app.invoke("clipboard_manager_custom", { command: "write-text", text: "  0 0 * * *  " });
    await expectToast("Cron expression pasted", () => backupDialog().getByRole("button", { name: "Paste" }).click());
    assert.equal(await cronField().inputValue(), "0 0 * * *");
    await typeCron("0 3 * * 0");

    await expectToast("Backup settings saved", () => backupDialog().getByRole("button", { name: "Save Settings" }).click());
    const stored = await app.invoke("get_automated_backup_settings");
    assert.equal(stored.schedule_type, "cron");
    assert.deepEqual(JSON.parse(stored.schedule_value), { expression: "0 3 * * 0" });
    assert.equal(stored.enabled, true);
    await dismissToasts(page);
  });

  it("shows a refused interval and then the stored schedule; derives a lost value from the minutes", async () => {
    await backupDialog().getByRole("radio", { name: "Interval" }).click();
    await backupDialog().getByLabel("Interval", { exact: true }).fill("4");
    await backupDialog().getByRole("combobox", { name: "Interval unit" }).click();
    await page.getByRole("option", { name: "Minutes" }).click();
    const failed = await expectToast("Failed to save automated backup settings", () =>
      backupDialog().getByRole("button", { name: "Save Settings" }).click(),
    );
    assert.match(await failed.innerText(), /Interval must be at least 5 minutes/);
    await until(async () => (await backupDialog().getByRole("radio", { name: "Cron Expression" }).getAttribute("aria-checked")) === "true", "the stored cron schedule");
    assert.equal(await cronField().inputValue(), "0 3 * * 0");
    await closeBackups();
    await dismissToasts(page);

    sql(
      "UPDATE backup_settings SET automated_backups_schedule_type = 'interval', automated_backups_schedule_value = 'every day', automated_backups_interval_minutes = 1440 WHERE id = 1",
    );
    await openBackups();
    assert.equal(await backupDialog().getByLabel("Interval", { exact: true }).inputValue(), "1");
    assert.equal(await backupDialog().getByRole("combobox", { name: "Interval unit" }).innerText(), "Days");
    await closeBackups();
  });

  it("cleans up with the retention on screen", async () => {
    // Stored as the operator left it earlier, without starting the clean-up service.
    sql("UPDATE settings SET value = 'true' WHERE key = 'backup_cleanup_enabled'");
    sql("UPDATE settings SET value = '1' WHERE key = 'backup_cleanup_retention_days'");
    const install = join(app.dir, "servers", PROFILE.name);
    for (let i = 0; i < 2; i++) {
      await app.invoke("create_server_backup", { request: { profile_uuid: PROFILE.uuid, profile_name: PROFILE.name, install_path: install, description: "" } });
      // Archives are named by the second they were made in.
      const second = Math.floor(Date.now() / 1000);
      await until(async () => Math.floor(Date.now() / 1000) > second, "the next second");
    }
    const archives = () =>
      readdirSync(backups, { recursive: true })
        .map(String)
        .filter((f) => /backup_.*\.zip$/.test(f))
        .map((f) => join(backups, f));
    assert.equal(archives().length, 2);

    await openBackups();
    const retention = backupDialog().getByRole("slider").first();
    await retention.focus();
    await page.keyboard.press("ArrowRight");
    await backupDialog().getByText("Keep backups for: 2 days").waitFor();
    await page.keyboard.press("End");
    await backupDialog().getByText("Keep backups for: 365 days").waitFor();

    const tenDaysAgo = new Date(Date.now() - 10 * 86_400_000);
    for (const f of archives()) utimesSync(f, tenDaysAgo, tenDaysAgo);
    const run = () => backupDialog().getByRole("button", { name: "Run Manual Cleanup Now" }).click();
    await expectToast("No old backups found", run);
    assert.equal(archives().length, 2, "a longer retention on screen keeps them");
    assert.equal((await app.invoke("get_backup_cleanup_settings")).retention_days, 365);

    await retention.focus();
    await page.keyboard.press("Home");
    await backupDialog().getByText("Keep backups for: 1 day", { exact: true }).waitFor();
    const removed = await expectToast("Manual backup cleanup completed", run);
    assert.match(await removed.innerText(), /Removed 2 old backups, freed \d+\.\d MB/);
    assert.equal(archives().length, 0);
    await expectToast("No old backups found", run);
    await closeBackups();
    await dismissToasts(page);
  });

  it("picks and stores the SteamCMD cache, and asks before dropping a change", async () => {
    const badge = page.getByTestId("steamcmd-badge");
    assert.equal(await badge.innerText(), "Setup Required");
    await openFromMenu("SteamCMD Cache", "SteamCMD Cache Settings");
    const d = dialog("SteamCMD Cache Settings");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "steamcmd-cache");
    await d.getByRole("button", { name: "Select SteamCMD Cache Directory" }).click();
    await until(async () => (await d.getByLabel("Directory Path").inputValue()) === cache, "the picked folder");
    assert.match(await d.getByTestId("cache-location").innerText(), new RegExp(`Cache files will be stored in: ${cache.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`));

    // A relative path typed without the chooser is refused before it is stored.
    await d.getByLabel("Directory Path").fill("relative");
    assert.equal(await d.getByRole("button", { name: "Save Changes" }).isDisabled(), true);
    await d.getByLabel("Directory Path").fill(cache);
    await expectToast("Cache directory updated", () => d.getByRole("button", { name: "Save Changes" }).click());
    await d.waitFor({ state: "detached" });
    assert.equal(await app.invoke("get_app_cache_directory"), cache);
    await until(async () => (await badge.innerText()) !== "Setup Required", "the badge to follow the folder");

    await openFromMenu("SteamCMD Cache", "SteamCMD Cache Settings");
    await until(async () => (await d.getByLabel("Directory Path").inputValue()) === cache, "the stored folder");
    await d.getByLabel("Directory Path").fill("/srv/other");
    await d.getByRole("button", { name: "Cancel" }).click();
    const ask = dialog("Unsaved Changes");
    await ask.getByText("You have unsaved changes to your SteamCMD cache directory. Are you sure you want to close without saving?").waitFor();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal(await d.getByLabel("Directory Path").inputValue(), "/srv/other");
    await d.getByRole("button", { name: "Cancel" }).click();
    await ask.getByRole("button", { name: "Close Without Saving" }).click();
    await d.waitFor({ state: "detached" });
    assert.equal(await app.invoke("get_app_cache_directory"), cache);
    await dismissToasts(page);
  });

  it("stores the CurseForge key sealed, shows it in clear, and writes nothing unchanged", async () => {
    const key = "$2a$10$" + randomBytes(20).toString("hex");
    await openFromMenu("CurseForge API Key", "CurseForge API Settings");
    const d = dialog("CurseForge API Settings");
    const field = () => d.getByPlaceholder("$2a$10$...");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await field().fill(key);
    assert.equal(await field().getAttribute("type"), "password");
    await d.getByRole("button", { name: "Show API key" }).click();
    assert.equal(await field().getAttribute("type"), "text");
    await d.getByText("API key configured").waitFor();
    await screenshotsAtSizes(page, "curseforge-key");
    await expectToast("CurseForge API key updated", () => d.getByRole("button", { name: "Save Changes" }).click());
    await d.waitFor({ state: "detached" });
    assert.match(sql("SELECT value FROM settings WHERE key = 'curseforge_api_key'"), /^enc:v1:/);
    assert.equal(await app.invoke("get_app_curseforge_api_key"), key);

    await openFromMenu("CurseForge API Key", "CurseForge API Settings");
    await until(async () => (await field().inputValue()) === key, "the stored key in clear");
    await field().fill(key + "x");
    await field().fill(key);
    const writes = commands.filter((c) => c === "set_app_curseforge_api_key").length;
    await d.getByRole("button", { name: "Save Changes" }).click();
    await d.waitFor({ state: "detached" });
    assert.equal(commands.filter((c) => c === "set_app_curseforge_api_key").length, writes, "an unchanged key is not written");
    assert.ok(existsSync(join(app.dir, "velkor_ark_manager.db")));
  });
  // Last: the page's clock stays fixed from here on.
  it("lists the runs the back end's engine makes in the page's zone", async () => {
    await page.clock.setFixedTime(new Date(cases.from * 1000));
    await openBackups();
    await backupDialog().getByRole("radio", { name: "Cron Expression" }).click();
    await typeCron("0 3 * * 0");
    const expected = cases.cases.find((c) => c.expression === "0 3 * * 0").runs.map(shownRun);
    await until(async () => (await backupDialog().getByTestId("cron-runs").locator("li").count()) === 5, "five runs");
    assert.deepEqual(await backupDialog().getByTestId("cron-runs").locator("li").allInnerTexts(), expected);
    await screenshotsAtSizes(page, "backup-settings-cron");
    await closeBackups();
  });
});
