// Browser tests of the configuration page's automated restart and shutdown schedules: their
// defaults, their share of the one save, the typed schedule values as stored, the next runs on the
// page's clock one hour east of UTC, and the refusals the back end or the page make.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, killServersOf, prerequisites, screenshotsAtSizes, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const ZONE = "Etc/GMT-1";
// Wednesday 7 January 2026, 10:15 on the zone's clock.
const NOW = new Date("2026-01-07T09:15:00Z");
const NOW_SECONDS = Math.floor(NOW.getTime() / 1000);

const SCHED = { uuid: "55555555-4444-4555-8666-000000000001", name: "Timed", tracking_id: randomBytes(16).toString("hex") };

describe("configuration page schedules", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startUnprivilegedApp(() => ({ TZ: ZONE }));
    const install = installFakeServer(app.dir, SCHED.name);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...SCHED, install_path: install } });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 }, timezoneId: ZONE });
    page = await browser.page();
    await page.clock.setFixedTime(NOW);
    // The first visit carries the session's token.
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(SCHED.tracking_id);
  });

  const lookups = () => pageLookups(page);
  const panel = (kind) => page.locator(`#section-automated-${kind}-panel`);
  const enable = (kind) => panel(kind).getByRole("switch", { name: kind === "restarts" ? "Enable Automated Restarts" : "Enable Automated Shutdowns" });
  const stored = (kind) => app.invoke(kind === "restarts" ? "get_automated_restart_config" : "get_automated_shutdown_config", { profileUuid: SCHED.uuid });
  const pick = async (scope, label, value) => {
    await scope.getByRole("combobox", { name: label }).click();
    await page.getByRole("option", { name: value, exact: true }).click();
  };
  const type = (kind, name) => panel(kind).getByRole("radio", { name: new RegExp(`^${name}`) });
  const saveAll = async (toast) => {
    await lookups().manageChanges().click();
    await lookups().newToast(toast, () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
  };
  const pendingOf = async (group) => {
    const section = lookups().dialog("Manage Configuration Changes").getByRole("region", { name: group });
    const out = [];
    for (const item of await section.getByTestId("pending-item").all()) {
      await item.locator(".pending-item-head").click();
      out.push([await item.locator(".pending-label").innerText(), ...(await item.locator(".pending-text").allInnerTexts())]);
    }
    return out;
  };

  async function open(...sections) {
    await page.goto(`${app.origin}/configure?id=${SCHED.uuid}`);
    await waitForFrame(page);
    for (const kind of sections) {
      await page.getByRole("button", { name: kind === "restarts" ? "Automated Restarts" : "Automated Shutdowns", exact: true }).click();
      await until(async () => await enable(kind).isEnabled(), `the ${kind} loaded`);
    }
  }

  it("shows the defaults and saves a weekly restart, then the scheduler runs", async () => {
    await open("restarts", "shutdowns");
    for (const kind of ["restarts", "shutdowns"]) {
      assert.equal(await enable(kind).getAttribute("aria-checked"), "false");
      await until(async () => (await panel(kind).getByText("Scheduler Stopped").count()) === 1, `the ${kind} scheduler indicator`);
    }
    await enable("restarts").click();
    assert.equal(await type("restarts", "Weekly").getAttribute("aria-checked"), "true");
    const r = panel("restarts");
    assert.equal(await r.getByRole("combobox", { name: "Hours" }).innerText(), "03");
    await pick(r, "Hours", "04");
    await pick(r, "Minutes", "30");
    for (const d of ["Mon", "Thu"]) await r.getByRole("checkbox", { name: d, exact: true }).check();
    await r.getByLabel("Restart Reason (Optional)").fill("Nightly");
    assert.deepEqual(await axeViolations(page, "#section-automated-restarts-panel"), []);
    assert.deepEqual(await axeViolations(page, "#section-automated-shutdowns-panel"), []);
    await screenshotsAtSizes(page, "configure-schedules-weekly");

    await lookups().manageChanges().click();
    assert.deepEqual(await pendingOf("Automated Restarts"), [
      ["Automated restarts", "Disabled", "Enabled"],
      ["Schedule", "Weekly at 03:00 (No days selected)", "Weekly at 04:30 (Mon, Thu)"],
      ["Restart reason", "(empty)", "Nightly"],
    ]);
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    const row = await stored("restarts");
    assert.equal(row.enabled, true);
    assert.equal(row.schedule_type, "weekly");
    assert.equal(row.schedule_value, "{}");
    assert.equal(row.restart_time, "04:30");
    assert.deepEqual([row.monday, row.thursday, row.tuesday, row.sunday], [true, true, false, false]);
    assert.equal(row.reason, "Nightly");
    assert.equal(await app.invoke("is_restart_scheduler_running"), true);
    await open("restarts");
    await until(async () => (await panel("restarts").getByText("Scheduler Running").count()) === 1, "the scheduler running");
  });

  it("writes the interval from its anchor and reads the next runs on the page's clock", async () => {
    await open("restarts");
    const r = panel("restarts");
    await type("restarts", "Interval").click();
    await saveAll("Configuration saved successfully");
    assert.deepEqual(JSON.parse((await stored("restarts")).schedule_value), { interval: 6, unit: "hours", start_time: NOW_SECONDS });

    await open("restarts");
    // The picker's hours and minutes: 03:00 today, six hours a round.
    await pick(r, "Hours", "03");
    await pick(r, "Minutes", "00");
    await until(async () => /Next Restart: Wednesday, January 7, 2026 at 15:00 \(start time Wednesday, January 7, 2026 at 03:00\)/.test(await r.getByTestId("restart-next").innerText()), "the next restart at 15:00");
    await r.getByLabel("Repeat Every").fill("0");
    assert.equal(await r.getByLabel("Repeat Every").inputValue(), "1");
    await screenshotsAtSizes(page, "configure-schedules-interval");

    await type("restarts", "Daily").click();
    await screenshotsAtSizes(page, "configure-schedules-daily");
    await type("restarts", "Weekly").click();
    await saveAll("Configuration saved successfully");
    assert.equal((await stored("restarts")).schedule_value, "{}");
  });

  it("checks the cron text, lists its runs and shows the same next run on the dashboard card", async () => {
    await open("restarts");
    const r = panel("restarts");
    await type("restarts", "Cron Expression").click();
    const text = r.getByRole("textbox", { name: "Cron Expression" });
    await text.fill("0 3 * * 7");
    assert.match(await r.getByTestId("cron-check").innerText(), /Weekday must be 0-6 \(Sunday=0, Saturday=6\)\. Use 0 instead of 7 for Sunday\./);
    await text.fill("0 3 * * 0");
    assert.match(await r.getByTestId("cron-check").innerText(), /Sunday/);
    assert.deepEqual(await r.getByTestId("cron-runs").locator("li").allInnerTexts(), [
      "Sun, Jan 11, 2026 at 3:00 AM",
      "Sun, Jan 18, 2026 at 3:00 AM",
      "Sun, Jan 25, 2026 at 3:00 AM",
      "Sun, Feb 1, 2026 at 3:00 AM",
      "Sun, Feb 8, 2026 at 3:00 AM",
    ]);
    assert.match(await r.getByTestId("restart-closing-next").innerText(), /1\/11\/2026, 3:00:00 AM/);
    // The clipboard is the back end's; its answer stands in here.
    let clipboard = "0 */6 * * *";
    await page.route("**/ipc/clipboard_manager_custom", (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(clipboard) }));
    await lookups().newToast("Cron expression pasted", () => r.getByRole("button", { name: "Paste", exact: true }).click());
    assert.equal(await text.inputValue(), "0 */6 * * *");
    clipboard = "hello";
    await lookups().newToast("Invalid cron format. Expected 5 fields (e.g., '0 0 * * *')", () => r.getByRole("button", { name: "Paste", exact: true }).click());
    assert.equal(await text.inputValue(), "0 */6 * * *");
    await page.unroute("**/ipc/clipboard_manager_custom");
    await text.fill("0 3 * * 0");
    await screenshotsAtSizes(page, "configure-schedules-cron");
    await saveAll("Configuration saved successfully");
    assert.deepEqual(JSON.parse((await stored("restarts")).schedule_value), { expression: "0 3 * * 0" });

    // The card counts down to the same Sunday: 3 days and 16 h 45 min from Wednesday 10:15.
    await page.goto(app.origin);
    await waitForFrame(page);
    const countdown = page.getByTestId("restart-schedule");
    await until(async () => (await countdown.count()) === 1 && (await countdown.innerText()).trim().endsWith("88h 45m"), "the card's countdown to Sunday 03:00");
  });

  it("refuses update-before-start twice over: at the switch, and at the save", async () => {
    await app.invoke("update_startup_settings", { profileUuid: SCHED.uuid, request: { enabled: true, delete_mods_before_start: false, update_before_start: true } });
    await open("restarts");
    const r = panel("restarts");
    const ubs = r.getByRole("switch", { name: "Update Before Start" });
    await lookups().newToast("'Update Before Start' is already enabled in Startup Settings", () => ubs.click());
    assert.equal(await ubs.getAttribute("aria-checked"), "false");

    await app.invoke("update_startup_settings", { profileUuid: SCHED.uuid, request: { enabled: false, delete_mods_before_start: false, update_before_start: false } });
    await ubs.click();
    await until(async () => (await ubs.getAttribute("aria-checked")) === "true", "the switch on");
    await app.invoke("update_startup_settings", { profileUuid: SCHED.uuid, request: { enabled: true, delete_mods_before_start: false, update_before_start: true } });
    await lookups().manageChanges().click();
    await lookups().newToast("All save operations failed. Check console for details.", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.equal(await lookups().toast("Failed to save automated restart configuration").count(), 1);
    assert.equal(await lookups().toast("Failed to save configuration").count(), 1);
    assert.equal(await lookups().manageChanges().isEnabled(), true);
    assert.equal((await stored("restarts")).update_before_start, false);
    await app.invoke("update_startup_settings", { profileUuid: SCHED.uuid, request: { enabled: false, delete_mods_before_start: false, update_before_start: false } });
  });

  it("saves a daily shutdown and refuses an enabled shutdown cron the scheduler cannot run", async () => {
    await open("shutdowns");
    const s = panel("shutdowns");
    await enable("shutdowns").click();
    await s.getByRole("switch", { name: "Check for Game Updates" }).click();
    await type("shutdowns", "Daily").click();
    await pick(s, "Hours", "22");
    await pick(s, "Minutes", "00");
    await lookups().manageChanges().click();
    assert.deepEqual(await pendingOf("Automated Shutdowns"), [
      ["Automated shutdowns", "Disabled", "Enabled"],
      ["Shutdown schedule", "Weekly at 03:00 (No days selected)", "Daily at 22:00"],
      ["Check for game updates", "Disabled", "Enabled"],
    ]);
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    const row = await stored("shutdowns");
    assert.deepEqual([row.enabled, row.check_for_updates, row.schedule_type, JSON.parse(row.schedule_value).time, row.shutdown_time], [true, true, "daily", "22:00", "22:00"]);

    await open("restarts", "shutdowns");
    await panel("restarts").getByLabel("Restart Reason (Optional)").fill("Partly");
    await type("shutdowns", "Cron Expression").click();
    await s.getByRole("textbox", { name: "Cron Expression" }).fill("61 * * * *");
    await saveAll("Partial save completed");
    assert.equal(await lookups().toast("Failed to save automated shutdown configuration").count(), 1);
    assert.equal((await stored("restarts")).reason, "Partly");
    assert.equal((await stored("shutdowns")).schedule_type, "daily");
  });

  it("reaches the type choices and the weekly time by keyboard in order", async () => {
    await open("restarts");
    await type("restarts", "Weekly").click();
    await enable("restarts").focus();
    const names = ["Weekly", "Daily", "Interval", "Cron Expression", "Hours", "Minutes"];
    const seen = await tabOrder(page, names.length);
    assert.deepEqual(
      seen.map((s) => names.find((n) => s.startsWith(n)) ?? s),
      names,
    );
  });
});
