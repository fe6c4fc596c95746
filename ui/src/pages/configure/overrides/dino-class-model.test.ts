import { describe, expect, it } from "vitest";
import {
  applyDinoPaste,
  DINO_CLASS_KEYS,
  dinoLinesAt,
  editedDinoRow,
  isDinoRaw,
  newDinoRow,
  parseDinoPaste,
  parseMultiplierTuple,
  parsePreventedClass,
  rebuildDinoRows,
  writeDinoLists,
  type DinoClassRow,
  type DinoRow,
} from "./dino-class-model";

// The eight keys' lists from a sparse map of key to values.
const dinoLists = (by: Record<string, string[]>) => DINO_CLASS_KEYS.map((k) => by[k] ?? []);
const dinoClasses = (rows: readonly DinoRow[]) => rows.map((r) => (isDinoRaw(r) ? `raw:${r.stored}` : r.entry.className));
const REX_DMG = '(ClassName="Rex_Character_BP_C",Multiplier=2.0)';

describe("dino class lines", () => {
  it.each<[string, ReturnType<typeof parseMultiplierTuple>]>([
    [REX_DMG, { className: "Rex_Character_BP_C", multiplier: 2 }],
    ["( ClassName = Dodo_C , Multiplier = .5 )", { className: "Dodo_C", multiplier: 0.5 }],
    ['(ClassName="Rex_C",Multiplier=-1)', null],
    ['(ClassName="Rex_C",Multiplier=inf)', null],
    ['(ClassName="",Multiplier=2)', null],
    ["(Multiplier=2)", null],
  ])("reads the multiplier tuple %s", (text, want) => {
    expect(parseMultiplierTuple(text)).toEqual(want);
  });

  it("reads prevention values with one pair of quotes removed", () => {
    expect(["\"Rex_C\"", "Rex_C", '""Rex_C""', '""', "  "].map(parsePreventedClass)).toEqual(["Rex_C", "Rex_C", '"Rex_C"', null, null]);
  });
});

describe("dino class rows", () => {
  it("appends classes in the keys' read order, a breeding-only class tameable, unreadable lines kept", () => {
    const values = dinoLists({
      PreventBreedingForClassNames: ['"Bred_C"'],
      PreventDinoTameClassNames: ['"Wild_C"', '"Rex_Character_BP_C"'],
      TamedDinoClassSpeedMultipliers: ['(ClassName="Fast_C",Multiplier=3)', "(ClassName=Broken"],
      DinoClassDamageMultipliers: [REX_DMG],
    });
    const rows = rebuildDinoRows(values);
    expect(dinoClasses(rows)).toEqual(["Rex_Character_BP_C", "Fast_C", "Wild_C", "Bred_C", "raw:(ClassName=Broken"]);
    const bred = rows[3] as DinoClassRow;
    expect(bred.entry).toEqual({ className: "Bred_C", tameable: true, breedable: false });
    expect((rows[0] as DinoClassRow).entry).toEqual({ className: "Rex_Character_BP_C", tameable: false, breedable: true, wildDamage: 2 });
    // Untouched, every line is written back as stored (in table order), the unreadable one in its key.
    expect(writeDinoLists(rows)).toEqual(values.map((list, i) => (DINO_CLASS_KEYS[i] === "PreventDinoTameClassNames" ? ['"Rex_Character_BP_C"', '"Wild_C"'] : list)));
  });

  it("keeps rows in place across a read, collapsing one class and putting blank rows last", () => {
    const blank = newDinoRow();
    const previous: DinoRow[] = [blank, { ...newDinoRow(), entry: { className: "Keep_C", tameable: false, breedable: true } }, { ...newDinoRow(), entry: { className: "B_C", tameable: true, breedable: true } }, { ...newDinoRow(), entry: { className: "Keep_C", tameable: true, breedable: true } }];
    const rows = rebuildDinoRows(dinoLists({ TamedDinoClassStaminaMultipliers: ['(ClassName="New_C",Multiplier=1.5)', '(ClassName="B_C",Multiplier=4)'] }), previous);
    expect(dinoClasses(rows)).toEqual(["Keep_C", "B_C", "New_C", ""]);
    expect((rows[0] as DinoClassRow).entry).toEqual({ className: "Keep_C", tameable: false, breedable: true });
    expect((rows[1] as DinoClassRow).entry.tamedStamina).toBe(4);
    expect(rows[3]).toBe(blank);
  });

  it("writes edited rows in the formatter's form across all eight keys, leaving blank classes out", () => {
    const [rex] = rebuildDinoRows(dinoLists({ DinoClassDamageMultipliers: [REX_DMG] })) as DinoClassRow[];
    const edited = editedDinoRow(rex, { ...rex.entry, breedable: false, tamedSpeed: 1.25, wildResistance: Number.NaN });
    const blank = editedDinoRow(newDinoRow(), { className: " ", tameable: false, breedable: false, tamedSpeed: 2 });
    expect(writeDinoLists([edited, blank])).toEqual(dinoLists({ PreventBreedingForClassNames: ['"Rex_Character_BP_C"'], DinoClassDamageMultipliers: ['(ClassName="Rex_Character_BP_C",Multiplier=2)'], TamedDinoClassSpeedMultipliers: ['(ClassName="Rex_Character_BP_C",Multiplier=1.25)'] }));
    expect(dinoLinesAt([edited], [0])).toEqual(['PreventBreedingForClassNames="Rex_Character_BP_C"', 'DinoClassDamageMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=2)', 'TamedDinoClassSpeedMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=1.25)']);
  });
});

describe("dino class paste", () => {
  it("sets flags and multipliers of named classes and reports lines of other keys instead of guessing", () => {
    const [rex] = rebuildDinoRows(dinoLists({ DinoClassDamageMultipliers: [REX_DMG] }));
    const paste = parseDinoPaste(
      [
        'TamedDinoClassSpeedMultipliers=(ClassName="Raptor_Character_BP_C",Multiplier=1.8)',
        "  Dodo_Character_BP_C  ",
        'PreventBreedingForClassNames="Rex_Character_BP_C"',
        'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)',
        'DinoClassDamageMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=-3)',
        "plain words",
      ].join("\n"),
    );
    expect(paste.notUnderstood).toEqual([
      'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)',
      'DinoClassDamageMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=-3)',
      "plain words",
    ]);
    const rows = applyDinoPaste([rex], paste) as DinoClassRow[];
    expect(rows.map((r) => r.entry)).toEqual([
      { className: "Rex_Character_BP_C", tameable: true, breedable: false, wildDamage: 2 },
      { className: "Raptor_Character_BP_C", tameable: true, breedable: true, tamedSpeed: 1.8 },
      { className: "Dodo_Character_BP_C", tameable: false, breedable: true },
    ]);
    expect(applyDinoPaste([rex], parseDinoPaste('HarvestResourceItemAmountClassMultipliers=(ClassName="X_C",Multiplier=2)'))).toEqual([rex]);
  });
});
