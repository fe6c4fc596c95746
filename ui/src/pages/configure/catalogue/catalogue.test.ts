import { describe, expect, it } from "vitest";
import {
  buildSettingsMap,
  CATEGORY_FILES,
  CATEGORY_SETTINGS,
  getIniSettings,
  getSettingDefinition,
  iniCatalogueLookup,
  INI_SETTINGS_MAP,
  isCommandLineSetting,
  isIniSetting,
  isMapSetting,
  parseSettingRecord,
  type RawSettingRecord,
} from ".";

const all = [...INI_SETTINGS_MAP.values()];

describe("settings catalogue", () => {
  it("holds each category's records in the page's order", () => {
    const counts = Object.fromEntries(Object.entries(CATEGORY_SETTINGS).map(([c, d]) => [c, d.length]));
    expect(counts).toEqual({
      GENERAL_SETTINGS: 83,
      RULES_SETTINGS: 78,
      PLAYER_SETTINGS: 45,
      DINO_SETTINGS: 131,
      ENVIRONMENT_SETTINGS: 36,
      STRUCTURES_SETTINGS: 51,
      CLUSTER_SETTINGS: 17,
      MOD_SETTINGS: 2,
      OVERRIDE_SETTINGS: 21,
    });
    expect(INI_SETTINGS_MAP.size).toBe(464);
    expect([...INI_SETTINGS_MAP.keys()].slice(0, 2)).toEqual(["sessionName", "multiHomeEnabled"]);
  });

  it("splits into INI sections, launch arguments and the map", () => {
    const places = new Map<string, number>();
    for (const d of all) {
      const place = isIniSetting(d) ? `${d.fileType} ${d.section}` : d.storageType;
      places.set(place, (places.get(place) ?? 0) + 1);
    }
    expect(Object.fromEntries(places)).toEqual({
      "GameUserSettings ServerSettings": 182,
      "Game /Script/ShooterGame.ShooterGameMode": 203,
      "GameUserSettings Ragnarok": 5,
      "GameUserSettings MessageOfTheDay": 2,
      "GameUserSettings SessionSettings": 1,
      "GameUserSettings /MultiHome": 1,
      commandline: 69,
      map: 1,
    });
    expect(getIniSettings().size).toBe(394);
  });

  it("names every INI key and every argument once", () => {
    const iniKeys = all.filter(isIniSetting).map((d) => `${d.fileType}|${d.section}|${d.key}`);
    expect(new Set(iniKeys).size).toBe(iniKeys.length);
    const args = all.filter(isCommandLineSetting).map((d) => d.argumentName.toLowerCase());
    expect(new Set(args).size).toBe(args.length);
    expect(all.filter((d) => d.description.trim() === "")).toEqual([]);
  });

  it.each([
    ["tamedKillXPMultiplier", { key: "TamedKillXPMultiplier", fileType: "Game", defaultValue: 2.648 }],
    ["dinoHarvestingDamageMultiplier", { key: "DinoHarvestingDamageMultiplier", defaultValue: 3.2 }],
    ["rconPort", { key: "RCONPort", section: "ServerSettings", defaultValue: 27020, kind: "number" }],
    ["overrideMaxExperiencePointsPlayer", { key: "OverrideMaxExperiencePointsPlayer", defaultValue: 8771289089 }],
    ["bUseDinoLevelUpAnimationsGame", { key: "bUseDinoLevelUpAnimations", defaultValue: true, kind: "flag" }],
    ["bAllowSpeedLeveling", { key: "bAllowSpeedLeveling", defaultValue: false }],
    ["noTributeDownloads", { key: "noTributeDownloads" }],
    ["LimitBunkersPerTribe", { key: "LimitBunkersPerTribe", defaultValue: true }],
    ["sessionName", { section: "SessionSettings", key: "SessionName", defaultValue: "New ARK Server" }],
    ["multiHomeEnabled", { section: "/MultiHome", key: "MultiHome", defaultValue: false }],
    ["perLevelStatsMultiplierDinoWildSpeed", { key: "PerLevelStatsMultiplier_DinoWild[9]", defaultValue: 1 }],
    ["perLevelStatsMultiplierPlayerCraftingSpeed", { key: "PerLevelStatsMultiplier_Player[11]" }],
    ["itemStatClampWeight", { key: "ItemStatClamps[6]", defaultValue: 0 }],
    ["dinoClassCustomisation", { key: "PreventDinoTameClassNames", kind: "list" }],
    ["engramOverrides", { key: "OverrideNamedEngramEntries", kind: "list", defaultValue: "" }],
    ["port", { argumentName: "Port", argumentType: "question", hasValue: true, defaultValue: 7777 }],
    ["multiHomeIp", { argumentName: "MULTIHOME", hasValue: true, defaultValue: "" }],
    ["secureSendArkPayload", { argumentName: "SecureSendArKPayload", hasValue: false, defaultValue: false }],
    ["culture", { argumentName: "culture", defaultValue: "en", kind: "text" }],
    ["mapSelection", { storageType: "map", defaultValue: "TheIsland_WP" }],
  ] as const)("record %s", (id, expected) => {
    expect(getSettingDefinition(id)).toMatchObject(expected);
  });

  it("leaves the three list-valued creature keys without a default", () => {
    const none = all.filter((d) => d.defaultValue === undefined).map((d) => d.id);
    expect(none).toEqual(["dinoClassCustomisation", "dinoSpawnWeightMultipliers", "npcReplacements"]);
  });

  it("keeps the quoted help texts word for word", () => {
    expect(getSettingDefinition("autoSavePeriodMinutes")?.description).toBe("Set interval for automatic saves. Setting this to 0 will cause constant saving.");
    expect(getSettingDefinition("maxCosmoWeaponAmmo")?.description).toBe(
      "This will make the maximum ammo amount for the Cosmo's webslinger to a set number instead of it scaling with the Cosmo's level. The default of -1 will enable scaling with level.",
    );
    expect(getSettingDefinition("valgueroMemorialEntries")?.description).toBe(
      "Customize the list of names displayed on the Valguero Memorial, honouring those who have ascended. Enter names separated by semicolons (e.g., Name1;Name2;Name3).",
    );
    expect(getSettingDefinition("multiHomeIp")?.description).toBe("IP to bind when multihoming is enabled (e.g., 192.168.1.199). Uses -MULTIHOME=IP (0.0.0.0 to bind all).");
  });

  it("classifies records by their storage", () => {
    expect(isIniSetting({ storageType: "virtual", fileType: "Game" })).toBe(false);
    expect(isIniSetting({})).toBe(true);
    expect(isIniSetting({ storageType: "map", fileType: "Game" })).toBe(true);
    expect(isMapSetting(getSettingDefinition("mapSelection")!)).toBe(true);
    expect(isCommandLineSetting(getSettingDefinition("port")!)).toBe(true);
    expect(isIniSetting(getSettingDefinition("port")!)).toBe(false);
  });

  it("refuses a malformed record by name", () => {
    const good: RawSettingRecord = { id: "x", storage: "ini", kind: "number", fileType: "Game", section: "S", key: "X", defaultValue: 1, description: "A value." };
    expect(() => parseSettingRecord(good, "T[0]")).not.toThrow();
    const bad: Array<[Partial<RawSettingRecord>, string]> = [
      [{ defaultValue: "1" }, "default of the wrong type"],
      [{ description: "" }, "no description"],
      [{ fileType: "Other" }, "unknown file type"],
      [{ storage: "virtual" }, "unknown storage"],
      [{ defaultValue: undefined }, "no default"],
    ];
    for (const [change, why] of bad) expect(() => parseSettingRecord({ ...good, ...change }, "T[0]")).toThrow(`Setting record T[0] (x): ${why}`);
    expect(() => buildSettingsMap({ A: [good], B: [good] })).toThrow("Setting id x appears twice (again in B)");
    expect(Object.keys(CATEGORY_FILES)).toHaveLength(9);
  });

  it("gives the INI working copy the kind and default of known keys", () => {
    const lookup = iniCatalogueLookup();
    expect(lookup("GameUserSettings", "serversettings", "RCONPort")).toEqual({ kind: "number", default: 27020 });
    expect(lookup("GameUserSettings", "ServerSettings", "ServerCrosshair")).toEqual({ kind: "flag", default: true });
    expect(lookup("Game", "/Script/ShooterGame.ShooterGameMode", "PreventDinoTameClassNames")).toBeUndefined();
    expect(lookup("Game", "ServerSettings", "RCONPort")).toBeUndefined();
  });
});
