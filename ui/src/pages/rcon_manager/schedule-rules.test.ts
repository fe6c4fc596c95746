import { describe, expect, it } from "vitest";
import { composeDateTime, dateTimeLabel } from "../../controls/DateTimePicker";
import { build } from "../../test-support/records";
import {
  DEFAULT_FIELDS,
  filterScheduled,
  durationText,
  fieldsOf,
  nextRunText,
  scheduleDescription,
  scheduleValueOf,
  shutdownLine,
  targetKind,
  targetTypeOf,
  type ScheduledCommand,
  type ScheduledFilters,
  type TargetKind,
} from "./schedule-rules";

describe("schedule texts", () => {
  it.each([
    [45, "45s"],
    [300, "5m 0s"],
    [3600, "1h 0m"],
    [3725, "1h 2m"],
    [0, "0s"],
    [Number.NaN, "0s"],
    [-5, "0s"],
    [59.6, "1m 0s"],
  ])("duration %d reads %s", (s, text) => expect(durationText(s)).toBe(text));

  it("places a shutdown command on the countdown", () => {
    expect(shutdownLine(10, 50)).toBe("Executes at 5m 0s elapsed (5m 0s remaining)");
    expect(shutdownLine(10, 0)).toBe("Executes at 0s elapsed (10m 0s remaining)");
  });

  it.each([
    ["startup", { grace_period_seconds: 0 }, "On server startup (immediately)"],
    ["startup", { grace_period_seconds: 45 }, "On server startup (45 seconds after)"],
    ["startup", { grace_period_seconds: 120 }, "On server startup (2m after)"],
    ["startup", { grace_period_seconds: 90 }, "On server startup (1m 30s after)"],
    ["shutdown", { percentage_threshold: 50, execute_on_early_termination: true }, "On graceful shutdown at 50% progress (also on early shutdown)"],
    ["shutdown", { percentage_threshold: 25, execute_on_early_termination: false }, "On graceful shutdown at 25% progress"],
    ["interval", { interval: 30, unit: "minutes" }, "Every 30 minutes"],
    ["daily", { time: "04:30" }, "Daily at: 04:30"],
    ["cron", { expression: "*/5 * * * *" }, "Cron: */5 * * * *"],
    ["one_time", { datetime: "2026-01-05T14:30" }, "Execute once at: 2026-01-05T14:30"],
    ["weekly", {}, "Unknown schedule type"],
  ])("%s %j reads %s", (type, value, text) => expect(scheduleDescription(type, JSON.stringify(value))).toBe(text));

  it("says when the stored value does not parse", () => expect(scheduleDescription("daily", "{oops")).toBe("Invalid schedule data"));

  it.each([
    [{ schedule_type: "startup", is_active: true, next_run_at: null }, "On next server startup"],
    [{ schedule_type: "shutdown", is_active: false, next_run_at: null }, "Inactive"],
    [{ schedule_type: "daily", is_active: true, next_run_at: 0 }, "Pending calculation"],
    [{ schedule_type: "daily", is_active: false, next_run_at: null }, "Inactive"],
    [{ schedule_type: "daily", is_active: true, next_run_at: 1000 }, "at 1000000"],
  ])("next run of %j", (c, text) => expect(nextRunText(c, (d) => `at ${d.getTime()}`)).toBe(text));

  it.each<[Pick<ScheduledCommand, "profile_uuids" | "server_group_id">, TargetKind, ReturnType<typeof targetTypeOf>]>([
    [{ profile_uuids: ["a"], server_group_id: 3 }, "single", "group"],
    [{ profile_uuids: ["a", "b"], server_group_id: null }, "multiple", "individual"],
    [{ profile_uuids: [], server_group_id: 3 }, "group", "group"],
    [{ profile_uuids: null, server_group_id: null }, "broadcast", "broadcast"],
  ])("target of %j", (c, kind, sent) => {
    expect(targetKind(c)).toBe(kind);
    expect(targetTypeOf(c)).toBe(sent);
  });
});

describe("schedule fields", () => {
  const stored = (schedule_type: string, value: unknown) => ({ schedule_type, schedule_value: JSON.stringify(value), save_world_before_execute: true });

  it.each([
    [120, "2", "minutes"],
    [90, "90", "seconds"],
    [45, "45", "seconds"],
    [0, "0", "seconds"],
  ])("a stored grace of %d s opens as %s %s and saves unchanged", (secs, grace, unit) => {
    const f = fieldsOf(stored("startup", { grace_period_seconds: secs }));
    expect([f.grace, f.graceUnit, f.saveWorld]).toEqual([grace, unit, true]);
    expect(scheduleValueOf(f)).toEqual({ grace_period_seconds: secs });
  });

  it("builds each type's value", () => {
    expect(scheduleValueOf({ ...DEFAULT_FIELDS, type: "startup", grace: "2", graceUnit: "minutes" })).toEqual({ grace_period_seconds: 120 });
    expect(scheduleValueOf(DEFAULT_FIELDS)).toEqual({});
    expect(scheduleValueOf({ ...DEFAULT_FIELDS, type: "interval", interval: "15" })).toEqual({ interval: 15, unit: "minutes" });
    expect(scheduleValueOf({ ...DEFAULT_FIELDS, type: "shutdown" })).toEqual({ percentage_threshold: 50, execute_on_early_termination: true });
  });

  it("keeps the defaults where the stored value is missing or broken", () => {
    expect(fieldsOf(stored("shutdown", { percentage_threshold: 30 }))).toMatchObject({ threshold: 30, early: true });
    expect(fieldsOf(stored("interval", {}))).toMatchObject({ interval: "30", unit: "minutes" });
    expect(fieldsOf({ schedule_type: "cron", schedule_value: "nope", save_world_before_execute: false })).toMatchObject({ type: "cron", cron: "0 0 * * *" });
  });
});

describe("scheduled command filters", () => {
  const cmd = (id: number, over: Partial<ScheduledCommand>): ScheduledCommand => build.scheduledCommand({ id, command: `cmd ${id}`, ...over });
  const day = (d: number) => Math.floor(new Date(2026, 0, d, 12).getTime() / 1000);
  const LIST = [
    cmd(1, { profile_uuids: ["a"], last_run_at: day(5), next_run_at: day(9) }),
    cmd(2, { server_group_id: 4, is_active: false, schedule_type: "cron" }),
    cmd(3, { last_run_at: day(7), next_run_at: 0 }),
  ];
  const NONE: ScheduledFilters = { search: "", status: "all", type: "all", target: "all", lastRun: "all", lastRange: null, nextRange: null };
  const span = (a: number, b: number) => ({ start: Math.floor(new Date(2026, 0, a).getTime() / 1000), end: Math.floor(new Date(2026, 0, b, 23, 59, 59).getTime() / 1000) });
  it.each<[string, Partial<ScheduledFilters>, number[]]>([
    ["inactive", { status: "inactive" }, [2]],
    ["servers", { target: "servers" }, [1]],
    ["groups", { target: "groups" }, [2]],
    ["broadcast", { target: "broadcast" }, [3]],
    ["never run", { lastRun: "never" }, [2]],
    ["a last-run range drops the never run", { lastRun: "range", lastRange: span(6, 8) }, [3]],
    ["a next-run range keeps those without one", { nextRange: span(1, 2) }, [2, 3]],
    ["the word inactive", { search: "INACTIVE" }, [2]],
    ["the target text", { search: "group x" }, [2]],
  ])("%s", (_what, over, ids) => {
    const text = (c: ScheduledCommand) => (c.server_group_id ? "Group X" : "Alpha");
    expect(filterScheduled(LIST, { ...NONE, ...over }, text).map((c) => c.id)).toEqual(ids);
  });
});

describe("date-time picker", () => {
  it("names the picked moment and composes a local one", () => {
    expect(dateTimeLabel(null)).toBe("Pick a date and time");
    expect(dateTimeLabel(new Date(2026, 0, 5, 14, 30))).toBe("January 5th, 2026 14:30");
    expect(["1st", "2nd", "3rd", "11th", "22nd"].map((_, i) => dateTimeLabel(new Date(2026, 2, [1, 2, 3, 11, 22][i], 9, 5)))).toEqual([
      "March 1st, 2026 09:05",
      "March 2nd, 2026 09:05",
      "March 3rd, 2026 09:05",
      "March 11th, 2026 09:05",
      "March 22nd, 2026 09:05",
    ]);
    expect(composeDateTime("2026-01-05", "07", "45")?.getTime()).toBe(new Date(2026, 0, 5, 7, 45, 0, 0).getTime());
    expect(composeDateTime("", "07", "45")).toBeNull();
  });
});
