import { describe, expect, it } from "vitest";
import { followUpWrites, isFieldDisabled, OLD_CONSOLE_REQUIRED_TIP, OLD_CONSOLE_TIP, fieldTooltip, type RuleContext } from "./field-rules";
import { clusterIdFrom, filterMemorial, formatDuration, generateClusterId, joinMemorial, memorialCountText, quoteAddress, splitMemorial, unquoteAddress } from "./editor-values";

const flags = (...on: string[]) => (id: string) => on.includes(id);
const ctx = (...on: string[]): RuleContext => ({ flag: flags(...on) });

describe("field rules", () => {
  it.each([
    ["serverGameLogIncludeTribeLogs", [], false],
    ["serverGameLogIncludeTribeLogs", ["serverRconOutputTribeLogs"], true],
    ["disableDupeLogDeletes", ["forceDupeLog"], true],
    ["photoModeRangeLimit", [], false],
    ["photoModeRangeLimit", ["disablePhotoMode"], true],
    ["increasePvPRespawnIntervalMultiplier", [], true],
    ["increasePvPRespawnIntervalMultiplier", ["bIncreasePvPRespawnInterval"], false],
    ["bAutoPvEUseSystemTime", [], true],
    ["autoPvEStopTimeSeconds", ["bAutoPvETimer"], false],
    ["limitTurretsRange", [], true],
    ["bHardLimitTurretsInRange", ["bLimitTurretsInRange"], false],
    ["noDinosExceptWaterSpawn", [], false],
    ["noDinosExceptWaterSpawn", ["noDinos"], true],
    ["noDinosExceptWaterSpawn", ["noDinosExceptForcedSpawn"], true],
    ["noDinosExceptWaterSpawn", ["noDinosExceptWaterSpawn"], false],
    ["noDinos", ["noDinosExceptForcedSpawn"], false],
    ["serverPVE", ["noDinos", "forceDupeLog"], false],
  ] as const)("%s with %j on: disabled %s", (id, on, disabled) => {
    expect(isFieldDisabled(id, ctx(...on))).toBe(disabled);
  });

  it.each([
    ["serverRconOutputTribeLogs", true, [], [["serverGameLogIncludeTribeLogs", true]]],
    ["serverRconOutputTribeLogs", true, ["serverGameLogIncludeTribeLogs"], []],
    ["serverRconOutputTribeLogs", false, [], []],
    ["forceDupeLog", true, ["disableDupeLogDeletes"], [["disableDupeLogDeletes", false]]],
    ["forceDupeLog", true, [], []],
    ["noDinos", true, ["noDinosExceptForcedSpawn", "noDinosExceptManualSpawn"], [["noDinosExceptForcedSpawn", false], ["noDinosExceptManualSpawn", false]]],
    ["noDinosExceptWaterSpawn", true, ["noDinosExceptForcedSpawn", "noDinos"], [["noDinosExceptForcedSpawn", false]]],
    ["noDinosExceptWaterSpawn", false, ["noDinosExceptForcedSpawn"], []],
    ["bLimitTurretsInRange", false, ["bHardLimitTurretsInRange"], []],
  ] as const)("switching %s to %s with %j on writes %j", (id, value, on, writes) => {
    expect(followUpWrites(id, value, flags(...on))).toEqual(writes);
  });

  it("disables the old console and explains why only while the plugin framework is installed", () => {
    expect([isFieldDisabled("enableOldConsole", { flag: flags(), pluginFrameworkInstalled: true }), fieldTooltip("enableOldConsole", { flag: flags(), pluginFrameworkInstalled: true })]).toEqual([true, OLD_CONSOLE_REQUIRED_TIP]);
    expect([isFieldDisabled("enableOldConsole", ctx()), fieldTooltip("enableOldConsole", ctx())]).toEqual([false, OLD_CONSOLE_TIP]);
    expect(fieldTooltip("serverPVE", ctx())).toBeUndefined();
  });
});

describe("special values", () => {
  it.each([
    [0, "0s"],
    [45, "45s"],
    [600, "10m"],
    [601, "10m 1s"],
    [3600, "1h 0m"],
    [3601, "1h 0m 1s"],
    [7200, "2h 0m"],
    [86400, "1d 0h"],
    [90061, "1d 1h 1m 1s"],
    [604800, "7d 0h"],
  ])("shows %i seconds as %s", (n, text) => {
    expect(formatDuration(n)).toBe(text);
  });

  it("splits memorial names at semicolons, dropping blanks, and counts and searches them", () => {
    const names = splitMemorial(";;Name1;;Name2;");
    expect(names).toEqual(["Name1", "Name2"]);
    expect(joinMemorial(names)).toBe("Name1;Name2");
    expect(splitMemorial("")).toEqual([]);
    expect([memorialCountText(1, null), memorialCountText(2, 1)]).toEqual(["1 Name Added", "2 Names Added • 1 matching"]);
    expect(filterMemorial(["Alpha", "beta", "Gamma"], " A ")).toEqual(["Alpha", "beta", "Gamma"]);
    expect(filterMemorial(["Alpha", "beta"], "BET")).toEqual(["beta"]);
  });

  it.each([
    ['"https://example.com/list.txt"', "https://example.com/list.txt"],
    ["https://example.com/list.txt", "https://example.com/list.txt"],
    ['""', ""],
    ['"', '"'],
    ['""x""', '"x"'],
  ])("shows the stored address %s as %s", (stored, shown) => {
    expect(unquoteAddress(stored)).toBe(shown);
  });

  it("writes a typed address quoted and an emptied one as nothing", () => {
    expect([quoteAddress("https://a.b/c"), quoteAddress("")]).toEqual(['"https://a.b/c"', ""]);
  });

  it("makes cluster ids of 32 lower-case hex characters with the version-4 marks", () => {
    expect(clusterIdFrom(new Uint8Array(16).fill(0xff))).toBe("ffffffffffff4fffbfffffffffffffff");
    expect(clusterIdFrom(new Uint8Array(16))).toBe("00000000000040008000000000000000");
    expect(generateClusterId()).toMatch(/^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$/);
    expect(() => clusterIdFrom(new Uint8Array(8))).toThrow();
  });
});
