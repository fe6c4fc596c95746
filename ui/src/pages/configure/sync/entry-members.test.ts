import { describe, expect, it } from "vitest";
import { dinoClassEntry, engramEntry, ENTRY_MEMBERS, entryComplete, planEntryWrite, replaceByIdentity, singleEntry, targetHolds, type MemberId } from "./entry-members";

describe("entry members", () => {
  it.each<[MemberId, string, string]>([
    ["mapSpawner", '(NPCSpawnEntriesContainerClassString="DinoSpawnEntries_Beach_C",NPCSpawnEntries=((AnEntryName="x")))', "DinoSpawnEntries_Beach_C"],
    ["supplyCrate", '(SupplyCrateClassString="SupplyCrate_Level03_C",MinItemSets=1)', "SupplyCrate_Level03_C"],
    ["excludedItem", "  1234 ", "1234"],
    ["craftingCost", '(ItemClassString="PrimalItem_WeaponBow_C",BaseCraftingResourceRequirements=())', "PrimalItem_WeaponBow_C"],
    ["stackSize", '(ItemClassString="PrimalItemResource_Stone_C",Quantity=(MaxItemQuantity=200))', "PrimalItemResource_Stone_C"],
    ["engram", '(EngramClassName="EngramEntry_Campfire_C",EngramLevelRequirement=2)', "EngramEntry_Campfire_C"],
    ["harvestAmount", '(ClassName="DinoDropInventoryComponent_C",Multiplier=2)', "DinoDropInventoryComponent_C"],
    ["dinoSpawnWeight", '(DinoNameTag="Bronto",SpawnWeightMultiplier=10)', "Bronto"],
    ["dinoSpawnWeight", "(DinoNameTag=Rex,SpawnWeightMultiplier=2)", "Rex"],
    ["npcReplacement", '(FromClassName="MegaRaptor_Character_BP_C",ToClassName="Dodo_Character_BP_C")', "MegaRaptor_Character_BP_C"],
    ["mapSpawner", "(NPCSpawnEntries=())", ""],
  ])("%s reads the identity of %s", (member, value, identity) => {
    expect(ENTRY_MEMBERS[member].identityOf(value, "K")).toBe(identity);
  });

  it("does not take FromClassName or ToClassName for a ClassName", () => {
    expect(ENTRY_MEMBERS.harvestAmount.identityOf('(FromClassName="A",ToClassName="B")', "K")).toBe("");
  });

  it("replaces the first value of the identity in place and drops later ones", () => {
    const id = (v: string) => v.split(":")[0];
    expect(replaceByIdentity(["a:1", "b:1", "a:2", "c:1"], id, "a", ["a:new"])).toEqual({ values: ["a:new", "b:1", "c:1"], matched: true });
    expect(replaceByIdentity(["b:1"], id, "a", ["a:new"])).toEqual({ values: ["b:1", "a:new"], matched: false });
    // An empty identity never matches, so nothing is lost.
    expect(replaceByIdentity([":x"], id, "", [":y"])).toEqual({ values: [":x", ":y"], matched: false });
  });

  it("skips an excluded ItemID the target has and appends one it lacks", () => {
    const m = ENTRY_MEMBERS.excludedItem;
    const e = singleEntry(m, "ExcludeItemIndices", "42");
    expect(planEntryWrite(m, e, { ExcludeItemIndices: ["7", " 42"] })).toEqual({ updates: null, outcome: "Skipped" });
    expect(planEntryWrite(m, e, { ExcludeItemIndices: ["7"] })).toEqual({ updates: [{ key: "ExcludeItemIndices", values: ["7", "42"] }], outcome: "Added" });
  });

  it("rewrites both engram keys, an empty line removing the class there", () => {
    const m = ENTRY_MEMBERS.engram;
    const e = engramEntry("E_C", "OverrideNamedEngramEntries", '(EngramClassName="E_C",EngramHidden=True)', "EngramEntryAutoUnlocks", null);
    const current = { OverrideNamedEngramEntries: ['(EngramClassName="E_C",EngramLevelRequirement=5)', '(EngramClassName="F_C")'], EngramEntryAutoUnlocks: ['(EngramClassName="E_C",LevelToAutoUnlock=3)'] };
    expect(targetHolds(m, e, current)).toBe(true);
    expect(planEntryWrite(m, e, current)).toEqual({
      updates: [
        { key: "OverrideNamedEngramEntries", values: ['(EngramClassName="E_C",EngramHidden=True)', '(EngramClassName="F_C")'] },
        { key: "EngramEntryAutoUnlocks", values: [] },
      ],
      outcome: "Replaced",
    });
    expect(entryComplete(m, engramEntry("E_C", "A", null, "B", null))).toBe(true);
    expect(entryComplete(m, engramEntry(" ", "A", "x", "B", null))).toBe(false);
  });

  it("resets every key of a dino class and writes its settings", () => {
    const m = ENTRY_MEMBERS.dinoClass;
    const e = dinoClassEntry({ className: "Rex_Character_BP_C", tameable: false, breedable: true, wildDamage: 2, tamedSpeed: Number.NaN });
    expect(e.details).toEqual(["Prevent taming", "Wild damage: 2"]);
    expect(Object.keys(e.lines)).toHaveLength(8);
    const current = {
      PreventDinoTameClassNames: ['"Dodo_Character_BP_C"'],
      PreventBreedingForClassNames: ['"Rex_Character_BP_C"'],
      TamedDinoClassSpeedMultipliers: ['(ClassName="Rex_Character_BP_C",Multiplier=3)', '(ClassName="Dodo_Character_BP_C",Multiplier=1)'],
    };
    const plan = planEntryWrite(m, e, current);
    expect(plan.outcome).toBe("Replaced");
    const byKey = Object.fromEntries(plan.updates!.map((u) => [u.key, u.values]));
    expect(byKey).toMatchObject({
      PreventDinoTameClassNames: ['"Dodo_Character_BP_C"', '"Rex_Character_BP_C"'],
      PreventBreedingForClassNames: [],
      DinoClassDamageMultipliers: ['(ClassName="Rex_Character_BP_C",Multiplier=2)'],
      TamedDinoClassSpeedMultipliers: ['(ClassName="Dodo_Character_BP_C",Multiplier=1)'],
    });
    expect(dinoClassEntry({ className: "X", tameable: true, breedable: true }).details).toEqual(["No settings configured"]);
  });

  it("writes a spawner container by the replace rule on the key the editor gives", () => {
    const m = ENTRY_MEMBERS.mapSpawner;
    const line = '(NPCSpawnEntriesContainerClassString="Beach_C",NPCSpawnEntries=((AnEntryName="new")))';
    const e = singleEntry(m, "ConfigOverrideNPCSpawnEntriesContainer", line);
    const current = { ConfigOverrideNPCSpawnEntriesContainer: ['(NPCSpawnEntriesContainerClassString="Beach_C",A=1)', '(NPCSpawnEntriesContainerClassString="Cave_C")', '(NPCSpawnEntriesContainerClassString="Beach_C",A=2)'] };
    expect(planEntryWrite(m, e, current).updates![0].values).toEqual([line, '(NPCSpawnEntriesContainerClassString="Cave_C")']);
    expect(entryComplete(m, singleEntry(m, "K", "(NPCSpawnEntries=())"))).toBe(false);
    expect(m.note(1)).toBe("1 server already have a container for this spawner. Sync will replace that entry.");
  });
});
