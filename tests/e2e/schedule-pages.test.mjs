// Browser tests of the config scheduler and event scheduler pages against the running application:
// a stopped fake installation whose staged GameUserSettings.ini the config changes edit on disk,
// and the event scheduler's own passes starting an event while the page is open.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { execFileSync } from "node:child_process";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, dismissToasts, installFakeServer, prerequisites, screenshotsAtSizes, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();
const ALPHA = { uuid: "5c4e0000-0000-4000-8000-0000000005a1", name: "Alpha", tracking_id: randomBytes(16).toString("hex") };
const ORIGINAL = "[ServerSettings]\r\nRCONEnabled=False\r\nXPMultiplier=1.0\r\n";
const CSV_HEADERS = "id,scheduled_change_name,action,server_name,profile_uuid,config_type,section,key,old_value,new_value,error_message,timestamp,formatted_timestamp";

describe("schedule pages", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  let staged;
  let csvPath;

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = (name) => page.getByRole("dialog", { name });
  const changeRow = (name) => page.getByTestId("change-row").filter({ hasText: name });
  const now = () => Math.floor(Date.now() / 1000);
  const plan = (name, over = {}) =>
    app.invoke("create_config_scheduled_change", {
      request: {
        name,
        profile_uuids: [ALPHA.uuid],
        config_type: "game_user_settings",
        section: "ServerSettings",
        key: "Filler",
        value: "1",
        is_multikey: false,
        schedule_type: "interval",
        schedule_value: '{"interval":30,"unit":"minutes"}',
        auto_revert: false,
        ...over,
      },
    });
  async function openPage(path, testId) {
    await page.goto(`${app.origin}${path}?token=${app.token}`);
    await waitForFrame(page);
    await page.getByTestId(testId).waitFor();
  }

  before(async () => {
    app = await startApp({
      env: (dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "save-answers.txt") }),
      prepare: (dir) => writeFileSync(join(dir, "save-answers.txt"), `${join(dir, "history.csv")}\n`),
    });
    csvPath = join(app.dir, "history.csv");
    install = installFakeServer(app.dir, ALPHA.name);
    staged = join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", "GameUserSettings.ini");
    writeFileSync(staged, ORIGINAL);
    await app.invoke("create_profile", { profile: { ...ALPHA, install_path: install } });
    // Both schedulers start a moment after the application; the pages read their state once.
    await until(async () => (await app.invoke("get_config_scheduler_status")).is_running && (await app.invoke("get_event_scheduler_service_status")).is_running, "the schedulers to run");
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  it("creates a repeated-key change in the editor, applies it to the file and reverts it", async () => {
    await openPage("/config_scheduler", "page-config-scheduler");
    await page.getByText("Scheduler Service Running").waitFor();
    await page.getByText("No scheduled changes found").waitFor();
    await page.getByRole("button", { name: "New Schedule" }).click();
    const editor = dialog("New Scheduled Change");
    await editor.getByLabel("Name", { exact: true }).fill("Double XP");
    await editor.getByLabel("Target", { exact: true }).selectOption("specific");
    await editor.getByRole("checkbox", { name: "Alpha" }).check();
    await editor.getByLabel("Config type").selectOption("game_user_settings");
    await editor.getByRole("switch", { name: "Repeated Key" }).click();
    await editor.getByPlaceholder("/Script/ShooterGame.ShooterGameMode").fill("ServerSettings");
    await editor.getByPlaceholder("e.g., TamingSpeedMultiplier").fill("XPMultiplier");
    await editor.getByLabel("Find 1").fill("1.0");
    await editor.getByLabel("Replace 1").fill("2.0");
    await editor.getByRole("button", { name: "Add", exact: true }).click();
    await editor.getByLabel("Replace 2").fill("3.0");
    await editor.getByText('Empty "find" = new line added.').waitFor();
    // One time needs a date: the Create button waits for it.
    assert.equal(await editor.getByRole("button", { name: "Create" }).isDisabled(), true);
    await editor.getByRole("tab", { name: /^Schedule/ }).click();
    await editor.getByRole("radio", { name: "Interval" }).click();
    await editor.getByTestId("change-summary").getByText("2 pairs").waitFor();
    await screenshotsAtSizes(page, "config-change-editor");
    assert.deepEqual(await axeViolations(page, ".cfg-dialog"), []);
    await editor.getByRole("button", { name: "Create" }).click();
    await toast('Created "Double XP"').first().waitFor();
    await editor.waitFor({ state: "detached" });

    const row = changeRow("Double XP");
    await row.getByText("XPMultiplier (multi)").waitFor();
    await row.getByRole("button", { name: "Apply Now" }).click();
    await toast("Applied Double XP").first().waitFor();
    await row.getByTestId("next-run").getByText("Applied").waitFor();
    const applied = readFileSync(staged, "utf8");
    assert.match(applied, /^XPMultiplier=2\.0\r?$/m);
    assert.match(applied, /^XPMultiplier=3\.0\r?$/m);
    assert.doesNotMatch(applied, /XPMultiplier=1\.0/);

    // An applied change cannot go before it is reverted; the back end says why.
    await row.getByRole("button", { name: "Delete" }).click();
    await toast("Failed to delete change").filter({ hasText: "Cannot delete a change that is currently applied. Revert it first." }).first().waitFor();

    await row.getByRole("button", { name: "Revert Now" }).click();
    await toast("Reverted Double XP").first().waitFor();
    await row.getByRole("button", { name: "Apply Now" }).waitFor();
    // The INI writer keeps the lines and their order; it writes its own line ends.
    assert.deepEqual(readFileSync(staged, "utf8").split(/\r?\n/).filter(Boolean), ORIGINAL.split(/\r?\n/).filter(Boolean));
    await screenshotsAtSizes(page, "config-scheduler");
    await dismissToasts(page);
  });

  it("keeps Create disabled for a revert interval of 0 and cleans a pasted six-field cron", async () => {
    await page.getByRole("button", { name: "New Schedule" }).click();
    const editor = dialog("New Scheduled Change");
    await editor.getByLabel("Name", { exact: true }).fill("Rates");
    await editor.getByPlaceholder("/Script/ShooterGame.ShooterGameMode").fill("ServerSettings");
    await editor.getByPlaceholder("e.g., TamingSpeedMultiplier").fill("TamingSpeedMultiplier");
    await editor.getByPlaceholder("e.g., 2.0").fill("2.0");
    await editor.getByRole("tab", { name: /^Schedule/ }).click();
    await editor.getByRole("radio", { name: "Cron" }).click();
    await app.invoke("clipboard_manager_custom", { command: "write-text", text: "0 0 3 * * 1" });
    await editor.getByRole("button", { name: "Paste" }).click();
    await toast("Cron expression pasted").first().waitFor();
    assert.equal(await editor.getByLabel("Cron Expression").inputValue(), "0 3 * * 1");
    assert.equal(await editor.getByRole("button", { name: "Create" }).isDisabled(), false);

    await editor.getByRole("tab", { name: /^Auto-Revert/ }).click();
    await editor.getByRole("switch", { name: "Enable Auto-Revert" }).click();
    await editor.getByLabel("Revert interval").fill("0");
    await editor.getByText("Enter a valid interval").waitFor();
    assert.equal(await editor.getByRole("button", { name: "Create" }).isDisabled(), true);
    await editor.getByLabel("Revert interval").fill("12");
    assert.equal(await editor.getByRole("button", { name: "Create" }).isDisabled(), false);
    await editor.getByRole("button", { name: "Cancel" }).click();
    await editor.waitFor({ state: "detached" });
    await dismissToasts(page);
  });

  it("refuses enabling a past one-time change until its time is moved, cuts long values, and pages past ten", async () => {
    const two = (n) => String(n).padStart(2, "0");
    const localText = (d) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
    // Made for a future time and disabled before its time is moved into the past, so the scheduler
    // never finds it due.
    const once = await plan("Past once", { schedule_type: "one_time", schedule_value: JSON.stringify({ datetime: localText(new Date(Date.now() + 7 * 86_400_000)) }) });
    await app.invoke("toggle_config_scheduled_change", { id: once.id, is_active: false });
    const past = new Date(Date.now() - 86_400_000);
    sql(`UPDATE config_scheduled_changes SET schedule_value = '${JSON.stringify({ datetime: localText(past) })}', next_apply_at = ${Math.floor(past.getTime() / 1000)} WHERE id = ${once.id}`);
    await plan("Long value", { value: "abcdefghijklmnopqrst" });
    // With "Double XP" that makes ten.
    for (let i = 0; i < 7; i++) await plan(`Filler ${i}`);
    await page.getByRole("button", { name: "Refresh" }).click();
    await changeRow("Filler 6").waitFor();
    assert.equal(await page.getByTestId("change-row").count(), 10);
    assert.equal(await page.getByTestId("pager-range").count(), 0);
    assert.equal(await changeRow("Long value").getByTestId("value-cell").innerText(), "abcdefghijklmno...");

    const enable = changeRow("Past once").getByRole("button", { name: "Enable" });
    assert.equal(await enable.isDisabled(), true);
    await changeRow("Past once").getByTitle("Cannot enable - scheduled time is in the past").waitFor();
    await changeRow("Past once").getByRole("button", { name: "Edit" }).click();
    const editor = dialog("Edit Scheduled Change");
    await editor.getByRole("tab", { name: /^Schedule/ }).click();
    await editor.getByRole("button", { name: /^Apply at: / }).click();
    const tomorrow = new Date(Date.now() + 86_400_000);
    await editor.getByLabel("Day", { exact: true }).fill(`${tomorrow.getFullYear()}-${two(tomorrow.getMonth() + 1)}-${two(tomorrow.getDate())}`);
    await editor.getByRole("button", { name: "Update" }).click();
    await toast('Updated "Past once"').first().waitFor();
    await until(async () => !(await enable.isDisabled()), "the moved change to be enabled-able");
    await enable.click();
    await toast("Past once enabled").first().waitFor();

    await plan("Eleventh");
    await page.getByRole("button", { name: "Refresh" }).click();
    await page.getByTestId("pager-range").getByText("Showing 1 to 10 of 11 entries").waitFor();
    await dismissToasts(page);
  });

  it("shows global groups and failures in the history, exports its thirteen columns and clears it", async () => {
    sql(
      "INSERT INTO config_scheduler_history (scheduled_change_id, scheduled_change_name, profile_uuid, action, config_type, section, key, old_value, new_value, error_message, timestamp) " +
        `VALUES (0, 'Cluster rates', 'global:cluster', 'applied', 'dynamic_config', NULL, 'XPMultiplier', '1', '2', NULL, ${now()})`,
    );
    // The installation gone, applying fails on the server and says so in a row.
    rmSync(install, { recursive: true, force: true });
    await changeRow("Long value").getByRole("button", { name: "Apply Now" }).click();
    await toast("Failed to apply change").first().waitFor();

    await page.getByRole("tab", { name: "History" }).click();
    await page.getByTestId("config-history-tab").waitFor();
    await page.getByTestId("history-row").filter({ hasText: "Global: cluster" }).waitFor();
    // The run writes its history rows in the background: the tab may open before the failure's.
    const failed = page.getByTestId("history-row").filter({ hasText: "Failed" });
    await until(async () => (await failed.count()) > 0 || (await page.getByRole("button", { name: "Refresh" }).click(), false), "the failed entry");
    const why = await failed.getByText("Error", { exact: true }).getAttribute("title");
    assert.ok(why && why !== "Unknown error", `the failed row carries no error: ${why}`);
    await page.getByLabel("Target filter").selectOption("Global: cluster");
    await until(async () => (await page.getByTestId("history-row").count()) === 1, "the global group's entry alone");
    await page.getByLabel("Target filter").selectOption("all");
    await screenshotsAtSizes(page, "config-history");

    await page.getByRole("button", { name: "Export", exact: true }).click();
    const exporting = dialog("Export Config Scheduler History");
    await exporting.getByRole("radio", { name: /^CSV/ }).check();
    await exporting.getByRole("button", { name: "Export & Save" }).click();
    await toast(`History exported successfully to ${csvPath}`).first().waitFor();
    const [head] = readFileSync(csvPath, "utf8").split(/\r?\n/);
    assert.equal(head.replace(/"/g, ""), CSV_HEADERS);

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await dialog("Clear Config Scheduler History").getByRole("button", { name: "Clear History" }).click();
    await toast("History cleared successfully").first().waitFor();
    await page.getByText("No history yet. Config changes will appear here when applied.").waitFor();
    assert.equal(sql("SELECT COUNT(*) FROM config_scheduler_history"), "0");
    await dismissToasts(page);
  });

  it("lists the presets without Delete, checks the event editor, and follows the scheduler without a reload", async () => {
    installFakeServer(app.dir, ALPHA.name);
    // An ended event keeps its switch, disabled.
    const t = now();
    await app.invoke("create_scheduled_event", {
      request: { name: "Long gone", mod_ids: ["111"], start_datetime: t - 7200, end_datetime: t - 3600, graceful_shutdown_on_start: false, restart_after_start: true, graceful_shutdown_on_end: false, restart_after_end: true },
    });
    // Started by the scheduler's next pass once switched on, while the page stays open.
    await app.invoke("create_scheduled_event", {
      request: { name: "Live now", mod_ids: ["222333"], profile_uuids: [ALPHA.uuid], start_datetime: t - 5, end_datetime: t + 3600, graceful_shutdown_on_start: false, restart_after_start: true, graceful_shutdown_on_end: false, restart_after_end: true },
    });
    await openPage("/event_scheduler", "page-event-scheduler");
    await page.getByText("Scheduler Running").waitFor();
    const presets = page.getByTestId("event-row").filter({ hasText: "Preset" });
    await until(async () => (await presets.count()) === 5, "the five presets");
    for (const row of await presets.all()) assert.equal(await row.getByRole("button", { name: "Delete" }).count(), 0);

    await page.getByRole("button", { name: "New Event" }).click();
    const editor = dialog("New Event");
    await editor.getByPlaceholder("e.g., Fear Ascended (Halloween)").fill("Weekend mods");
    await editor.getByPlaceholder("e.g., 877752, 927084").fill("877752, , 927084 ,");
    assert.deepEqual(await editor.getByTestId("mod-badges").locator(".badge").allInnerTexts(), ["877752", "927084"]);
    const two = (n) => String(n).padStart(2, "0");
    const day = new Date(Date.now() + 86_400_000);
    const dayText = `${day.getFullYear()}-${two(day.getMonth() + 1)}-${two(day.getDate())}`;
    for (const which of ["Start Date & Time", "End Date & Time"]) {
      await editor.getByRole("button", { name: new RegExp(`^${which}: `) }).click();
      await editor.getByRole("group", { name: which }).getByLabel("Day", { exact: true }).fill(dayText);
      await editor.getByRole("button", { name: new RegExp(`^${which}: `) }).click();
    }
    await editor.getByRole("button", { name: "Create Event" }).click();
    await toast("End date must be after start date").first().waitFor();
    await editor.getByPlaceholder("e.g., 877752, 927084").fill("1 -x");
    await editor.getByRole("button", { name: "Create Event" }).click();
    await toast("Mod IDs must be whole numbers: 1 -x").first().waitFor();
    await screenshotsAtSizes(page, "event-editor");
    assert.deepEqual(await axeViolations(page, ".cfg-dialog"), []);
    await editor.getByRole("button", { name: "Cancel" }).click();
    await editor.waitFor({ state: "detached" });

    // A new event starts disabled; switched on from the page, the scheduler's next pass starts it.
    const live = page.getByTestId("event-row").filter({ hasText: "Live now" });
    await live.getByRole("switch").click();
    await toast("Event enabled").first().waitFor();
    await until(async () => (await live.count()) === 1 && /Active/.test(await live.innerText()), "the scheduler to start the event", 90_000);
    await page.getByRole("tab", { name: "History" }).click();
    await page.getByTestId("event-history-row").filter({ hasText: "Live now" }).filter({ hasText: "Mods Added" }).first().waitFor();
    await screenshotsAtSizes(page, "event-scheduler-history");
    await page.getByRole("tab", { name: "Events" }).click();
    assert.equal(await page.getByTestId("event-row").filter({ hasText: "Long gone" }).getByRole("switch").isDisabled(), true);
    await screenshotsAtSizes(page, "event-scheduler");
    assert.deepEqual(await axeViolations(page, "[data-testid=page-event-scheduler]"), []);
  });
});
