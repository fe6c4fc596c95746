import { describe, expect, it } from "vitest";
import { DEFAULT_FORM, formErrors, formOf, inThePast, newDatabaseWipe, portOf, saveRequestOf, syncStepOf, syncSummary, tablesBadge, tablesOf, withTable, type WipeForm, type WipeSchedule } from "../../controls/wipe-schedule/wipe-schedule-rules";
import { durationText, scheduleTypeText, shownProfile, stageIcon, stageText } from "./wipe-rules";

const form = (patch: Partial<WipeForm>): WipeForm => ({ ...DEFAULT_FORM, datetime: new Date("2030-01-05T14:30:00Z"), ...patch });
const noFolders = { ...DEFAULT_FORM.options, wipe_logs: false, wipe_saved_arks: false };
const schedule = (over: Partial<WipeSchedule> = {}): WipeSchedule => ({
  id: 1,
  profile_uuid: "a",
  enabled: false,
  schedule_type: "daily",
  schedule_value: '{"time":"04:00"}',
  wipe_options: '{"wipe_logs":true}',
  shutdown_reason: null,
  auto_restart: true,
  backup_before_wipe: false,
  change_map_after_wipe: false,
  map_after_wipe: null,
  created_at: 0,
  updated_at: 0,
  last_run_at: null,
  next_run_at: null,
  ...over,
});

describe("wipe schedule save checks", () => {
  it.each<[string, Partial<WipeForm>, Record<string, string>]>([
    ["defaults with a date", {}, {}],
    ["no folder, only a disabled database", { options: { ...noFolders, database_wipes: [{ ...newDatabaseWipe(1), enabled: false }] } }, { options: "At least one wipe option (folder or database) must be selected" }],
    ["no folder, an enabled database", { options: { ...noFolders, database_wipes: [newDatabaseWipe(1)] } }, {}],
    ["one time without a date", { datetime: null }, { datetime: "Date and time are required for one-time schedules" }],
    ["interval with neither count nor unit", { type: "interval", value: {} }, { interval: "Interval must be greater than 0", unit: "Time unit is required" }],
    ["interval of 0 hours", { type: "interval", value: { interval: 0, unit: "hours" } }, { interval: "Interval must be greater than 0" }],
    ["daily untouched", { type: "daily", value: {} }, {}],
    ["cron empty", { type: "cron", value: { expression: " " } }, { cron: "Cron expression is required" }],
    ["cron of four fields", { type: "cron", value: { expression: "0 0 * *" } }, { cron: "Invalid format: Expected 5 fields (minute hour day month weekday)" }],
    ["cron out of range", { type: "cron", value: { expression: "61 0 * * *" } }, { cron: "Invalid cron expression" }],
  ])("%s", (_, patch, expected) => {
    expect(formErrors(form(patch))).toEqual(expected);
  });

  it("refuses a one-time wipe that is not ahead of now", () => {
    const now = new Date("2030-01-05T14:31:00Z");
    expect(inThePast(form({ datetime: new Date(now.getTime() - 60_000) }), now)).toBe(true);
    expect(inThePast(form({ datetime: new Date(now.getTime() + 60_000) }), now)).toBe(false);
  });
});

describe("wipe schedule request", () => {
  it.each<[string, Partial<WipeForm>, unknown]>([
    ["one time as UTC with milliseconds", { datetime: new Date(Date.UTC(2026, 0, 5, 14, 30)) }, { datetime: "2026-01-05T14:30:00.000Z" }],
    ["interval", { type: "interval", value: { interval: 7, unit: "days" } }, { interval: 7, unit: "days" }],
    ["daily untouched", { type: "daily", value: {} }, { time: "12:00" }],
    ["cron", { type: "cron", value: { expression: " 0 3 * * 6 " } }, { expression: "0 3 * * 6" }],
  ])("schedule value: %s", (_, patch, value) => {
    expect(JSON.parse(saveRequestOf(form(patch), "p").schedule_value)).toEqual(value);
  });

  it("sends no empty reason and a map only when the change is on", () => {
    const r = saveRequestOf(form({ shutdownReason: "  ", changeMap: false, mapAfterWipe: "Ragnarok_WP", enabled: false }), "p", 9);
    expect(r).toMatchObject({ id: 9, profile_uuid: "p", shutdown_reason: null, change_map_after_wipe: false, map_after_wipe: null, enabled: false });
    expect(saveRequestOf(form({ changeMap: true, mapAfterWipe: "Ragnarok_WP" }), "p").map_after_wipe).toBe("Ragnarok_WP");
    expect(saveRequestOf(form({ changeMap: true, mapAfterWipe: "" }), "p").map_after_wipe).toBeNull();
  });

  it("fills the form from a stored schedule", () => {
    const f = formOf(schedule({ schedule_type: "one_time", schedule_value: '{"datetime":"2026-01-05T14:30:00.000Z"}', wipe_options: '{"wipe_cluster":true}' }));
    expect(f.datetime?.toISOString()).toBe("2026-01-05T14:30:00.000Z");
    expect(f.options).toMatchObject({ wipe_cluster: true, wipe_logs: true, database_wipes: [] });
    expect(f).toMatchObject({ type: "one_time", enabled: false, changeMap: false, mapAfterWipe: "", autoRestart: true });
    expect(formOf(null)).toBe(DEFAULT_FORM);
  });
});

describe("database entries", () => {
  it("reads ports and tables", () => {
    expect([portOf(""), portOf("abc"), portOf("3307")]).toEqual([3306, 3306, 3307]);
    expect(tablesOf(" Players, ,Tribes ,")).toEqual(["Players", "Tribes"]);
    expect(withTable("Players", "Players")).toBe("Players");
    expect(withTable("Players,", "Tribes")).toBe("Players, Tribes");
    expect(newDatabaseWipe(2)).toMatchObject({ enabled: true, name: "Database 2", host: "localhost", port: 3306, user: "root" });
  });
  it.each([
    [{ drop_entire_database: true, tables: ["a"] }, "Drop All"],
    [{ drop_entire_database: false, tables: [] }, "No tables"],
    [{ drop_entire_database: false, tables: ["a"] }, "1 table"],
    [{ drop_entire_database: false, tables: ["a", "b"] }, "2 tables"],
  ])("badge %#", (d, text) => expect(tablesBadge(d)).toBe(text));
});

describe("sync plan", () => {
  it("updates a target's listed schedule, else creates one, and carries the source's switch", () => {
    const source = schedule({ enabled: false });
    expect(syncStepOf("b", [schedule({ id: 4, profile_uuid: "b", enabled: true })], source)).toEqual({ kind: "update", id: 4, enabled: false });
    expect(syncStepOf("c", [], source)).toEqual({ kind: "create", profile_uuid: "c", enabled: false });
  });
  it.each([
    [1, 0, true, "Schedule synced to 1 server"],
    [3, 0, true, "Schedule synced to 3 servers"],
    [2, 1, false, "Synced to 2 servers, failed for 1"],
    [1, 2, false, "Synced to 1 server, failed for 2"],
  ])("summary of %i done and %i failed", (done, failed, ok, text) => expect(syncSummary(done, failed)).toEqual({ ok, text }));
});

describe("page texts", () => {
  it.each([
    [{ started_at: 100, completed_at: 3825 }, "1h 2m"],
    [{ started_at: 100, completed_at: 159 }, "59s"],
    [{ started_at: 100, completed_at: 225 }, "2m 5s"],
    [{ started_at: 100, completed_at: null }, "In progress..."],
  ])("duration %#", (s, text) => expect(durationText(s)).toBe(text));

  it("names stages, types and unknown profiles", () => {
    expect([stageText("staged_awaiting_confirmation"), stageText("vacuuming")]).toEqual(["Awaiting Confirmation", "vacuuming"]);
    expect([stageIcon("completed"), stageIcon("failed"), stageIcon("staged_awaiting_confirmation"), stageIcon("vacuuming")]).toEqual(["done", "failed", "waiting", "clock"]);
    expect(["one_time", "interval", "cron"].map(scheduleTypeText)).toEqual(["One Time", "Interval", "Cron"]);
    expect(shownProfile(new Map([["a", "Island"]]), "a")).toBe("Island");
    expect(shownProfile(new Map(), "0123456789abcdef")).toBe("01234567...");
  });
});
