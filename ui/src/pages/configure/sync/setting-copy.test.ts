// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { CommandLineArgument, CustomArguments } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { getSettingDefinition } from "../catalogue";
import { customSectionsOf, customSyncNotice } from "./custom-section-sync";
import { runSectionSync, sectionSyncRows, touchedIniFiles } from "./section-sync";
import { groupSectionLines, SettingCopyService, settingKindOf } from "./setting-copy";
import { splitId, syncSettingLabel } from "./setting-labels";

const SRC = { uuid: "s", name: "Source", installPath: "/srv/src" };
const DST = { uuid: "t", name: "Target", installPath: "/srv/dst" };
const GM = "/Script/ShooterGame.ShooterGameMode";

const ini = (gus: Record<string, Record<string, string[]>>, game: Record<string, Record<string, string[]>> = {}) => {
  const file = (f: Record<string, Record<string, string[]>>) => ({ content: "", sections: Object.entries(f).map(([name, settings]) => ({ name, settings })) });
  return { game_user_settings: file(gus), game_ini: file(game) };
};
const cmdline = (args: Partial<CommandLineArgument>[], custom: CustomArguments = { question_mark_commands: [], dash_commands: [] }) =>
  build.commandLine({ map_argument: "TheIsland_WP", arguments: args.map(build.commandLineArgument), custom_arguments: custom });

afterEach(cleanupPage);

describe("sync labels", () => {
  it.each([
    ["multiHomeConfig", "Multihome"],
    ["whitelist.players_exclusive_join", "Exclusive Join"],
    ["winLiveMaxPlayers", "Max Players"],
    ["someNewSettingID", "Some New Setting ID"],
    ["RCONServerPort", "RCON Server Port"],
  ])("%s is %s", (id, label) => expect(syncSettingLabel(id)).toBe(label));
  it("splits runs of capitals before a capitalised word", () => expect(splitId("maxXPForDino")).toBe("Max XP For Dino"));
});

describe("section rows", () => {
  it("keep catalogue and virtual ids and drop unknown ones", () => {
    expect(sectionSyncRows(["sessionName", "whitelist.cosmetic", "noSuchSetting", "multiHomeConfig"]).map((r) => r.settingId)).toEqual(["sessionName", "whitelist.cosmetic", "multiHomeConfig"]);
  });
  it("name the INI files a backup must cover", () => {
    expect(touchedIniFiles(sectionSyncRows(["modIDs", "whitelist.cosmetic"]))).toEqual([]);
    expect(touchedIniFiles(sectionSyncRows(["multiHomeConfig", "craftingCostOverrides"]))).toEqual(["GameUserSettings", "Game"]);
  });
});

describe("copy and paste per kind", () => {
  const copyPaste = async (_be: FakeBackend, id: string) => {
    const s = new SettingCopyService();
    const def = getSettingDefinition(id);
    const text = await s.copy(SRC, id, def);
    await s.paste(DST, id, def);
    return text;
  };

  it("multihome: the MULTIHOME argument and the MultiHome key", async () => {
    const be = new FakeBackend()
      .on("read_cmdline_config", () => cmdline([{ name: "MULTIHOME", enabled: true, value: "10.0.0.5" }]))
      .on("read_ini_files_raw", () => ini({ "/multihome": { MultiHome: ["True"] } }))
      .on("update_cmdline_argument", () => null)
      .on("update_multiple_ini_settings", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    expect(JSON.parse(await copyPaste(be, "multiHomeConfig"))).toEqual({ ipValue: "10.0.0.5", enabledValue: "True" });
    expect(be.callsOf("update_cmdline_argument")).toEqual([{ installPath: "/srv/dst", argumentName: "MULTIHOME", enabled: true, value: "10.0.0.5" }]);
    expect(be.callsOf("update_multiple_ini_settings")).toEqual([{ installPath: "/srv/dst", updates: [["GameUserSettings", "/MultiHome", "MultiHome", "True"]] }]);
    expect(be.callsOf("on_config_auto_save")).toEqual([{ installPath: "/srv/dst" }]);
  });

  it("a whitelist list replaces only its own list", async () => {
    const be = new FakeBackend()
      .on("read_whitelist_data", ({ installPath }) =>
        installPath === "/srv/src"
          ? build.whitelist({ allowed_cheaters: ["1"], players_no_check_win64: ["9"], players_exclusive_join_win64: [] })
          : build.whitelist({ allowed_cheaters: ["2"], players_no_check_win64: ["8"], players_exclusive_join_win64: ["3"] }),
      )
      .on("save_whitelist_data", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    await copyPaste(be, "whitelist.allowed_cheaters");
    expect(be.callsOf("save_whitelist_data")).toEqual([{ installPath: "/srv/dst", data: { allowed_cheaters: ["1"], players_no_check_win64: ["8"], players_exclusive_join_win64: ["3"] } }]);
  });

  it("custom arguments add what the target lacks and remove nothing", async () => {
    const be = new FakeBackend()
      .on("read_cmdline_config", ({ installPath }) =>
        installPath === "/srv/src" ? cmdline([], { question_mark_commands: ["A=1", "B=2"], dash_commands: ["X"] }) : cmdline([], { question_mark_commands: ["B=2", "Own=1"], dash_commands: [] }),
      )
      .on("add_custom_cmdline_argument", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    await copyPaste(be, "customCommandLineArguments");
    expect(be.callsOf("add_custom_cmdline_argument")).toEqual([
      { installPath: "/srv/dst", customArg: "A=1", argType: "question" },
      { installPath: "/srv/dst", customArg: "X", argType: "dash" },
    ]);
  });

  it.each([
    // argument state at the source, copied text, enabled and value written
    [{ name: "NoBattlEye", enabled: true, value: null }, "true", true, null],
    [{ name: "NoBattlEye", enabled: false, value: null }, "false", false, null],
  ])("a flag argument %#", async (arg, text, enabled, value) => {
    const be = new FakeBackend().on("read_cmdline_config", () => cmdline([arg])).on("update_cmdline_argument", () => null).on("on_config_auto_save", () => null).install();
    expect(await copyPaste(be, "disableBattleEye")).toBe(text);
    expect(be.callsOf("update_cmdline_argument")[0]).toMatchObject({ enabled, value });
  });

  it("mods send the list, disabled when empty", async () => {
    const be = new FakeBackend().on("read_cmdline_config", () => cmdline([{ name: "mods", enabled: false, value: null }])).on("update_cmdline_argument", () => null).on("on_config_auto_save", () => null).install();
    expect(await copyPaste(be, "modIDs")).toBe("");
    expect(be.callsOf("update_cmdline_argument")).toEqual([{ installPath: "/srv/dst", argumentName: "mods", enabled: false, value: "" }]);
  });

  it("an INI setting joins its values and writes one update; the map goes as the map argument", async () => {
    const be = new FakeBackend()
      .on("read_ini_files_raw", () => ini({ serversettings: { ServerPassword: ["pw"] } }))
      .on("read_cmdline_config", () => cmdline([]))
      .on("update_multiple_ini_settings", () => null)
      .on("update_map_argument", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    const def = getSettingDefinition("serverPassword")!;
    expect(def.storageType).toBe("ini");
    expect(await copyPaste(be, "serverPassword")).toBe("pw");
    expect(await copyPaste(be, "mapSelection")).toBe("TheIsland_WP");
    expect(be.callsOf("update_map_argument")).toEqual([{ installPath: "/srv/dst", mapName: "TheIsland_WP" }]);
  });

  it("entry lists, map spawners and dino classes go as whole repeated keys", async () => {
    const be = new FakeBackend()
      .on("read_ini_files_raw", () =>
        ini({}, { [GM]: { ExcludeItemIndices: ["1", "2"], ConfigAddNPCSpawnEntriesContainer: ["a"], ConfigOverrideNPCSpawnEntriesContainer: ["o"], PreventDinoTameClassNames: ['"Rex"'] } }),
      )
      .on("update_ini_with_duplicate_keys", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    await copyPaste(be, "excludeCrateItemIds");
    await copyPaste(be, "mapSpawnerOverrides");
    await copyPaste(be, "dinoClassCustomisation");
    const calls = be.callsOf("update_ini_with_duplicate_keys");
    expect(calls[0]).toEqual({ installPath: "/srv/dst", fileType: "Game", section: GM, updates: [{ key: "ExcludeItemIndices", values: ["1", "2"] }] });
    expect(calls.slice(1, 4).map((c) => c.updates[0].key)).toEqual(["ConfigAddNPCSpawnEntriesContainer", "ConfigSubtractNPCSpawnEntriesContainer", "ConfigOverrideNPCSpawnEntriesContainer"]);
    expect(calls[4].updates).toHaveLength(8);
    expect(calls[4].updates[0]).toEqual({ key: "PreventDinoTameClassNames", values: ['"Rex"'] });
  });

  it("a custom section pastes every value of a repeated key in one update", async () => {
    const be = new FakeBackend()
      .on("read_ini_files_raw", () => ini({ MyMod: { Spawn: ["a", "b"], Level: ["3"] } }))
      .on("update_ini_with_duplicate_keys", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    expect(await copyPaste(be, "custom-ini-section|GameUserSettings|MyMod")).toBe("[MyMod]\nSpawn=a\nSpawn=b\nLevel=3");
    expect(be.callsOf("update_ini_with_duplicate_keys")).toEqual([
      { installPath: "/srv/dst", fileType: "GameUserSettings", section: "MyMod", updates: [{ key: "Spawn", values: ["a", "b"] }, { key: "Level", values: ["3"] }] },
    ]);
  });

  it("fails unknown settings and pastes without a copy", async () => {
    const s = new SettingCopyService();
    await expect(s.copy(SRC, "nothing", undefined)).rejects.toThrow('No handler found for setting "nothing" with storageType "undefined"');
    await expect(s.paste(DST, "sessionName", getSettingDefinition("sessionName"))).rejects.toThrow('No copied value for "sessionName"');
    expect(settingKindOf("x", { id: "x", storageType: "virtual", defaultValue: "" })).toBeNull();
  });
});

describe("section run", () => {
  it("backs up each touched file before the first write, records failures per setting and goes on", async () => {
    const be = new FakeBackend()
      .on("read_ini_files_raw", () => ini({ SessionSettings: { SessionName: ["Src"] } }))
      .on("backup_ini_file", ({ installPath }) => {
        if (installPath === "/srv/ro") throw new Error("Failed to create backup: Permission denied");
        return `${String(installPath)}/GameUserSettings.ini.backup.20260101_000000`;
      })
      .on("update_multiple_ini_settings", () => null)
      .on("on_config_auto_save", () => null)
      .install();
    const ro = { uuid: "r", name: "RO", installPath: "/srv/ro" };
    const results = await runSectionSync({ copier: new SettingCopyService(), source: SRC, targets: [DST, ro], settings: sectionSyncRows(["sessionName"]), backup: true, onProgress: () => undefined });
    expect(be.callsOf("backup_ini_file")).toEqual([
      { installPath: "/srv/dst", fileType: "GameUserSettings" },
      { installPath: "/srv/ro", fileType: "GameUserSettings" },
    ]);
    expect(results.map((r) => [r.successCount, r.failureCount])).toEqual([
      [1, 0],
      [0, 1],
    ]);
    expect(results[1].settingResults[0].error).toContain("Permission denied");
    expect(be.callsOf("update_multiple_ini_settings")).toHaveLength(1);
  });
});

describe("custom sections", () => {
  it("group pasted lines by key, skipping comments and headers", () => {
    expect(groupSectionLines("[Mod]\n; note\nx=1\ny=2\n\nx=3\n#c\nz=a=b")).toEqual([
      { key: "x", values: ["1", "3"] },
      { key: "y", values: ["2"] },
      { key: "z", values: ["a=b"] },
    ]);
  });
  it("offer the file's sections less the excluded ones, names compared without case", () => {
    const content = ini({ ServerSettings: { A: ["1"] }, MyPlugin: { K: ["1", "2"] } });
    expect(customSectionsOf(content, "GameUserSettings", ["serversettings"])).toEqual([{ name: "MyPlugin", keys: [{ key: "K", values: ["1", "2"] }] }]);
  });
});

describe("custom section notice", () => {
  const r = (s: number, f: number) => ({ profileUuid: "u", profileName: "n", successCount: s, failureCount: f, settingResults: [] });
  it.each([
    [[r(2, 0)], "success", "Sections synced successfully", "Synced 2 sections to 1 profile"],
    [[r(1, 0), r(0, 1)], "warning", "Sync partially complete", "1 succeeded, 1 failed"],
    [[r(0, 2), r(0, 1)], "error", "Sync failed", "All 3 operations failed"],
  ])("%#", (results, kind, title, description) => {
    expect(customSyncNotice(results)).toEqual({ kind, title, description });
  });
});
