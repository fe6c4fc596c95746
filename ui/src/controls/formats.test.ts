import { describe, expect, it } from "vitest";
import { formatBytes, formatCountdown, formatPercent, formatVersion, fromUnixSeconds } from "./formats";

describe("formats", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1572864, "1.5 MB"],
    [1048575, "1 MB"],
    [5 * 1024 ** 4, "5120 GB"],
  ])("formatBytes(%d) is %s", (n, text) => expect(formatBytes(n)).toBe(text));

  it("uses TB only where allowed", () => expect(formatBytes(5 * 1024 ** 4, { allowTerabytes: true })).toBe("5 TB"));

  it.each([
    [45, "45s"],
    [0, "0s"],
    [3 * 3600 + 5 * 60, "3h 5m 0s"],
    [86400 + 1, "1d 0h 0m 1s"],
    [61.9, "1m 1s"],
  ])("formatCountdown(%d) is %s", (s, text) => expect(formatCountdown(s)).toBe(text));

  it("formats versions, percentages and back-end seconds", () => {
    expect(formatVersion("0.4.30")).toBe("v0.4.30");
    expect(formatVersion("v1")).toBe("v1");
    expect(formatPercent(42.6)).toBe("43%");
    expect(fromUnixSeconds(1_700_000_000).getTime()).toBe(1_700_000_000_000);
  });
});
