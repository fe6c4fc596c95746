// Browser tests of the server wipes page and the wipe schedule dialog against the running
// application: schedules and sessions seeded into its database file, a MariaDB server of the test's
// own for the database entries, and stopped fake game server installations.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, dismissToasts, installFakeServer, prerequisites, recordCommands, screenshotsAtSizes, startApp, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";
import { mariaDbMissing, startMariaDb } from "./mariadb.mjs";

const missing = prerequisites() ?? mariaDbMissing();
const ZONE = "UTC";
const PASSWORD = "wipe-Pa55";
const q = (v) => (v === null ? "NULL" : typeof v === "number" ? String(v) : `'${String(v).replaceAll("'", "''")}'`);
const profile = (name) => ({ uuid: randomUUID(), name, tracking_id: randomUUID().replaceAll("-", "") });
const two = (n) => String(n).padStart(2, "0");

describe("server wipes page and wipe schedule dialog", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let db;
  let browser;
  let page;
  const commands = [];
  const [island, ragnarok, center, valguero, scorched] = ["Island", "Ragnarok", "Center", "Valguero", "Scorched"].map(profile);
  const orphans = Array.from({ length: 10 }, () => randomUUID());
  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const insert = (table, row) => sql(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.values(row).map(q).join(", ")})`);
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const card = (name) => page.getByTestId("server-card").filter({ hasText: name });
  const wipeDialog = () => page.getByRole("dialog", { name: "Wipe Schedule Settings" });
  const syncDialog = () => page.getByRole("dialog", { name: "Sync Schedule to Other Servers" });
  const schedulesOf = (uuid) => app.invoke("get_server_wipe_schedules", { profileUuid: uuid });

  // Waits for the toast of this action: none with that text may be showing before it.
  async function expectToast(text, action) {
    await until(async () => (await toast(text).count()) === 0, `an earlier "${text}" to go`);
    await action();
    await toast(text).first().waitFor();
    return (await toast(text).first().innerText()).trim();
  }

  before(async () => {
    db = await startMariaDb();
    await db.sql(
      `CREATE USER 'wiper'@'%' IDENTIFIED BY '${PASSWORD}'; GRANT ALL ON *.* TO 'wiper'@'%'; CREATE DATABASE arkdb; CREATE TABLE arkdb.Players (id INT); CREATE TABLE arkdb.Tribes (id INT);`,
    );
    app = await startApp({ env: { TZ: ZONE } });
    for (const p of [island, ragnarok, center, valguero, scorched]) await app.invoke("create_profile", { profile: { ...p, install_path: installFakeServer(app.dir, p.name) } });
    // Scorched has a schedule of its own, on; ten more belong to profiles that are gone.
    await app.invoke("create_server_wipe_schedule", {
      profile_uuid: scorched.uuid,
      schedule_type: "interval",
      schedule_value: JSON.stringify({ interval: 7, unit: "days" }),
      wipe_options: { wipe_logs: true, wipe_saved_arks: true, wipe_cluster: false, wipe_save_games: false, wipe_crashes: false, database_wipes: [] },
      auto_restart: true,
      backup_before_wipe: false,
    });
    const now = Math.floor(Date.now() / 1000);
    for (const uuid of orphans)
      insert("server_wipe_schedules", { profile_uuid: uuid, enabled: 1, schedule_type: "daily", schedule_value: '{"time":"04:00"}', wipe_options: "{}", auto_restart: 0, created_at: now, updated_at: now, next_run_at: 1_893_456_000 });
    const session = (over) => ({ schedule_id: 1, wipe_id: randomUUID(), current_stage: "completed", progress_percentage: 100, wipe_options: "{}", is_active: 0, ...over });
    insert("server_wipe_sessions", session({ schedule_name: "Weekly Wipe", profile_uuid: island.uuid, started_at: 1_767_225_600, completed_at: 1_767_225_600 + 3725 }));
    insert("server_wipe_sessions", session({ schedule_name: "Quick Wipe", profile_uuid: ragnarok.uuid, started_at: 1_767_139_200, completed_at: 1_767_139_200 + 59 }));
    insert("server_wipe_sessions", session({ schedule_name: "Odd Wipe", profile_uuid: center.uuid, current_stage: "vacuuming", progress_percentage: 40, started_at: 1_767_052_800 }));

    browser = await startBrowser({ setupDone: true, timezoneId: ZONE, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    recordCommands(page, commands);
    await page.goto(app.url);
    await waitForFrame(page);
    await card("Scorched").waitFor();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await db?.stop();
  });

  async function openPage() {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Server Wipes" }).click();
    await page.getByTestId("page-server-wipes").waitFor();
  }
  async function openFromCard(name) {
    const back = page.getByRole("button", { name: "Back to Profiles" });
    if (await back.count()) await back.click();
    await card(name).getByRole("button", { name: `Actions for ${name}` }).click();
    await page.getByRole("menuitem", { name: "Schedule Server Wipe", exact: true }).click();
    await wipeDialog().getByRole("button", { name: "Save Settings" }).waitFor();
  }
  const rows = (testId, rowId) => page.getByTestId(testId).getByTestId(rowId);

  it("lists schedules: unknown profiles, pages, a refused toggle, a delete; and the sessions", async () => {
    await openPage();
    const count = page.getByTestId("schedule-count");
    await count.waitFor();
    assert.equal(await count.innerText(), "11 schedules");
    assert.equal(await rows("wipe-schedules-table", "schedule-row").count(), 10);
    const scorchedRow = rows("wipe-schedules-table", "schedule-row").filter({ hasText: "Scorched" });
    assert.match(await scorchedRow.innerText(), /Scorched\s+Interval\s+\w{3} \d{2}, \d{4} \d{2}:\d{2}:\d{2}\s+Never\s+Active/);
    const orphanRow = rows("wipe-schedules-table", "schedule-row").filter({ hasText: `${orphans[0].slice(0, 8)}...` });
    assert.match(await orphanRow.innerText(), /Daily\s+Jan 01, 2030 00:00:00\s+Never/);
    assert.deepEqual(await axeViolations(page, '[data-testid="page-server-wipes"]'), []);
    await screenshotsAtSizes(page, "server-wipes-page");
    assert.ok((await tabOrder(page, 8)).includes("Search schedules"));

    await page.getByRole("button", { name: "Next page" }).click();
    assert.equal(await rows("wipe-schedules-table", "schedule-row").count(), 1);
    await page.getByRole("button", { name: "Previous page" }).click();

    // The schedule is gone behind the page: the toggle fails and the row stays as it was.
    sql(`DELETE FROM server_wipe_schedules WHERE profile_uuid = '${orphans[0]}'`);
    await orphanRow.getByRole("button", { name: /^Disable schedule/ }).click();
    const failure = page.getByTestId("schedule-action-error");
    await failure.waitFor();
    assert.match(await failure.innerText(), /^Failed to toggle schedule: /);
    assert.match(await orphanRow.innerText(), /Active/);

    const second = rows("wipe-schedules-table", "schedule-row").filter({ hasText: `${orphans[1].slice(0, 8)}...` });
    await second.getByRole("button", { name: /^Delete schedule/ }).click();
    const confirm = page.getByRole("dialog", { name: "Delete Wipe Schedule" });
    assert.match(await confirm.innerText(), /You are about to permanently delete this wipe schedule:[\s\S]*Schedule Type: Daily[\s\S]*This action cannot be undone\./);
    await confirm.getByRole("button", { name: "Delete Schedule" }).click();
    await confirm.waitFor({ state: "detached" });
    await until(async () => (await count.innerText()) === "10 schedules", "the deleted row to go");
    assert.equal(await failure.count(), 0);
    await page.getByRole("textbox", { name: "Search schedules" }).fill("interval");
    await until(async () => (await rows("wipe-schedules-table", "schedule-row").count()) === 1, "the filtered list");
    await dismissToasts(page);

    await page.getByRole("tab", { name: "Wipe Sessions" }).click();
    await page.getByTestId("session-count").waitFor();
    const sessions = rows("wipe-sessions-table", "session-row");
    assert.equal(await sessions.count(), 3);
    assert.match(await sessions.nth(0).innerText(), /Weekly Wipe\s+Island\s+Completed\s+100%\s+Jan 01, 2026 00:00:00\s+1h 2m\s+Inactive/);
    assert.match(await sessions.nth(1).getByTestId("session-duration").innerText(), /^59s$/);
    const odd = sessions.nth(2);
    assert.match(await odd.getByTestId("session-stage").innerText(), /vacuuming/);
    assert.equal(await odd.locator('[data-icon="clock"]').count(), 1);
    assert.equal(await odd.getByTestId("session-duration").innerText(), "In progress...");
    assert.deepEqual(await axeViolations(page, '[data-testid="page-server-wipes"]'), []);
    await screenshotsAtSizes(page, "server-wipes-sessions");
  });

  it("tests a MariaDB entry, fetches its tables and refuses what it must", async () => {
    await openFromCard("Island");
    assert.match(await wipeDialog().getByText("No database configurations added").innerText(), /No database/);
    await wipeDialog().getByRole("button", { name: "Add Database Configuration" }).click();
    const entry = wipeDialog().getByTestId("database-wipe");
    await entry.getByLabel("Host").fill("");
    await entry.getByLabel("User").fill("wiper");
    await entry.getByLabel("Database Name").fill("arkdb");
    assert.equal(await expectToast("Please fill in host, user, and database fields", () => entry.getByRole("button", { name: "Test Connection" }).click()), "Please fill in host, user, and database fields");
    await entry.getByLabel("Host").fill("127.0.0.1");
    await entry.getByLabel("Port").fill("");
    assert.equal(await entry.getByLabel("Port").inputValue(), "3306");
    await entry.getByLabel("Port").fill(String(db.port));
    await entry.getByLabel("Password", { exact: true }).fill("wrong");
    assert.match(await expectToast("Connection failed: ", () => entry.getByRole("button", { name: "Test Connection" }).click()), /^Connection failed: .*Access denied/);
    await entry.getByLabel("Password", { exact: true }).fill(PASSWORD);
    assert.match(await expectToast("Connection successful!", () => entry.getByRole("button", { name: "Test Connection" }).click()), /^Connection successful! MySQL version: \d+\.\d+/);
    await expectToast("Found 2 tables", () => entry.getByRole("button", { name: "Fetch Tables" }).click());
    await entry.getByRole("button", { name: "Players", exact: true }).click();
    await entry.getByRole("button", { name: "Players", exact: true }).click();
    assert.equal(await entry.getByLabel("Tables to Drop").inputValue(), "Players");
    assert.match(await entry.innerText(), /127\.0\.0\.1:\d+\/arkdb\s+1 table/);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "wipe-database-editor");
    await dismissToasts(page);
  });

  it("checks the form, refuses a past one-time wipe, then creates a switched-off daily schedule", async () => {
    const d = wipeDialog();
    for (const folder of ["Logs folder", "SavedArks folder (world + player data)"]) await d.getByRole("checkbox", { name: folder }).uncheck();
    await d.getByRole("switch", { name: "Enable Database 1" }).click();
    await d.getByRole("button", { name: "Save Settings" }).click();
    assert.equal(await d.getByTestId("error-options").innerText(), "At least one wipe option (folder or database) must be selected");
    assert.equal(await d.getByTestId("error-datetime").innerText(), "Date and time are required for one-time schedules");
    await d.getByRole("switch", { name: "Enable Database 1" }).click();
    assert.equal(await d.getByTestId("error-options").count(), 0);

    const past = new Date(Date.now() - 60_000);
    await d.getByRole("button", { name: /^Wipe date and time:/ }).click();
    await d.getByLabel("Day", { exact: true }).fill(`${past.getUTCFullYear()}-${two(past.getUTCMonth() + 1)}-${two(past.getUTCDate())}`);
    await d.getByRole("combobox", { name: "Hours" }).click();
    await page.getByRole("option", { name: two(past.getUTCHours()), exact: true }).click();
    await d.getByRole("combobox", { name: "Minutes" }).click();
    await page.getByRole("option", { name: two(past.getUTCMinutes()), exact: true }).click();
    await d.getByText("Scheduled for:").waitFor();
    await expectToast("Scheduled wipe time must be in the future", () => d.getByRole("button", { name: "Save Settings" }).click());

    // Keyboard: a schedule type card answers Space.
    await d.getByRole("radio", { name: /^Daily/ }).focus();
    await page.keyboard.press("Space");
    assert.equal(await d.getByRole("radio", { name: /^Daily/ }).getAttribute("aria-checked"), "true");
    assert.equal(await d.getByRole("switch", { name: "Enable automatic wipe scheduling" }).getAttribute("aria-checked"), "false");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "wipe-schedule-dialog");
    commands.length = 0;
    await expectToast("Wipe schedule created successfully", () => d.getByRole("button", { name: "Save Settings" }).click());
    await d.waitFor({ state: "detached" });
    assert.deepEqual(
      commands.filter((c) => /wipe_schedule$/.test(c)),
      ["create_server_wipe_schedule", "toggle_server_wipe_schedule"],
    );
    const [saved, ...more] = await schedulesOf(island.uuid);
    assert.equal(more.length, 0);
    assert.equal(saved.enabled, false);
    assert.deepEqual(JSON.parse(saved.schedule_value), { time: "12:00" });
    const options = JSON.parse(saved.wipe_options);
    assert.deepEqual(options.database_wipes.map((w) => [w.enabled, w.port, w.tables, w.password]), [[true, db.port, ["Players"], PASSWORD]]);
    await dismissToasts(page);
  });

  it("reads the password back, and syncs to three servers of which one is gone", async () => {
    await openFromCard("Island");
    const d = wipeDialog();
    assert.equal(await d.getByRole("radio", { name: /^Daily/ }).getAttribute("aria-checked"), "true");
    const entry = d.getByTestId("database-wipe");
    assert.equal(await entry.getByLabel("Password", { exact: true }).getAttribute("type"), "password");
    await entry.getByRole("button", { name: "Show password" }).click();
    assert.equal(await entry.getByLabel("Password", { exact: true }).inputValue(), PASSWORD);
    await expectToast("Connection successful!", () => entry.getByRole("button", { name: "Test Connection" }).click());
    await dismissToasts(page);

    await d.getByRole("button", { name: "Sync to Other Servers" }).click();
    const s = syncDialog();
    await s.waitFor();
    assert.match(await s.innerText(), /Type: daily[\s\S]*Auto Restart: Enabled/);
    for (const name of ["Ragnarok", "Valguero", "Scorched"]) await s.getByRole("checkbox", { name, exact: true }).check();
    assert.equal(await s.getByTestId("sync-count").innerText(), "3 / 4 selected");
    await screenshotsAtSizes(page, "wipe-sync-step");
    await app.invoke("delete_profile", { uuid: valguero.uuid });
    await expectToast("Synced to 2 servers, failed for 1", () => s.getByRole("button", { name: "Sync to 3 Servers" }).click());
    await s.waitFor({ state: "detached" });
    for (const target of [ragnarok, scorched]) {
      const listed = await schedulesOf(target.uuid);
      assert.equal(listed.length, 1, `${target.name} has one schedule`);
      assert.equal(listed[0].enabled, false);
      assert.equal(listed[0].schedule_type, "daily");
      assert.equal(JSON.parse(listed[0].wipe_options).database_wipes[0].password, PASSWORD);
    }
    await d.getByRole("button", { name: "Cancel" }).click();
    await dismissToasts(page);
  });

  it("a wipe confirmed while the page is open moves its session to Completed without a reload", async () => {
    const [schedule] = await schedulesOf(island.uuid);
    insert("server_wipe_sessions", {
      profile_uuid: island.uuid,
      schedule_id: schedule.id,
      schedule_name: "Daily Wipe",
      wipe_id: randomUUID(),
      current_stage: "staged_awaiting_confirmation",
      progress_percentage: 5,
      wipe_options: schedule.wipe_options,
      is_active: 1,
      started_at: Math.floor(Date.now() / 1000),
    });
    await openPage();
    await page.getByRole("tab", { name: "Wipe Sessions" }).click();
    const staged = rows("wipe-sessions-table", "session-row").filter({ hasText: "Daily Wipe" });
    await staged.getByText("Awaiting Confirmation").waitFor();
    await app.invoke("confirm_staged_server_wipe", { profile_uuid: island.uuid });
    await until(async () => /Completed/.test(await staged.getByTestId("session-stage").innerText()), "the confirmed wipe to complete", 60_000);
  });
});
