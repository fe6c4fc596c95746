import { describe, expect, it } from "vitest";
import { updateArgument, updateMapArgument, loadedState, type CmdState, type CommandLineArgument } from "../commandline/cmdline-model";
import { getBooleanSetting, getSetting, valuesIgnoringCase, type IniContent, type IniFileType } from "../ini-model";
import { bindDefinition, bindSetting, parseWholeNumber, type CommandLineStore, type IniStore } from "./setting-binding";

const GUS = "ServerSettings";
const GAME = "/Script/ShooterGame.ShooterGameMode";

// Real readers over a file's content; writes are kept in order.
function iniStore(gus: Record<string, string>, game: Record<string, string> = {}) {
  const content: IniContent = {
    game_user_settings: { content: "", sections: [{ name: GUS, settings: Object.fromEntries(Object.entries(gus).map(([k, v]) => [k, [v]])) }] },
    game_ini: { content: "", sections: [{ name: GAME, settings: Object.fromEntries(Object.entries(game).map(([k, v]) => [k, [v]])) }] },
  };
  const writes: Array<[IniFileType, string, string, string]> = [];
  const store: IniStore = {
    getSetting: (f, s, k, fb) => getSetting(content, f, s, k, fb),
    getBooleanSetting: (f, s, k, fb) => getBooleanSetting(content, f, s, k, fb),
    settingExists: (f, s, k) => valuesIgnoringCase(content, f, s, k).length > 0,
    updateSetting: (f, s, k, v) => void writes.push([f, s, k, v]),
  };
  return { store, writes };
}

const arg = (name: string, enabled: boolean, value: string | null, has_value = value !== null): CommandLineArgument => ({ name, enabled, value, arg_type: "dash", has_value, description: "", needs_quotes: false, default_value: null, default_enabled: false });

// The real working copy of the launch options behind the binding's command-line store.
function cmdStore(args: CommandLineArgument[], map: string | null = null) {
  let state: CmdState = loadedState({ map_argument: map, arguments: args, custom_arguments: { question_mark_commands: [], dash_commands: [] } });
  const store = (): CommandLineStore => ({
    config: state.config,
    getArgument: (n) => state.config?.arguments.find((a) => a.name === n),
    updateArgument: (n, on, v) => void (state = updateArgument(state, n, on, v)),
    updateMapArgument: (m) => void (state = updateMapArgument(state, m)),
  });
  return { store, state: () => state };
}

const noCmd = cmdStore([]).store();
const noIni = iniStore({}).store;

describe("setting binding over the INI working copy", () => {
  it.each([
    ["absent, default True", "serverCrosshair", {}, { booleanValue: true, value: "true", exists: false }],
    ["absent, default False", "serverPVE", {}, { booleanValue: false, value: "", exists: false }],
    ["present True", "serverPVE", { ServerPVE: "True" }, { booleanValue: true, exists: true }],
    ["present TRUE", "serverPVE", { ServerPVE: "TRUE" }, { booleanValue: true }],
    ["1 is not the word true", "serverPVE", { ServerPVE: "1" }, { booleanValue: false }],
    ["absent number", "rconPort", {}, { numberValue: 27020, value: "27020" }],
    ["unparsable number", "rconPort", { RCONPort: "abc" }, { numberValue: 27020, value: "abc" }],
    ["leading number", "autoSavePeriodMinutes", { AutoSavePeriodMinutes: "7.5min" }, { numberValue: 7.5 }],
    ["absent zero default", "enableAfkKickPlayerCountPercent", {}, { value: "", numberValue: 0 }],
  ] as const)("%s", (_, id, gus, expected) => {
    expect(bindSetting(id, iniStore(gus).store, noCmd)).toMatchObject(expected);
  });

  it("writes flags as words and numbers as their shortest text", () => {
    const { store, writes } = iniStore({});
    const crosshair = bindSetting("serverCrosshair", store, noCmd);
    crosshair.setBooleanValue(false);
    const fall = bindSetting("maxFallSpeedMultiplier", store, noCmd);
    fall.setNumberValue(1.5);
    fall.setNumberValue(2);
    bindSetting("sessionName", store, noCmd).setValue("My server");
    expect(writes).toEqual([
      ["GameUserSettings", GUS, "ServerCrosshair", "False"],
      ["Game", GAME, "MaxFallSpeedMultiplier", "1.5"],
      ["Game", GAME, "MaxFallSpeedMultiplier", "2"],
      ["GameUserSettings", "SessionSettings", "SessionName", "My server"],
    ]);
  });

  it("refuses an id the catalogue lacks and a record of no known storage", () => {
    expect(() => bindSetting("noSuchSetting", noIni, noCmd)).toThrow("Setting 'noSuchSetting' not found in mapping. Check your mapping configuration.");
    const odd = { id: "odd", kind: "text", storageType: "virtual", description: "x" } as never;
    expect(() => bindDefinition(odd, noIni, noCmd)).toThrow("Invalid setting definition for 'odd'. Must be INI, map, or command line setting.");
  });
});

describe("setting binding over the launch options", () => {
  it("turns MULTIHOME off for the all-addresses text and for nothing", () => {
    const cmd = cmdStore([arg("MULTIHOME", false, null, true)]);
    const steps: Array<[string, boolean, string | null]> = [
      ["192.168.1.199", true, "192.168.1.199"],
      ["0.0.0.0", false, null],
      [" 10.0.0.2 ", true, "10.0.0.2"],
      ["", false, null],
    ];
    for (const [text, enabled, value] of steps) {
      bindSetting("multiHomeIp", noIni, cmd.store()).setValue(text);
      expect(cmd.store().getArgument("MULTIHOME")).toMatchObject({ enabled, value });
    }
  });

  it("reads a valued argument of False as off and as its default number", () => {
    const b = bindSetting("maxNumOfSaveBackups", noIni, cmdStore([arg("MaxNumOfSaveBackups", true, "False")]).store());
    expect(b).toMatchObject({ booleanValue: false, numberValue: 20, exists: true });
    expect(bindSetting("maxNumOfSaveBackups", noIni, cmdStore([arg("MaxNumOfSaveBackups", false, null, true)]).store())).toMatchObject({ value: "20", numberValue: 20 });
  });

  it("writes switches as enabled without a value and valued arguments with their text", () => {
    const cmd = cmdStore([arg("NoBattlEye", false, null), arg("WinLiveMaxPlayers", false, null, true)]);
    bindSetting("disableBattleEye", noIni, cmd.store()).setValue("TRUE");
    expect(cmd.store().getArgument("NoBattlEye")).toMatchObject({ enabled: true, value: null });
    expect(bindSetting("disableBattleEye", noIni, cmd.store()).booleanValue).toBe(true);
    bindSetting("disableBattleEye", noIni, cmd.store()).setNumberValue(0);
    expect(cmd.store().getArgument("NoBattlEye")?.enabled).toBe(false);
    bindSetting("winLiveMaxPlayers", noIni, cmd.store()).setNumberValue(40);
    expect(cmd.store().getArgument("WinLiveMaxPlayers")).toMatchObject({ enabled: true, value: "40" });
    bindSetting("winLiveMaxPlayers", noIni, cmd.store()).setBooleanValue(true);
    expect(cmd.store().getArgument("WinLiveMaxPlayers")?.value).toBe("True");
  });

  it("sets and clears the map through its flag", () => {
    const cmd = cmdStore([], "Ragnarok_WP");
    expect(bindSetting("mapSelection", noIni, cmd.store())).toMatchObject({ value: "Ragnarok_WP", exists: true, booleanValue: true, numberValue: 0 });
    bindSetting("mapSelection", noIni, cmd.store()).setBooleanValue(false);
    expect(cmd.state().config?.map_argument).toBe("");
    expect(bindSetting("mapSelection", noIni, cmd.store())).toMatchObject({ value: "TheIsland_WP", exists: false });
    bindSetting("mapSelection", noIni, cmd.store()).setBooleanValue(true);
    expect(cmd.state().config?.map_argument).toBe("TheIsland_WP");
  });
});

describe("number box text", () => {
  it.each([
    ["-1", -1],
    ["0.25", 0.25],
    ["1.", 1],
    [".5", 0.5],
    ["-", undefined],
    ["", undefined],
    ["1.2.3", undefined],
    ["12abc", undefined],
  ] as const)("%j reads %s", (text, n) => {
    expect(parseWholeNumber(text)).toBe(n);
  });
});
