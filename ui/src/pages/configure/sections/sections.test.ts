import { describe, expect, it } from "vitest";
import {
  ALL_SECTION_LABELS,
  ALL_SECTION_SETTINGS,
  allShownSettingIds,
  BASIC_DINO_SETTINGS,
  DINO_BEHAVIOR_SETTINGS,
  DINO_DECAY_SETTINGS,
  DINO_SPAWN_CONTROL_SETTINGS,
  GENERAL_SECTION_SETTINGS,
  getSectionLabel,
  getSectionSettingIds,
  mergeRegistries,
  parseTabSpec,
  RULES_MISC_SETTINGS,
  SECTION_SETTINGS,
  TAB_SPECS,
  TAMING_LIMITS_SETTINGS,
} from ".";
import { INI_SETTINGS_MAP } from "../catalogue";

const NINE_STATS = ["Health", "Stamina", "Oxygen", "Food", "Temperature", "Weight", "Damage", "Speed", "Crafting"];

describe("section registries", () => {
  it.each([
    ["cooldown-interval", "cooldown-intervals", "Cooldown Intervals"],
    ["misc-settings", "rules-misc-settings", "Misc Settings"],
    ["basic-multipliers", "player-basic-multipliers", "Basic Multipliers"],
    ["per-stat-multipliers", "player-per-stat-multipliers", "Per-Stat Multipliers"],
    ["basic-environment-settings", "environment-basic-settings", "Basic Settings"],
    ["ragnarok-settings", "ragnarok", "Ragnarok"],
    ["basic-cluster-settings", "cluster-basic-settings", "Basic Settings"],
    ["exclude-supply-crate-items", "exclude-crate-item-ids", "Exclude ItemIDs from Supply Crates"],
  ])("%s and %s name one list titled %s", (alias, id, title) => {
    expect(getSectionSettingIds(alias)).toEqual(getSectionSettingIds(id));
    expect(getSectionSettingIds(id).length).toBeGreaterThan(0);
    expect([getSectionLabel(alias), getSectionLabel(id)]).toEqual([title, title]);
  });

  it("gives the registry title where the header reads otherwise", () => {
    expect(getSectionLabel("core-rules")).toBe("Core Rules");
    expect(getSectionLabel("tamed-dino-per-level-stats-add")).toBe("Tamed Dino Stats (Add)");
    const rules = TAB_SPECS.rules.sections.find((s) => s.value === "misc-settings")!;
    expect([rules.title, rules.registryId]).toEqual(["Miscellaneous Settings", "rules-misc-settings"]);
    expect(RULES_MISC_SETTINGS).toEqual(["worldBossKingKaijuSpawnTime", "maxTrainCars", "maxCosmoWeaponAmmo", "cosmoWeaponAmmoReloadAmount"]);
  });

  it.each([
    ["tamed-dino-per-level-stats-add", "perLevelStatsMultiplierDinoTamedAdd"],
    ["tamed-dino-per-level-stats-affinity", "perLevelStatsMultiplierDinoTamedAffinity"],
    ["mutagen-level-boost-wild", "mutagenLevelBoost"],
    ["mutagen-level-boost-bred", "mutagenLevelBoostBred"],
  ])("%s lists nine stats while its panel shows twelve", (id, prefix) => {
    expect(getSectionSettingIds(id)).toEqual(NINE_STATS.map((s) => prefix + s));
    const section = TAB_SPECS.dino.sections.find((s) => s.registryId === id)!;
    expect(section.panel.flatMap((g) => g.fields ?? []).map((f) => f.id)).toContain(`${prefix}Fortitude`);
  });

  it("leaves the outposts out of basic-structures and adds the custom harvest list to harvest-settings", () => {
    const basic = getSectionSettingIds("basic-structures");
    expect(basic).toContain("bDisableStructurePlacementCollision");
    for (const id of ["MaxActiveOutposts", "MaxActiveResourceCaches", "MaxActiveCityOutposts"]) expect(basic).not.toContain(id);
    expect(getSectionSettingIds("harvest-settings")).toContain("harvestAmountClassMultipliers");
    expect(getSectionSettingIds("harvest-amount-multipliers")).toEqual(["harvestAmountClassMultipliers"]);
  });

  it("builds the basic dino list from its four groups", () => {
    expect(BASIC_DINO_SETTINGS).toEqual([...TAMING_LIMITS_SETTINGS, ...DINO_BEHAVIOR_SETTINGS, ...DINO_SPAWN_CONTROL_SETTINGS, ...DINO_DECAY_SETTINGS]);
    expect(DINO_SPAWN_CONTROL_SETTINGS.slice(0, 2)).toEqual(["noDinos", "noDinosExceptForcedSpawn"]);
  });

  it("uses the catalogue's ids for the admin list address and the cheater list interval", () => {
    expect(GENERAL_SECTION_SETTINGS["whitelisting"].slice(0, 2)).toEqual(["AdminListURL", "UpdateAllowedCheatersInterval"]);
    expect(GENERAL_SECTION_SETTINGS["message-of-the-day"]).toEqual(["motdDuration", "motdMessage"]);
    expect(getSectionSettingIds("active-mods")).toEqual(["modIDs"]);
    expect(getSectionSettingIds("custom-gus")).toEqual([]);
  });

  it("answers an unknown id with itself and an empty list, and hands out copies", () => {
    expect(getSectionLabel("no-such-section")).toBe("no-such-section");
    expect(getSectionSettingIds("no-such-section")).toEqual([]);
    expect(getSectionLabel("constructor")).toBe("constructor");
    getSectionSettingIds("logging").push("x");
    SECTION_SETTINGS["logging"].push("y");
    expect(ALL_SECTION_SETTINGS["logging"]).not.toContain("x");
    expect(ALL_SECTION_SETTINGS["logging"]).not.toContain("y");
  });

  it("merges the tabs in order and refuses a section id used twice", () => {
    const ids = Object.keys(ALL_SECTION_LABELS);
    expect(ids[0]).toBe("server-settings");
    expect(ids.indexOf("core-rules")).toBeLessThan(ids.indexOf("player-rules"));
    expect(ids.at(-1)).toBe("item-stat-clamps");
    const one = { settings: { a: ["x"] }, labels: { a: "A" } };
    expect(() => mergeRegistries([one, one])).toThrow("Section id a appears in two tabs");
  });
});

describe("tab files against the catalogue", () => {
  const virtual = (id: string) => id === "multiHomeConfig" || id.startsWith("whitelist.");

  it("names only catalogue ids or the virtual ones", () => {
    const unknown = [...allShownSettingIds(), ...Object.values(ALL_SECTION_SETTINGS).flat()].filter((id) => !INI_SETTINGS_MAP.has(id) && !virtual(id));
    expect(unknown).toEqual([]);
  });

  it("shows every catalogue setting in some field or special part", () => {
    const shown = allShownSettingIds();
    expect([...INI_SETTINGS_MAP.keys()].filter((id) => !shown.has(id))).toEqual([]);
  });

  it("gives every tab its heading and first open section", () => {
    expect(Object.fromEntries(Object.entries(TAB_SPECS).map(([k, t]) => [k, [t.heading, t.defaultOpen, t.sections.length]]))).toEqual({
      general: ["General Settings", "server-settings", 14],
      rules: ["Rules Settings", "core-rules", 10],
      player: ["Player Settings", "player-rules", 5],
      dino: ["Dino Settings", "basic-dino-settings", 13],
      environment: ["Environment Settings", "basic-settings", 7],
      structures: ["Structure Settings", "basic-structures", 6],
      cluster: ["Cluster Settings", "basic-settings", 4],
    });
  });

  it.each([
    ["no heading", { description: "d", defaultOpen: "a", sections: [] }, "no heading"],
    ["an unknown first section", { heading: "h", description: "d", defaultOpen: "b", sections: [{ value: "a", title: "A", registryId: "a", panel: [] }] }, "first open section b"],
    [
      "a twice-used item value",
      { heading: "h", description: "d", defaultOpen: "a", sections: [1, 2].map(() => ({ value: "a", title: "A", registryId: "a", panel: [] })) },
      "item value a appears twice",
    ],
    [
      "a slider without a range",
      { heading: "h", description: "d", defaultOpen: "a", sections: [{ value: "a", title: "A", registryId: "a", panel: [{ fields: [{ label: "L", id: "x", editor: "slider", min: 5, max: 5, step: 1 }] }] }] },
      "Field t.sections[0].panel[0].fields[0] (x): empty slider range",
    ],
    [
      "an unknown editor",
      { heading: "h", description: "d", defaultOpen: "a", sections: [{ value: "a", title: "A", registryId: "a", panel: [{ fields: [{ label: "L", id: "x", editor: "dial" }] }] }] },
      "unknown editor dial",
    ],
  ])("refuses a tab file with %s", (_, raw, message) => {
    expect(() => parseTabSpec(raw, "t")).toThrow(message);
  });
});
