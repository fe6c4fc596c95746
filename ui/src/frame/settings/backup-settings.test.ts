import { describe, expect, it } from "vitest";
import {
  cleanupMessage,
  cleanupResult,
  dailyEstimate,
  DEFAULT_AUTOMATED,
  editorFromSettings,
  intervalAmount,
  intervalEstimate,
  scheduleValue,
  toggleScope,
} from "./backup-settings";

const stored = (schedule_type: string, schedule_value: string, interval_minutes = 60) => ({ ...DEFAULT_AUTOMATED, schedule_type, schedule_value, interval_minutes });

describe("the schedule editor filled from what is stored", () => {
  it.each([
    ["a stored interval", stored("interval", '{"interval":2,"unit":"days"}'), { type: "interval", amount: 2, unit: "days" }],
    ["a daily time", stored("daily", '{"time":"04:30"}'), { type: "daily", time: "04:30" }],
    ["a cron expression", stored("cron", '{"expression":"0 3 * * 0"}'), { type: "cron", expression: "0 3 * * 0" }],
    ["not JSON, 1,440 minutes", stored("interval", "every day", 1440), { amount: 1, unit: "days" }],
    ["not JSON, 180 minutes", stored("interval", "", 180), { amount: 3, unit: "hours" }],
    ["not JSON, 45 minutes", stored("interval", "{", 45), { amount: 45, unit: "minutes" }],
    ["no positive interval", stored("interval", "null", 0), { amount: 1, unit: "hours" }],
    ["an interval without its unit", stored("interval", '{"interval":5}', 2880), { amount: 2, unit: "days" }],
    ["a cron value without expression", stored("cron", "{}", 60), { type: "cron", expression: "0 3 * * *", time: "03:00" }],
  ])("%s", (_n, settings, expected) => expect(editorFromSettings(settings)).toMatchObject(expected));

  it("stores each type in its own shape", () => {
    const e = editorFromSettings(DEFAULT_AUTOMATED);
    expect(scheduleValue({ ...e, amount: 6, unit: "hours" })).toBe('{"interval":6,"unit":"hours"}');
    expect(scheduleValue({ ...e, type: "daily", time: "03:00" })).toBe('{"time":"03:00"}');
    expect(scheduleValue({ ...e, type: "cron", expression: " 0 3 * * 0 " })).toBe('{"expression":"0 3 * * 0"}');
  });
});

describe("estimates and small rules", () => {
  const now = new Date(2026, 5, 10, 14, 0);
  const long = (d: Date) => d.toLocaleString("en-US", { dateStyle: "full", timeStyle: "short" });

  it("adds the interval to now, or says it is invalid", () => {
    expect(intervalEstimate(2, "hours", now, "en-US")).toBe(`${long(new Date(2026, 5, 10, 16, 0))} (starting from now)`);
    expect(intervalEstimate(1, "days", now, "en-US")).toBe(`${long(new Date(2026, 5, 11, 14, 0))} (starting from now)`);
    expect(intervalEstimate(0, "minutes", now)).toBe("Invalid interval");
  });

  it("takes today's time of day until it has passed, then tomorrow's", () => {
    expect(dailyEstimate("15:30", now, "en-US")).toBe(long(new Date(2026, 5, 10, 15, 30)));
    expect(dailyEstimate("14:00", now, "en-US")).toBe(long(new Date(2026, 5, 11, 14, 0)));
    expect(dailyEstimate("", now)).toBe("Invalid time");
  });

  it.each([
    ["4", 4],
    ["0", 1],
    ["-3", 1],
    ["abc", 1],
    ["", 1],
  ])("an interval typed as %j keeps %i", (text, n) => expect(intervalAmount(text)).toBe(n));

  it("refuses to switch off the last of the contents", () => {
    const one = toggleScope({ config_files: true, saved_arks: true, save_games: false }, "config_files", false);
    expect(one).toEqual({ config_files: false, saved_arks: true, save_games: false });
    expect(toggleScope(one!, "saved_arks", false)).toBeNull();
  });

  it("reads the clean-up's pair and words it in MB", () => {
    expect(cleanupResult([2, 3_250_000])).toEqual({ count: 2, bytes: 3_250_000 });
    expect(cleanupMessage(2, 3_250_000)).toBe("Removed 2 old backups, freed 3.1 MB");
  });
});
