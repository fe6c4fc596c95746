import { describe, expect, it } from "vitest";
import { countdownText, nextRun, scheduleTooltip, type AutomatedScheduleConfig } from "./schedule-next-run";

// Wednesday 17 December 2025, 17:00 local time.
const NOW = new Date(2025, 11, 17, 17, 0, 0, 0);
const at = (dayOffset: number, h: number, m: number) => new Date(2025, 11, 17 + dayOffset, h, m, 0, 0);
const unix = (d: Date) => Math.floor(d.getTime() / 1000);

const NO_DAYS = { sunday: false, monday: false, tuesday: false, wednesday: false, thursday: false, friday: false, saturday: false };
const cfg = (patch: Partial<AutomatedScheduleConfig>): AutomatedScheduleConfig => ({ enabled: true, schedule_type: "weekly", schedule_value: "", ...NO_DAYS, ...patch });

describe("next run of an automated schedule", () => {
  it.each<[string, AutomatedScheduleConfig | null, Date | null]>([
    ["no configuration", null, null],
    ["a disabled one", cfg({ enabled: false, schedule_type: "daily", restart_time: "18:00" }), null],
    ["weekly, later today", cfg({ schedule_type: "weekly", restart_time: "18:30", wednesday: true }), at(0, 18, 30)],
    ["weekly, the next flagged day", cfg({ schedule_type: "weekly", restart_time: "06:00", wednesday: true, friday: true }), at(2, 6, 0)],
    // Today the only flagged day, its time gone: the same weekday next week.
    ["weekly, today only and past", cfg({ schedule_type: "weekly", restart_time: "16:00", wednesday: true }), at(7, 16, 0)],
    ["weekly, Sunday as day 0", cfg({ schedule_type: "weekly", shutdown_time: "09:15", sunday: true }), at(4, 9, 15)],
    ["weekly without a day", cfg({ schedule_type: "weekly", restart_time: "18:00" }), null],
    ["weekly without a time", cfg({ schedule_type: "weekly", wednesday: true }), null],
    ["daily, later today", cfg({ schedule_type: "daily", restart_time: "23:45" }), at(0, 23, 45)],
    ["daily, past today", cfg({ schedule_type: "daily", restart_time: "08:00" }), at(1, 8, 0)],
    ["daily, empty time and {}", cfg({ schedule_type: "daily", restart_time: "", schedule_value: "{}" }), at(1, 3, 0)],
    ["daily, the value's time wins", cfg({ schedule_type: "daily", restart_time: "08:00", schedule_value: '{"time":"19:10"}' }), at(0, 19, 10)],
    ["interval 2 h started 5 h ago", cfg({ schedule_type: "interval", schedule_value: JSON.stringify({ interval: 2, unit: "hours", start_time: unix(at(0, 12, 0)) }) }), at(0, 18, 0)],
    ["interval without a start", cfg({ schedule_type: "interval", schedule_value: '{"interval":30,"unit":"minutes"}' }), at(0, 17, 30)],
    ["interval anchored exactly now", cfg({ schedule_type: "interval", schedule_value: JSON.stringify({ interval: 6, unit: "hours", start_time: unix(NOW) }) }), NOW],
    ["interval starting later", cfg({ schedule_type: "interval", schedule_value: JSON.stringify({ interval: 1, unit: "days", start_time: unix(at(3, 4, 0)) }) }), at(3, 4, 0)],
    ["interval of 0", cfg({ schedule_type: "interval", schedule_value: '{"interval":0,"unit":"hours"}' }), null],
    ["interval in weeks", cfg({ schedule_type: "interval", schedule_value: '{"interval":1,"unit":"weeks"}' }), null],
    ["cron hour list, at 17:00", cfg({ schedule_type: "cron", schedule_value: '{"expression":"30 4,16 * * *"}' }), at(1, 4, 30)],
    ["cron hour list, unsorted, later today", cfg({ schedule_type: "cron", schedule_value: '{"expression":"5 20,9 * * 1-5"}' }), at(0, 20, 5)],
    ["cron step minute", cfg({ schedule_type: "cron", schedule_value: '{"expression":"*/5 * * * *"}' }), at(0, 17, 5)],
    // The day fields count: Sunday at 03:00, not tomorrow.
    ["cron on Sundays", cfg({ schedule_type: "cron", schedule_value: '{"expression":"0 3 * * 0"}' }), at(4, 3, 0)],
    ["cron on a day of the month", cfg({ schedule_type: "cron", schedule_value: '{"expression":"15 6 1 * *"}' }), new Date(2026, 0, 1, 6, 15)],
    ["cron refused", cfg({ schedule_type: "cron", schedule_value: '{"expression":"0 3 * * 7"}' }), null],
    ["cron of six fields", cfg({ schedule_type: "cron", schedule_value: '{"expression":"0 30 4 * * *"}' }), null],
    ["unreadable value", cfg({ schedule_type: "cron", schedule_value: "{not json" }), null],
  ])("%s", (_name, config, expected) => {
    expect(nextRun(config, NOW)).toEqual(expected);
  });
});

describe("countdown of the next run", () => {
  const ahead = (ms: number) => new Date(NOW.getTime() + ms);
  it.each<[string, Date | null, { skipsOffline?: boolean; running?: boolean }, string]>([
    ["none", null, {}, "N/A"],
    ["hours and minutes", ahead(2 * 3_600_000 - 30_000), {}, "1h 59m"],
    ["minutes only", ahead(59 * 60_000 + 59_000), {}, "59m"],
    ["due", ahead(-30_000), {}, "Due now"],
    // Long past stays due until the next time is computed again, never a negative count.
    ["a day and more past", ahead(-26 * 3_600_000), {}, "Due now"],
    ["due, skipping an offline server", ahead(-30_000), { skipsOffline: true, running: false }, "Skipping"],
    ["due, a running server is not skipped", ahead(-30_000), { skipsOffline: true, running: true }, "Due now"],
  ])("%s", (_name, next, ctx, text) => {
    expect(countdownText(next, NOW, ctx)).toBe(text);
  });

  it("names the next time and the skipping rule in the tooltip", () => {
    const next = at(0, 19, 0);
    expect(scheduleTooltip("restart", { enabled: false, next: null, countdown: "N/A" })).toBe("Automated restarts: Disabled");
    const tip = scheduleTooltip("restart", { enabled: true, next, countdown: "2h 0m", skipsOffline: true });
    expect(tip).toBe(`Automated restarts: Enabled\nNext restart: ${next.toLocaleString()}\nSkip if offline: enabled`);
    expect(scheduleTooltip("restart", { enabled: true, next, countdown: "Skipping", skipsOffline: true })).toContain("Will be skipped (server offline)");
    expect(scheduleTooltip("shutdown", { enabled: true, next, countdown: "2h 0m" })).toBe(
      `Automated shutdowns: Enabled\nNext shutdown: ${next.toLocaleString()}`,
    );
  });
});
