import { describe, expect, it } from "vitest";
import { toggleChoice, toggleShown, matchesSearch } from "../../../controls/pick-list";
import { startProgress, stepProgress, syncOutcome, syncPercent, type SyncResult } from "./sync-progress";

describe("sync progress", () => {
  it.each([
    // profileIndex, settingIndex, settings, profiles, percent
    [0, 0, 3, 2, 0],
    [0, 1, 3, 2, 17],
    [1, 0, 3, 2, 50],
    [1, 2, 3, 2, 83],
    [2, 0, 3, 2, 100],
    [0, 0, 0, 2, 0],
  ])("profile %i setting %i of %i x %i is %i%%", (profileIndex, settingIndex, totalSettings, totalProfiles, pct) => {
    expect(syncPercent({ profileIndex, settingIndex, totalSettings, totalProfiles })).toBe(pct);
  });

  it("marks earlier targets complete and the current one at its setting", () => {
    const p = stepProgress(startProgress([{ uuid: "a", name: "A" }, { uuid: "b", name: "B" }], ["x", "y"]), 1, 1, "Y");
    expect(p.profiles.map((x) => x.completed)).toEqual([2, 1]);
    expect([p.currentProfile, p.currentSetting]).toEqual(["B", "Y"]);
  });

  const result = (s: number, f: number): SyncResult => ({ profileUuid: "u", profileName: "n", successCount: s, failureCount: f, settingResults: [] });
  it.each([
    [[result(2, 0), result(1, 0)], "Sync Complete", "All settings synced successfully"],
    [[result(0, 2), result(0, 1)], "Sync Failed", "Failed to sync any settings"],
    [[result(2, 0), result(0, 2)], "Sync Partially Complete", "2 succeeded, 2 failed"],
  ])("outcome %#", (results, title, detail) => {
    expect(syncOutcome(results)).toMatchObject({ title, detail });
  });
});

describe("pick lists", () => {
  it("keep the order of choosing and select or deselect only what is shown", () => {
    expect(toggleChoice(["b"], "a")).toEqual(["b", "a"]);
    expect(toggleChoice(["b", "a"], "b")).toEqual(["a"]);
    expect(toggleShown(["c"], ["a", "b"])).toEqual(["c", "a", "b"]);
    expect(toggleShown(["c", "a", "b"], ["a", "b"])).toEqual(["c"]);
    expect(toggleShown(["a"], [])).toEqual(["a"]);
  });
  it("search ignores case and looks at every field", () => {
    expect(matchesSearch("ISLAND", "Main", "C:/Servers/Island")).toBe(true);
    expect(matchesSearch("  ", "x")).toBe(true);
    expect(matchesSearch("z", "x", undefined)).toBe(false);
  });
});
