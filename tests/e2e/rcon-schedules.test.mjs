// Browser tests of the RCON manager's schedules against the running application and its scheduler:
// two fake game servers with RCON record what reaches them, the application and the browser run one
// hour east of UTC, and the shutdown countdown lasts one minute.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  dismissToasts,
  enableRcon,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  startApp,
  startBrowser,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const hex = () => randomBytes(16).toString("hex");
const ZONE = "Europe/Berlin";
const ALPHA = { uuid: "7a1c0000-0000-4000-8000-0000000002a1", name: "Alpha", tracking_id: hex() };
const BETA = { uuid: "7a1c0000-0000-4000-8000-0000000002b2", name: "Beta", tracking_id: hex() };
const DAY = 86_400;

// The wall-clock reading of an instant in ZONE, as the date and time fields of the page hold it.
function zoneParts(ms) {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat("en-CA", { timeZone: ZONE, year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit", hourCycle: "h23" })
      .formatToParts(new Date(ms))
      .map((p) => [p.type, p.value]),
  );
  return { day: `${parts.year}-${parts.month}-${parts.day}`, hour: parts.hour, minute: parts.minute };
}

describe("RCON manager: schedules run by the scheduler", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = (name) => page.getByRole("dialog", { name });
  const rowOf = (command) => page.getByTestId("scheduled-row").filter({ hasText: command });
  // The commands a fake received over RCON, with the time each arrived.
  const received = (name, command) => transcript(installs[name]).filter((l) => l.channel === "rcon" && l.command === command);
  const openTab = async (name, testId) => {
    await page.getByRole("tab", { name }).click();
    await page.getByTestId(testId).waitFor();
  };
  // Opens the editor from the Execute tab for a command to one server.
  async function scheduleFromExecute(server, command) {
    await openTab("Execute", "page-rcon-manager");
    const box = page.getByRole("checkbox", { name: server, exact: true });
    await box.waitFor();
    if (!(await box.isChecked())) await box.check();
    for (const other of ["Alpha", "Beta"].filter((n) => n !== server)) await page.getByRole("checkbox", { name: other, exact: true }).uncheck();
    await page.getByLabel("RCON command").fill(command);
    await page.getByRole("button", { name: "Schedule", exact: true }).click();
    return dialog("Schedule Command");
  }
  async function saveSchedule(editor) {
    await editor.getByRole("button", { name: "Save Schedule" }).click();
    await toast("Command scheduled successfully").first().waitFor();
    await editor.waitFor({ state: "detached" });
  }
  const plan = (command, schedule_type, schedule_value) =>
    app.invoke("create_rcon_scheduled_command", {
      request: { command, target_type: "broadcast", profile_uuids: null, server_group_id: null, schedule_type, schedule_value, save_world_before_execute: false, command_pool_id: null },
    });

  before(async () => {
    app = await startApp({ env: { TZ: ZONE } });
    for (const s of [ALPHA, BETA]) {
      const install = installFakeServer(app.dir, s.name, { startup_delay_ms: 300 });
      enableRcon(install, await freePort());
      installs[s.name] = install;
      await app.invoke("create_profile", { profile: { ...s, install_path: install } });
    }
    const settings = await app.invoke("get_app_server_shutdown_settings");
    await app.invoke("set_app_server_shutdown_settings", { settings: { ...settings, timer_minutes: 1, check_players_online: false } });

    browser = await startBrowser({ setupDone: true, timezoneId: ZONE, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(`${app.origin}/rcon_manager?token=${app.token}`);
    await waitForFrame(page);
    await page.getByTestId("page-rcon-manager").waitFor();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of [ALPHA, BETA]) killServersOf(s.tracking_id);
  });

  it("runs a start-up command with no grace as the server comes online, once", async () => {
    const editor = await scheduleFromExecute("Alpha", "ServerChat started");
    await editor.getByRole("combobox", { name: "Schedule Type" }).selectOption("startup");
    await editor.getByLabel("Grace period", { exact: true }).fill("0");
    await editor.getByText("This command will execute 0 seconds after the server comes online.").waitFor();
    await saveSchedule(editor);
    assert.equal(sql("SELECT schedule_value FROM rcon_scheduled_commands WHERE command = 'ServerChat started'"), '{"grace_period_seconds":0}');

    await app.invoke("start_server", { profileUuid: ALPHA.uuid });
    await until(() => received("Alpha", "ServerChat started").length > 0, "the start-up command on Alpha", 120_000);
    const lines = transcript(installs.Alpha);
    const authed = lines.find((l) => l.channel === "rcon-auth" && l.ok);
    const [run] = received("Alpha", "ServerChat started");
    assert.ok(authed && run.seq > authed.seq, "the command came before the server took RCON");
    assert.equal(received("Beta", "ServerChat started").length, 0);
    await dismissToasts(page);
  });

  it("runs a shutdown command half-way through the countdown", async () => {
    const editor = await scheduleFromExecute("Alpha", "ServerChat halfway");
    await editor.getByRole("combobox", { name: "Schedule Type" }).selectOption("shutdown");
    await editor.getByText("Executes at 30s elapsed (30s remaining)").waitFor();
    await saveSchedule(editor);
    assert.equal(sql("SELECT schedule_value FROM rcon_scheduled_commands WHERE command = 'ServerChat halfway'"), '{"execute_on_early_termination":true,"percentage_threshold":50}');

    const began = Date.now();
    await app.invoke("start_graceful_shutdown", { profileUuid: ALPHA.uuid, restartOnComplete: false, checkForUpdates: false });
    await until(() => transcript(installs.Alpha).some((l) => l.channel === "exit"), "Alpha to shut down", 180_000);
    const [run, ...again] = received("Alpha", "ServerChat halfway");
    assert.ok(run, "the shutdown command never reached Alpha");
    assert.equal(again.length, 0);
    const exit = received("Alpha", "DoExit").at(-1);
    // Half of the one-minute countdown, give or take its one-second ticks and a loaded machine.
    const at = (run.time_ms - began) / 1000;
    assert.ok(at >= 28 && at <= 40, `the command came ${at} s into the countdown`);
    assert.ok(exit && exit.seq > run.seq, "the server exited before the command");
    await dismissToasts(page);
  });

  it("runs a one-time command at the local time picked, one hour east of UTC", async () => {
    await app.invoke("start_server", { profileUuid: BETA.uuid });
    await until(() => transcript(installs.Beta).some((l) => l.channel === "rcon-auth" && l.ok), "Beta to take RCON", 120_000);
    // The next whole minute at least 30 s away, read on the zone's clock.
    const target = Math.ceil((Date.now() + 30_000) / 60_000) * 60_000;
    const local = zoneParts(target);
    const [y, mo, d] = local.day.split("-").map(Number);
    assert.equal(Date.UTC(y, mo - 1, d, Number(local.hour), Number(local.minute)) - target, 3_600_000, "the zone is not one hour east of UTC");

    const editor = await scheduleFromExecute("Beta", "ServerChat on time");
    await editor.getByRole("combobox", { name: "Schedule Type" }).selectOption("one_time");
    await editor.getByRole("button", { name: /^Run at: / }).click();
    await editor.getByLabel("Day", { exact: true }).fill(local.day);
    for (const [field, value] of [
      ["Hours", local.hour],
      ["Minutes", local.minute],
    ]) {
      await editor.getByRole("combobox", { name: field, exact: true }).click();
      await page.getByRole("option", { name: value, exact: true }).click();
    }
    // The page's own reading of the instant, in the browser's zone.
    const [shown, listed] = await page.evaluate((t) => [new Date(t).toLocaleString("en-US", { dateStyle: "medium", timeStyle: "medium" }), new Date(t).toLocaleString()], target);
    assert.match(shown, new RegExp(`${Number(local.hour) % 12 || 12}:${local.minute}:00`));
    await editor.getByText(`Scheduled for: ${shown}`).waitFor();
    await saveSchedule(editor);
    const [stored, nextRun] = sql("SELECT schedule_value, next_run_at FROM rcon_scheduled_commands WHERE command = 'ServerChat on time'").split("|");
    assert.equal(stored, `{"datetime":"${local.day}T${local.hour}:${local.minute}"}`);
    // The back end reads the stored wall-clock time in its own zone as the instant the page meant.
    assert.equal(Number(nextRun), target / 1000);
    await openTab("Scheduler", "scheduler-tab");
    assert.ok((await rowOf("ServerChat on time").innerText()).includes(listed), "the next run is not the time picked");

    await until(() => received("Beta", "ServerChat on time").length > 0, "the one-time command on Beta", 180_000);
    const [run] = received("Beta", "ServerChat on time");
    assert.ok(run.time_ms >= target, `the command ran ${(target - run.time_ms) / 1000} s early`);
    await until(async () => /^Inactive/.test(await rowOf("ServerChat on time").innerText()), "the one-time command done");
    await dismissToasts(page);
  });

  it("asks for the list every 10 s, by the page's clock", async () => {
    const polled = await startBrowser({ setupDone: true, timezoneId: ZONE });
    try {
      await polled.context.clock.install();
      const p = await polled.page();
      const asked = [];
      const answered = [];
      p.on("request", (r) => new URL(r.url()).pathname === "/ipc/get_rcon_scheduled_commands" && asked.push(r));
      p.on("requestfinished", (r) => new URL(r.url()).pathname === "/ipc/get_rcon_scheduled_commands" && answered.push(r));
      await p.goto(`${app.origin}/rcon_manager?token=${app.token}`);
      await waitForFrame(p);
      await p.getByRole("tab", { name: "Scheduler" }).click();
      await p.getByTestId("scheduled-row").first().waitFor();
      await p.clock.pauseAt((await p.evaluate(() => Date.now())) + 1000);
      await until(() => answered.length === asked.length, "the first reads to be answered");
      const start = asked.length;
      await p.clock.runFor(10_000);
      await until(() => answered.length === start + 1, "one poll in 10 s");
      await p.clock.runFor(30_000);
      await until(() => answered.length === start + 4, "three polls in 30 s more");
      assert.equal(asked.length, start + 4);
    } finally {
      await polled.close();
    }
  });

  it("filters by never run and by a range of last runs, and pages past ten rows", async () => {
    for (let i = 1; i <= 12; i++) await plan(`Broadcast bulk ${String(i).padStart(2, "0")}`, "interval", { interval: 1, unit: "days" });
    const now = Math.floor(Date.now() / 1000);
    sql(`UPDATE rcon_scheduled_commands SET last_run_at = ${now - 3 * DAY} WHERE command IN ('Broadcast bulk 01', 'Broadcast bulk 02')`);
    sql(`UPDATE rcon_scheduled_commands SET last_run_at = ${now - 10 * DAY} WHERE command = 'Broadcast bulk 03'`);
    await openTab("Scheduler", "scheduler-tab");
    const rows = page.getByTestId("scheduled-row");
    await page.getByLabel("Search scheduled commands").fill("bulk");
    await until(async () => (await rows.count()) === 10, "a first page of ten");
    await page.getByText("Page 1 of 2").waitFor();
    const first = await rows.locator("code").allInnerTexts();
    await page.getByRole("button", { name: "Next page" }).click();
    await until(async () => (await rows.count()) === 2, "two rows on the second page");
    const names = new Set([...first, ...(await rows.locator("code").allInnerTexts())]);
    assert.equal(names.size, 12);

    const lastRun = page.getByLabel("Last run filter");
    await lastRun.selectOption({ label: "Never Run" });
    await until(async () => (await rows.count()) === 9, "the nine that never ran");
    assert.equal(await page.getByText("Page 1 of 2").count(), 0);
    assert.equal(await rows.filter({ hasText: "Broadcast bulk 01" }).count(), 0);

    await lastRun.selectOption({ label: "Date Range" });
    await page.getByRole("button", { name: "Pick dates" }).click();
    const range = page.getByRole("group", { name: "Date range" });
    await range.getByLabel("From").fill(zoneParts((now - 4 * DAY) * 1000).day);
    await range.getByLabel("To").fill(zoneParts((now - 2 * DAY) * 1000).day);
    await until(async () => (await rows.count()) === 2, "the two that ran three days ago");
    assert.deepEqual((await rows.locator("code").allInnerTexts()).sort(), ["Broadcast bulk 01", "Broadcast bulk 02"]);
    await lastRun.selectOption({ label: "All Last Run" });
    await page.getByLabel("Search scheduled commands").fill("");
  });

  it("keeps the editor and its choice open when the back end refuses the update", async () => {
    await openTab("Scheduler", "scheduler-tab");
    // The list holds more than a page by now, in an order of next runs that the earlier tests set:
    // the search brings the row to the first page wherever it stood.
    await page.getByLabel("Search scheduled commands").fill("Broadcast bulk 05");
    await until(async () => (await page.getByTestId("scheduled-row").count()) === 1, "the one row searched for");
    const row = rowOf("Broadcast bulk 05");
    await row.getByRole("button", { name: "Edit Broadcast bulk 05" }).click();
    const editor = dialog("Edit Scheduled Command");
    await editor.getByLabel("Interval", { exact: true }).fill("0");
    await editor.getByText("Invalid interval").waitFor();
    await editor.getByRole("button", { name: "Update Schedule" }).click();
    const refused = toast("Failed to update scheduled command").first();
    await refused.waitFor();
    assert.match(await refused.innerText(), /Interval must be at least 1/);
    assert.equal(await editor.isVisible(), true);
    assert.equal(await editor.getByLabel("Interval", { exact: true }).inputValue(), "0");
    assert.equal(sql("SELECT schedule_value FROM rcon_scheduled_commands WHERE command = 'Broadcast bulk 05'"), '{"interval":1,"unit":"days"}');

    await editor.getByLabel("Interval", { exact: true }).fill("2");
    await editor.getByRole("button", { name: "Update Schedule" }).click();
    await toast("Scheduled command updated successfully").first().waitFor();
    await editor.waitFor({ state: "detached" });
    assert.equal(sql("SELECT schedule_value FROM rcon_scheduled_commands WHERE command = 'Broadcast bulk 05'"), '{"interval":2,"unit":"days"}');
    await page.getByLabel("Search scheduled commands").fill("");
  });
});
