import { describe, expect, it } from "vitest";
import { craftingCodec, excludedCodec, newExcludedIds, parseCraftingPaste, parseStackPaste, stackCodec, type CraftingCost } from "./codecs";
import { mergeEngramPaste, parseEngramPaste, readEngramRows, writeEngramLists, type EngramRow } from "./engram-model";
import { clampSelection, editedRow, entryRow, isRaw, mergeEntries, readRows, resetText, writeValues, type EntryRow } from "./list-editor/rows";
import { balancedEnd, topLevelGroups, tuplesAfterKey } from "./list-editor/tuple";

const STONE = '(ItemClassString="PrimalItem_Stone_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Thatch_C",BaseResourceRequirement=2.5,bCraftingRequireExactResourceType=True)))';

describe("tuple scanning", () => {
  it("finds groups and tuples through nesting and quoted parentheses", () => {
    expect(topLevelGroups('(A=1),(B="x)y"),(C=(D=2))')).toEqual(["A=1", 'B="x)y"', "C=(D=2)"]);
    expect(balancedEnd("((a)(b)) tail", 0)).toBe(8);
    expect(balancedEnd("((a)", 0)).toBe(-1);
    expect(tuplesAfterKey("x configoverrideitemcraftingcosts = (A=(1)) junk ConfigOverrideItemCraftingCosts=(B=2", "ConfigOverrideItemCraftingCosts")).toEqual(["(A=(1))"]);
  });
});

describe("crafting costs", () => {
  it.each<[string, string, CraftingCost | null]>([
    ["the full form", STONE, { itemClassString: "PrimalItem_Stone_C", requirements: [{ resourceItemTypeString: "PrimalItemResource_Thatch_C", baseResourceRequirement: 2.5, exactType: true }] }],
    [
      "blanks collapsed, exact flag missing, a group without a number dropped",
      '( ItemClassString = "A_C" ,\n  BaseCraftingResourceRequirements=((ResourceItemTypeString="R_C",BaseResourceRequirement=3),(ResourceItemTypeString="Bad_C")) )',
      { itemClassString: "A_C", requirements: [{ resourceItemTypeString: "R_C", baseResourceRequirement: 3, exactType: false }] },
    ],
    ["no requirement list", '(ItemClassString="A_C")', { itemClassString: "A_C", requirements: [] }],
    ["no class", "(BaseCraftingResourceRequirements=())", null],
    ["not a tuple", "hand written", null],
  ])("parses %s", (_, text, want) => {
    expect(craftingCodec.parse(text)).toEqual(want);
  });

  it("writes shortest numbers, leaves out blank types and writes nothing for a blank class", () => {
    const e: CraftingCost = {
      itemClassString: "A_C",
      requirements: [
        { resourceItemTypeString: "R_C", baseResourceRequirement: 2.0, exactType: false },
        { resourceItemTypeString: "  ", baseResourceRequirement: 1, exactType: false },
        { resourceItemTypeString: "S_C", baseResourceRequirement: Number.NaN, exactType: true },
      ],
    };
    expect(craftingCodec.format(e)).toBe(
      '(ItemClassString="A_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="R_C",BaseResourceRequirement=2,bCraftingRequireExactResourceType=False),(ResourceItemTypeString="S_C",BaseResourceRequirement=0,bCraftingRequireExactResourceType=True)))',
    );
    expect(craftingCodec.format({ itemClassString: " ", requirements: [] })).toBeNull();
  });

  it("pastes every keyed tuple, else the whole text as one, and merges by class ignoring case", () => {
    expect(parseCraftingPaste(`ConfigOverrideItemCraftingCosts=${STONE}\nConfigOverrideItemCraftingCosts=(ItemClassString="B_C")`).map((e) => e.itemClassString)).toEqual(["PrimalItem_Stone_C", "B_C"]);
    expect(parseCraftingPaste(STONE)).toHaveLength(1);
    const rows = readRows(craftingCodec, [STONE, '(ItemClassString="Keep_C")']);
    const merged = mergeEntries(rows, parseCraftingPaste('(ItemClassString="primalitem_stone_c")\n'), craftingCodec.mergeKey);
    expect(merged.map((r) => (r as EntryRow<CraftingCost>).entry.itemClassString)).toEqual(["primalitem_stone_c", "Keep_C"]);
    expect(merged[0].id).toBe(rows[0].id);
  });
});

describe("rows keep what the operator did not change", () => {
  it("writes untouched and unrecognised lines as stored, edited rows in the formatter's form", () => {
    const stored = '(ItemClassString="Keep_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="R_C",BaseResourceRequirement=2.0,bCraftingRequireExactResourceType=false)))';
    const rows = readRows(craftingCodec, [stored, "garbage (hand written", STONE]);
    expect(rows.map(isRaw)).toEqual([false, true, false]);
    const third = rows[2] as EntryRow<CraftingCost>;
    const edited = [rows[0], rows[1], editedRow(third, { ...third.entry, itemClassString: "New_C" })];
    const out = writeValues(edited, craftingCodec.format);
    expect(out[0]).toBe(stored);
    expect(out[1]).toBe("garbage (hand written");
    expect(out[2]).toContain('ItemClassString="New_C"');
    expect(out[2]).toContain("BaseResourceRequirement=2.5");
  });

  it("clamps the kept selection and words the reset", () => {
    expect([clampSelection(5, 3), clampSelection(1, 3), clampSelection(0, 0), clampSelection(null, 2)]).toEqual([2, 1, null, null]);
    expect(resetText(1, "item")).toBe("This will remove all 1 item entry. This action cannot be undone.");
    expect(resetText(3, "engram")).toBe("This will remove all 3 engram entries. This action cannot be undone.");
  });
});

describe("stack sizes and excluded ids", () => {
  it("reads and writes stack sizes, a quantity of 0 or none written as 1", () => {
    const ex = '(ItemClassString="PrimalItemAmmo_ArrowTranq_C",Quantity=(MaxItemQuantity=543,bIgnoreMultiplier=True))';
    expect(stackCodec.parse(ex)).toEqual({ itemClassString: "PrimalItemAmmo_ArrowTranq_C", maxItemQuantity: 543, ignoreMultiplier: true });
    expect(stackCodec.parse('(ItemClassString="A_C")')).toEqual({ itemClassString: "A_C", maxItemQuantity: 0, ignoreMultiplier: false });
    expect(stackCodec.format({ itemClassString: "A_C", maxItemQuantity: 0, ignoreMultiplier: false })).toBe('(ItemClassString="A_C",Quantity=(MaxItemQuantity=1,bIgnoreMultiplier=False))');
    expect(stackCodec.format({ itemClassString: "", maxItemQuantity: 5, ignoreMultiplier: false })).toBeNull();
    expect(parseStackPaste(`ConfigOverrideItemMaxQuantity=${ex}\n\n${ex.replace("Tranq", "Stone")}\nnot a line`).map((e) => e.itemClassString)).toEqual([
      "PrimalItemAmmo_ArrowTranq_C",
      "PrimalItemAmmo_ArrowStone_C",
    ]);
  });

  it("takes every run of digits once, after those listed", () => {
    expect(newExcludedIds("12, 34 and 12", [])).toEqual(["12", "34"]);
    expect(newExcludedIds("ExcludeItemIndices=5\nExcludeItemIndices=7;9", ["7"])).toEqual(["5", "9"]);
    expect([excludedCodec.parse("123"), excludedCodec.parse("12a")]).toEqual(["123", null]);
  });
});

describe("engrams", () => {
  const rule = (cls: string, rest = "") => `(EngramClassName="${cls}"${rest})`;

  it("reads one row per class: first line's place, last line's fields, auto-unlocks joined or added", () => {
    const rows = readEngramRows(
      [rule("A_C", ",EngramHidden=True"), rule("B_C", ",EngramPointsCost=3"), rule("A_C", ",EngramLevelRequirement=20"), "(broken"],
      ['(EngramClassName="B_C",LevelToAutoUnlock=5)', '(EngramClassName="C_C",LevelToAutoUnlock=2)', '(EngramClassName="D_C")'],
    );
    const entries = rows.map((r) => r.entry);
    expect(entries[0]).toMatchObject({ className: "A_C", hidden: false, level: 20 });
    expect(entries[1]).toMatchObject({ className: "B_C", cost: 3, autoUnlock: true, autoUnlockLevel: 5 });
    expect(entries[2]).toBeNull();
    expect(entries[3]).toMatchObject({ className: "C_C", autoUnlock: true, autoUnlockLevel: 2, hidden: false });
    expect(entries[4]).toBeNull();
    // The merged class is rewritten; the others keep their lines; broken lines stay under their keys.
    const { rules, unlocks } = writeEngramLists(rows, false);
    expect(rules).toEqual(['(EngramClassName="A_C",EngramLevelRequirement=20)', rule("B_C", ",EngramPointsCost=3"), "(broken"]);
    expect(unlocks).toEqual(['(EngramClassName="B_C",LevelToAutoUnlock=5)', '(EngramClassName="C_C",LevelToAutoUnlock=2)', '(EngramClassName="D_C")']);
  });

  it("writes a class-only rule only while only-allow is on", () => {
    const rows: EngramRow[] = [{ ...entryRow({ className: "EngramEntry_StoneHatchet_C", hidden: false, removePrereq: false, autoUnlock: false }), storedLines: {} }];
    expect(writeEngramLists(rows, true).rules).toEqual(['(EngramClassName="EngramEntry_StoneHatchet_C",EngramHidden=False)']);
    expect(writeEngramLists(rows, false).rules).toEqual([]);
    const full: EngramRow[] = [{ ...entryRow({ className: "X_C", hidden: true, removePrereq: true, cost: 4, level: 9, autoUnlock: true }), storedLines: {} }];
    expect(writeEngramLists(full, false)).toEqual({
      rules: ['(EngramClassName="X_C",EngramHidden=True,EngramPointsCost=4,EngramLevelRequirement=9,RemoveEngramPreReq=True)'],
      unlocks: ['(EngramClassName="X_C",LevelToAutoUnlock=0)'],
    });
  });

  it("pastes rules, unlocks and exact flags, merging present fields by class ignoring case", () => {
    const paste = parseEngramPaste(
      ['overridenamedengramentries = (EngramClassName="a_c",EngramPointsCost=7)', 'EngramEntryAutoUnlocks=(EngramClassName="New_C",LevelToAutoUnlock=3)', "bOnlyAllowSpecifiedEngrams=True", "bAutoUnlockAllEngrams=true", "noise"].join("\n"),
    );
    expect(paste.flags).toEqual([{ key: "bOnlyAllowSpecifiedEngrams", value: "True" }]);
    const rows = readEngramRows([rule("A_C", ",EngramHidden=True")], []);
    const merged = mergeEngramPaste(rows, paste).map((r) => r.entry);
    expect(merged[0]).toMatchObject({ className: "a_c", hidden: true, cost: 7 });
    expect(merged[1]).toMatchObject({ className: "New_C", autoUnlock: true, autoUnlockLevel: 3 });
  });
});
