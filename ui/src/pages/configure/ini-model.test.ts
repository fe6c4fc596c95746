import { describe, expect, it } from "vitest";
import { editsFromText, iniLiveText, parseIniText } from "./config-files";
import {
  applyMultipleEdit,
  applySectionDelete,
  applySingleEdit,
  classifySaveError,
  emptyState,
  getSetting,
  hasUnsaved,
  pendingChangesOf,
  replayEdits,
  sameValue,
  savePlan,
  serverFlags,
  type CatalogueLookup,
  type IniContent,
  type IniEditState,
} from "./ini-model";
import { FALLBACK_GROUP, pendingCountText, pendingGroups, saveNotice } from "./pending-changes";

const MODE = "/Script/ShooterGame.ShooterGameMode";

function loaded(): IniEditState {
  const content: IniContent = {
    game_user_settings: {
      content: "",
      sections: [
        { name: "ServerSettings", settings: { RCONEnabled: ["True"], ServerAdminPassword: ["pw"], DifficultyOffset: ["1.000000"], SessionName: ["My Server"] } },
        { name: "/Script/MyMod.Custom", settings: { Entry: ["a", "b", "c"] } },
      ],
    },
    game_ini: { content: "", sections: [{ name: MODE, settings: { ConfigOverrideItemMaxQuantity: ["x=1", "x=2"] } }] },
  };
  return emptyState(content);
}

const catalogue: CatalogueLookup = (file, section, key) => {
  if (file === "Game" && section === MODE && key === "MaxTribeLogs") return { kind: "number", default: 400 };
  if (file === "GameUserSettings" && section === "ServerSettings" && key === "AllowFlyerCarryPvE") return { kind: "flag", default: false };
  if (file === "GameUserSettings" && section === "ServerSettings" && key === "Motd") return { kind: "text", default: "Hello" };
  return undefined;
};

describe("single-value edits", () => {
  it.each([
    // 3b: a key the file lacks, compared with the catalogue default
    ["Game", MODE, "MaxTribeLogs", "400", false],
    ["Game", MODE, "MaxTribeLogs", "400.0", false],
    ["Game", MODE, "MaxTribeLogs", "401", true],
    ["GameUserSettings", "ServerSettings", "AllowFlyerCarryPvE", "False", false],
    ["GameUserSettings", "ServerSettings", "AllowFlyerCarryPvE", "True", true],
    ["GameUserSettings", "ServerSettings", "Motd", " Hello ", false],
    // 3b without a catalogue entry: always a change
    ["GameUserSettings", "ServerSettings", "Unknown", "1", true],
    // 3c: the loaded value, flags by meaning, numbers by value, texts trimmed
    ["GameUserSettings", "ServerSettings", "RCONEnabled", "true", false],
    ["GameUserSettings", "ServerSettings", "RCONEnabled", "1", false],
    ["GameUserSettings", "ServerSettings", "RCONEnabled", "False", true],
    ["GameUserSettings", "ServerSettings", "DifficultyOffset", "1", false],
    ["GameUserSettings", "ServerSettings", "DifficultyOffset", "1.5", true],
    ["GameUserSettings", "serversettings", "sessionname", "My Server ", false],
    ["GameUserSettings", "ServerSettings", "SessionName", "my server", true],
  ] as const)("%s [%s] %s=%j records a change: %s", (file, section, key, value, recorded) => {
    const s = applySingleEdit(loaded(), file, section, key, value, catalogue);
    expect(hasUnsaved(s)).toBe(recorded);
  });

  it("a value typed back leaves nothing pending, and keeps the key's letter case", () => {
    let s = applySingleEdit(loaded(), "GameUserSettings", "ServerSettings", "sessionname", "Other");
    expect(hasUnsaved(s)).toBe(true);
    s = applySingleEdit(s, "GameUserSettings", "ServerSettings", "SESSIONNAME", "My Server");
    expect(hasUnsaved(s)).toBe(false);
    expect(Object.keys(s.content.game_user_settings!.sections[0].settings)).toContain("SessionName");
  });

  it("a default set on an absent key removes it again, with a section it leaves empty", () => {
    let s = applySingleEdit(loaded(), "Game", "/Script/Other", "MaxTribeLogs", "5", catalogue);
    expect(getSetting(s.content, "Game", "/Script/Other", "MaxTribeLogs")).toBe("5");
    s = applySingleEdit(s, "Game", MODE, "MaxTribeLogs", "400", catalogue);
    expect(getSetting(s.content, "Game", MODE, "MaxTribeLogs", "default")).toBe("default");
    expect(s.content.game_ini!.sections.map((x) => x.name)).toEqual([MODE, "/Script/Other"]);
  });

  it("creates a missing file in memory", () => {
    const s = applySingleEdit(emptyState(), "Game", MODE, "MaxTribeLogs", "5");
    expect(s.content.game_ini).toEqual({ content: `[${MODE}]\nMaxTribeLogs=5\n`, sections: [{ name: MODE, settings: { MaxTribeLogs: ["5"] } }] });
  });

  it.each([
    ["True", "TRUE", true],
    ["true", "0", false],
    ["1.000000", "1", true],
    ["abc", " abc", true],
    ["1", "true", false],
  ])("sameValue(%j, %j) is %s", (a, b, same) => expect(sameValue(a, b)).toBe(same));
});

describe("repeated-key edits", () => {
  const CUSTOM = "/Script/MyMod.Custom";
  it.each([
    [["a", "b", "c"], []],
    [["a", "B", "c"], ["_0", "_1", "_2"]],
    [["b", "a", "c"], ["_0", "_1", "_2"]],
    [[], ["_CLEAR_ALL"]],
  ])("values %j record %j", (values, suffixes) => {
    const s = applyMultipleEdit(loaded(), "GameUserSettings", CUSTOM, "Entry", values);
    expect(s.pending.map(([k]) => k)).toEqual(suffixes.map((x) => `GameUserSettings.${CUSTOM}.Entry${x}`));
  });

  it("replaces a single-value edit of the same key and removes the key on an empty list", () => {
    let s = applySingleEdit(loaded(), "GameUserSettings", "ServerSettings", "SessionName", "X");
    s = applyMultipleEdit(s, "GameUserSettings", "ServerSettings", "SessionName", []);
    expect(s.pending).toHaveLength(1);
    expect(s.pending[0][1]).toMatchObject({ isMultiple: true, index: -1 });
    expect(s.content.game_user_settings!.sections[0].settings.SessionName).toBeUndefined();
  });

  it("the save sends one call per section with the values at their indexes", () => {
    let s = applyMultipleEdit(loaded(), "GameUserSettings", CUSTOM, "Entry", ["a", "z"]);
    s = applyMultipleEdit(s, "GameUserSettings", CUSTOM, "Other", []);
    s = applySingleEdit(s, "GameUserSettings", "ServerSettings", "SessionName", "New");
    expect(savePlan(s)).toEqual({
      deletions: [],
      singles: [["GameUserSettings", "ServerSettings", "SessionName", "New"]],
      groups: [{ fileType: "GameUserSettings", section: CUSTOM, updates: [{ key: "Entry", values: ["a", "z"] }, { key: "Other", values: [] }] }],
    });
  });
});

describe("section deletion", () => {
  it("drops the section's edits, sends its whole name, and a repeated-key write revives it", () => {
    let s = applyMultipleEdit(loaded(), "Game", "/Script/MyMod.Custom", "K", ["1"]);
    s = applySectionDelete(s, "Game", "/Script/MyMod.Custom");
    expect(s.pending).toEqual([]);
    expect(savePlan(s).deletions).toEqual([{ fileType: "Game", section: "/Script/MyMod.Custom" }]);
    expect(pendingChangesOf(s)[0]).toMatchObject({ id: "ini-section-Game./Script/MyMod.Custom", action: "removed", label: "Delete Section", after: "(section removed)" });
    s = applyMultipleEdit(s, "Game", "/Script/MyMod.Custom", "K", ["2"]);
    expect(s.deleted).toEqual([]);
  });

  it("a reload after a deletion leaves nothing to save", () => {
    const s = applySectionDelete(loaded(), "Game", MODE);
    expect(hasUnsaved(emptyState(loaded().content))).toBe(false);
    expect(hasUnsaved(s)).toBe(true);
  });
});

describe("review records", () => {
  it("words added, updated and removed keys with Before and After", () => {
    let s = applySingleEdit(loaded(), "GameUserSettings", "ServerSettings", "SessionName", "New");
    s = applySingleEdit(s, "GameUserSettings", "ServerSettings", "Fresh", "1");
    s = applyMultipleEdit(s, "Game", MODE, "ConfigOverrideItemMaxQuantity", []);
    expect(pendingChangesOf(s)).toEqual([
      { id: "ini-setting-GameUserSettings.ServerSettings.SessionName", action: "updated", label: "SessionName", context: "[ServerSettings]", badges: ["GUS"], before: "SessionName=My Server", after: "SessionName=New" },
      { id: "ini-setting-GameUserSettings.ServerSettings.Fresh", action: "added", label: "Fresh", context: "[ServerSettings]", badges: ["GUS"], before: "", after: "Fresh=1" },
      {
        id: `ini-multi-Game.${MODE}.ConfigOverrideItemMaxQuantity`,
        action: "removed",
        label: "ConfigOverrideItemMaxQuantity",
        context: `[${MODE}]`,
        badges: ["Game"],
        before: "ConfigOverrideItemMaxQuantity=x=1\nConfigOverrideItemMaxQuantity=x=2",
        after: "(setting removed)",
      },
    ]);
  });

  it("edits are recorded again on a reloaded copy", () => {
    let s = applySingleEdit(loaded(), "GameUserSettings", "ServerSettings", "SessionName", "New");
    s = applyMultipleEdit(s, "GameUserSettings", "/Script/MyMod.Custom", "Entry", ["a"]);
    s = applySectionDelete(s, "Game", MODE);
    const again = replayEdits(s, loaded());
    expect(again.pending).toEqual(s.pending);
    expect(again.deleted).toEqual(s.deleted);
  });
});

describe("status flags", () => {
  it.each([
    [[{ name: "serversettings", settings: { serverpve: ["TRUE"], RCONEnabled: ["True"], ServerAdminPassword: ["x"] } }], true, false],
    [[{ name: "ServerSettings", settings: { ServerPVE: ["False"], RCONEnabled: ["False"], ServerAdminPassword: ["x"] } }], false, true],
    [[{ name: "ServerSettings", settings: { RCONEnabled: ["True"], ServerAdminPassword: ["  "] } }], false, true],
    [[], false, false],
  ])("%j gives PvE %s, warning %s", (sections, pve, rconWarning) => {
    expect(serverFlags({ game_user_settings: { content: "", sections }, game_ini: null })).toEqual({ pve, rconWarning });
  });
});

describe("save errors", () => {
  it.each([
    ["Failed to write Game.ini file: Permission denied", "permission"],
    ["Failed to read Game.ini file: No such file or directory", "missing"],
    ["Invalid INI setting: the value contains a line break", "other"],
    ["Failed to write Game.ini file: disk full", "other"],
  ])("%j is %s", (text, kind) => expect(classifySaveError(text)).toBe(kind));
});

describe("viewer texts", () => {
  const TEXT = "; comment\r\n# other\r\nLoose=1\r\n[ServerSettings]\r\n  RCONEnabled = True \r\nnot a pair\r\n[Custom]\r\nEntry=a\r\nEntry=b=c\r\n[ServerSettings]\r\nX=\r\n";
  it("parses CRLF text with comments, keys before a header, repeated keys and reopened sections", () => {
    expect(parseIniText(TEXT).map((s) => [s.name, Object.fromEntries(s.settings)])).toEqual([
      ["", { Loose: ["1"] }],
      ["ServerSettings", { RCONEnabled: ["True"], X: [""] }],
      ["Custom", { Entry: ["a", "b=c"] }],
    ]);
  });

  it("the live text round-trips to no edits, and a removed section empties its keys", () => {
    const gus = loaded().content.game_user_settings;
    const text = iniLiveText(gus);
    expect(text).toBe("[ServerSettings]\nRCONEnabled=True\nServerAdminPassword=pw\nDifficultyOffset=1.000000\nSessionName=My Server\n\n[/Script/MyMod.Custom]\nEntry=a\nEntry=b\nEntry=c");
    let s = loaded();
    for (const e of editsFromText(gus, text)) s = applyMultipleEdit(s, "GameUserSettings", e.section, e.key, e.values);
    expect(hasUnsaved(s)).toBe(false);
    const edits = editsFromText(gus, text.split("\n\n")[0]);
    expect(edits.filter((e) => e.values.length === 0)).toEqual([{ section: "/Script/MyMod.Custom", key: "Entry", values: [] }]);
    expect(iniLiveText(null)).toBe("");
  });
});

describe("pending groups and the save report", () => {
  const change = { id: "c", action: "updated" as const, label: "k" };
  it.each([
    [[{ id: "ini", title: "INI Files", changes: [change] }, { id: "command-line", title: "Command Line", changes: [] }], true, ["ini"]],
    [[{ id: "ini", title: "INI Files", changes: [] }], true, ["fallback"]],
    [[{ id: "ini", title: "INI Files", changes: [] }], false, []],
  ])("%j (unsaved %s) shows %j", (groups, unsaved, ids) => expect(pendingGroups(groups, unsaved).map((g) => g.id)).toEqual(ids));

  it("the fallback names unsaved changes without details", () => {
    expect(FALLBACK_GROUP.changes[0].label).toBe("Unsaved changes detected");
    expect([pendingCountText(0), pendingCountText(1), pendingCountText(3)]).toEqual(["", " (1 pending change)", " (3 pending changes)"]);
  });

  it.each([
    [{ saved: ["INI"], failed: [], runCmdError: null }, "success", "Configuration saved successfully", undefined],
    [{ saved: ["INI"], failed: [], runCmdError: "Invalid run.cmd arguments: x" }, "success", "Configuration saved successfully", "Run.cmd update failed: Invalid run.cmd arguments: x"],
    [{ saved: ["INI", "Command Line"], failed: [], runCmdError: "bad" }, "success", "Configuration saved successfully", "Saved: INI, Command Line (run.cmd update failed: bad)"],
    [{ saved: [], failed: ["INI"], runCmdError: null }, "error", "Failed to save configuration", "All save operations failed. Check console for details."],
    [{ saved: ["INI"], failed: ["Whitelist"], runCmdError: null }, "warning", "Partial save completed", "Saved: INI. Failed: Whitelist"],
  ])("%j reports %s %j", (outcome, kind, title, description) => expect(saveNotice(outcome)).toEqual({ kind, title, description }));
});
