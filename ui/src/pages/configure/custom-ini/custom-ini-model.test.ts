import { describe, expect, it } from "vitest";
import {
  addSectionWrite,
  copyLines,
  CUSTOM_GAME_SPEC,
  CUSTOM_GUS_SPEC,
  deleteSectionText,
  keyAddress,
  keyLocation,
  listedSections,
  moreValuesText,
  nextKeyName,
  parsePastedSections,
  renameKeyWrites,
  sectionAddress,
  withFirstValue,
} from "./custom-ini-model";

const GUS_HIDDEN = CUSTOM_GUS_SPEC.excludedSections;

describe("custom INI sections", () => {
  it("hide the sections the catalogue edits, ignoring letter case", () => {
    expect(GUS_HIDDEN).toEqual(["ServerSettings", "/MultiHome", "MessageOfTheDay", "SessionSettings"]);
    expect(CUSTOM_GAME_SPEC.excludedSections).toEqual(["/Script/ShooterGame.ShooterGameMode"]);
    const file = { content: "", sections: ["serversettings", "MyPlugin", "/multihome", "Other"].map((name) => ({ name, settings: {} })) };
    expect(listedSections(file, GUS_HIDDEN).map((s) => s.name)).toEqual(["MyPlugin", "Other"]);
    expect(listedSections(null, GUS_HIDDEN)).toEqual([]);
  });

  it.each([
    [[], "NewKey"],
    [["NewKey"], "NewKey1"],
    [["NewKey", "NewKey1", "NewKey3"], "NewKey2"],
    [["newkey"], "NewKey"],
    [["NewKey1"], "NewKey"],
  ])("after keys %j the next new key is %s", (keys, next) => {
    expect(nextKeyName(keys)).toBe(next);
  });

  it("adds a section with the next free key, refusing empty and hidden names", () => {
    const listed = [{ name: "MyMod", settings: { NewKey: [""] } }];
    expect(addSectionWrite("  serversettings ", listed, GUS_HIDDEN)).toBeNull();
    expect(addSectionWrite("   ", listed, GUS_HIDDEN)).toBeNull();
    expect(addSectionWrite(" /Script/A.B ", listed, GUS_HIDDEN)).toEqual({ section: "/Script/A.B", write: { key: "NewKey", values: [""] } });
    // Adding an existing section again adds a key to it, under the section's own spelling.
    expect(addSectionWrite("mymod", listed, GUS_HIDDEN)).toEqual({ section: "MyMod", write: { key: "NewKey1", values: [""] } });
  });

  it.each([
    ["onto a free name", "b", [{ key: "b", values: ["1", "2"] }, { key: "a", values: [] }]],
    ["onto an existing key, the existing values first", " c ", [{ key: "c", values: ["9", "1", "2"] }, { key: "a", values: [] }]],
    ["to the same name", "a", []],
    ["to an empty name", "  ", []],
  ])("renames a key %s", (_, name, writes) => {
    expect(renameKeyWrites({ a: ["1", "2"], c: ["9"] }, "a", name)).toEqual(writes);
  });

  it("edits the first value and keeps the others", () => {
    expect(withFirstValue(["a", "b", "c"], "x")).toEqual(["x", "b", "c"]);
    expect(withFirstValue([], "x")).toEqual(["x"]);
    expect(moreValuesText(["a", "b", "c"])).toBe("2 more values kept: b, c");
    expect(moreValuesText(["a", "b"])).toBe("1 more value kept: b");
    expect(moreValuesText(["a"])).toBe("");
  });
});

describe("pasted sections", () => {
  it.each([
    ["a repeated key keeps every value in order", "[A]\nx=1\nx=2", [{ name: "A", keys: [{ key: "x", values: ["1", "2"] }] }]],
    ["lines before the header, comments and keyless lines are skipped", "y=0\n[ A ]\n; c\n# c\n=5\nnoequals\n k = v = w ", [{ name: "A", keys: [{ key: "k", values: ["v = w"] }] }]],
    ["several sections, a header given again continues its section", "[A]\nx=1\n\n[B]\nz=\n[a]\nx=3", [
      { name: "A", keys: [{ key: "x", values: ["1", "3"] }] },
      { name: "B", keys: [{ key: "z", values: [""] }] },
    ]],
    ["keys differing in letter case stay apart", "[A]\r\nKey=1\r\nkey=2", [{ name: "A", keys: [{ key: "Key", values: ["1"] }, { key: "key", values: ["2"] }] }]],
  ])("%s", (_, text, sections) => {
    expect(parsePastedSections(text)).toEqual({ hasHeader: true, sections });
  });

  it("notices a text without any header", () => {
    expect(parsePastedSections("y=3")).toEqual({ hasHeader: false, sections: [] });
  });
});

describe("copied sections", () => {
  it("write every value of a repeated key, sections apart by an empty line", () => {
    expect(copyLines([
      { name: "A", settings: { x: ["1", "2"], y: [""] } },
      { name: "B", settings: {} },
    ])).toEqual(["[A]", "x=1", "x=2", "y=", "", "[B]"]);
  });
});

describe("custom INI labels", () => {
  it.each([
    [sectionAddress("Game", "/Script/My Mod.C"), "custom-ini-section|Game|%2FScript%2FMy%20Mod.C"],
    [keyAddress("GameUserSettings", "A|B", "k=1"), "custom-ini|GameUserSettings|A%7CB|k%3D1"],
    [deleteSectionText("Game", "X"), 'This removes the entire section "X" from Game.ini. This action cannot be undone.'],
    [deleteSectionText("GameUserSettings", "X"), 'This removes the entire section "X" from GameUserSettings.ini. This action cannot be undone.'],
    [keyLocation("Game", "S"), "Game.ini → [S]"],
    [keyLocation("GameUserSettings", "S"), "GameUserSettings.ini → [S]"],
  ])("%s", (text, expected) => {
    expect(text).toBe(expected);
  });
});
