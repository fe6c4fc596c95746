import { describe, expect, it } from "vitest";
import { intervalProgress, intervalText, rereadDue, timeLeftDays, timeLeftHours } from "./interval-countdown";

const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

describe("countdown texts", () => {
  it.each([
    [15, "15 minutes"],
    [1, "1 minute"],
    [45, "45 minutes"],
    [60, "1 hour"],
    [90, "1h 30m"],
    [120, "2 hours"],
    [345, "5h 45m"],
    [360, "6 hours"],
    [1439, "23h 59m"],
    [1440, "24 hours"],
    [2000, "24 hours"],
  ])("interval %i minutes reads %s", (minutes, text) => expect(intervalText(minutes)).toBe(text));

  it.each([
    [0, "0m 0s", "0m 0s"],
    [-5 * S, "0m 0s", "0m 0s"],
    [40 * M, "40m 0s", "40m 0s"],
    [H + 2 * M + 3 * S + 999, "1h 2m 3s", "1h 2m 3s"],
    [2 * D + 3 * H, "51h 0m 0s", "2d 3h 0m 0s"],
    [D + 5 * S, "24h 0m 5s", "1d 0h 0m 5s"],
  ])("%i ms left reads %s / %s", (ms, hours, days) => {
    expect(timeLeftHours(ms)).toBe(hours);
    expect(timeLeftDays(ms)).toBe(days);
  });
});

describe("interval progress", () => {
  const next = 1_000_000_000;
  it.each([
    ["a whole interval ahead", next - 30 * M, 30 * M, 0],
    ["more than an interval ahead", next - 90 * M, 30 * M, 0],
    ["half way", next - 15 * M, 30 * M, 50],
    ["at the time", next, 30 * M, 100],
    ["past the time", next + 10 * M, 30 * M, 100],
    ["an interval below the floor uses the floor", next - 30 * S, 0, 50],
  ])("%s", (_, now, interval, percent) => expect(intervalProgress(now, next, interval, M)).toBe(percent));
});

describe("re-reading the next time", () => {
  it.each([
    ["unknown, read long ago", null, 10_000, 0, true],
    ["unknown, read just now", null, 10_000, 6_000, false],
    ["passed, read 5 s ago", 9_000, 10_000, 5_000, true],
    ["still ahead", 20_000, 10_000, 0, false],
  ])("%s", (_, next, now, last, due) => expect(rereadDue(next, now, last)).toBe(due));
});
