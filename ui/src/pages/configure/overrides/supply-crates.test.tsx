// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend, type Handler } from "../../../test-support/fake-backend";
import { INI_CATALOGUE } from "../catalogue";
import { IniProvider, useIni, type IniService } from "../IniProvider";
import { entryRow, readRows } from "./list-editor/rows";
import { escapedGroupEnd, splitTopLevel } from "./list-editor/tuple";
import { SupplyCrateEditor } from "./SupplyCrateEditor";
import { CRATE_KEY, crateCodec, formatCrate, newCrate, parseCrate, parseCratePaste, writeCrates, type SupplyCrate } from "./supply-crate-codec";

const CRATE_WAIT = { timeout: 10_000 };
const CRATE_SECTION = "/Script/ShooterGame.ShooterGameMode";
const CRATE_FULL =
  '(SupplyCrateClassString="SupplyCrate_Level03_C",MinItemSets=1,MaxItemSets=2,NumItemSetsPower=1,bSetsRandomWithoutReplacement=True,bAppendItemSets=False,bAppendPreventIncreasingMinMaxItemSets=False,ItemSets=((SetName="Tools",MinNumItems=1,MaxNumItems=1,NumItemsPower=1,SetWeight=1,bItemsRandomWithoutReplacement=True,ItemEntries=((ItemEntryName="Picks",EntryWeight=1,ItemClassStrings=("PrimalItem_WeaponMetalPick_C","PrimalItem_WeaponStonePick_C"),ItemsWeights=(1,0.5),MinQuantity=1,MaxQuantity=1,MinQuality=1,MaxQuality=3,bForceBlueprint=False,ChanceToBeBlueprintOverride=0.25)))))';
const CRATE_EMPTY_SET = '(SupplyCrateClassString="SupplyCrate_Cave_C",MinItemSets=1,MaxItemSets=1,NumItemSetsPower=1,bSetsRandomWithoutReplacement=False,ItemSets=((SetName="Nothing yet",ItemEntries=())))';
const CRATE_BROKEN = '(SupplyCrateClassString="SupplyCrate_Broken_C",ItemSets=((SetName="x"';

const picks = {
  name: "Picks",
  weight: 1,
  minQty: 1,
  maxQty: 1,
  minQuality: 1,
  maxQuality: 3,
  forceBlueprint: false,
  blueprintChance: 0.25,
  items: [
    { item: "PrimalItem_WeaponMetalPick_C", weight: 1 },
    { item: "PrimalItem_WeaponStonePick_C", weight: 0.5 },
  ],
};
const level03: SupplyCrate = {
  classString: "SupplyCrate_Level03_C",
  minSets: 1,
  maxSets: 2,
  power: 1,
  noReplacement: true,
  appendItemSets: false,
  appendPreventIncrease: false,
  sets: [{ name: "Tools", minItems: 1, maxItems: 1, power: 1, weight: 1, noReplacement: true, entries: [picks] }],
};

describe("supply crate lines", () => {
  it("reads the four levels and writes them back in the same form", () => {
    expect(parseCrate(CRATE_FULL)).toEqual(level03);
    expect(formatCrate(level03)).toBe(CRATE_FULL);
  });

  it.each<[string, string, (c: SupplyCrate | null) => unknown, unknown]>([
    ["more classes than weights: the shorter list decides", '(SupplyCrateClassString="A_C",ItemSets=((ItemEntries=((ItemClassStrings=("X_C","Y_C","Z_C"),ItemsWeights=(2))))))', (c) => c?.sets[0].entries[0].items, [{ item: "X_C", weight: 2 }]],
    ["more weights than classes", '(SupplyCrateClassString="A_C",ItemSets=((ItemEntries=((ItemClassStrings=("X_C"),ItemsWeights=(2,3,4))))))', (c) => c?.sets[0].entries[0].items, [{ item: "X_C", weight: 2 }]],
    ["missing numbers and flags", '(SupplyCrateClassString="A_C")', (c) => c, { ...newCrate(), classString: "A_C" }],
    ["a chance that is not a number reads 0, other numbers 1", '(SupplyCrateClassString="A_C",MinItemSets=lots,ItemSets=((ItemEntries=((MinQuantity=inf,ChanceToBeBlueprintOverride=x)))))', (c) => [c?.minSets, c?.sets[0].entries[0].minQty, c?.sets[0].entries[0].blueprintChance], [1, 1, 0]],
    ["escaped quotes and a comma inside a name", '(SupplyCrateClassString="Odd \\"crate\\", (C)",ItemSets=((SetName="a \\"b\\"")))', (c) => [c?.classString, c?.sets[0].name], ['Odd "crate", (C)', 'a "b"']],
    ["grinding and stat clamps carried when present", '(SupplyCrateClassString="A_C",ItemSets=((ItemEntries=((bForcePreventGrinding=true,ItemStatClampsMultiplier=0.5)))))', (c) => [c?.sets[0].entries[0].forcePreventGrinding, c?.sets[0].entries[0].statClampsMultiplier], [true, 0.5]],
    ["flags in any letter case", '(SupplyCrateClassString="A_C",bAppendItemSets=TRUE,bSetsRandomWithoutReplacement=false)', (c) => [c?.appendItemSets, c?.noReplacement], [true, false]],
    ["no class", "(MinItemSets=1,ItemSets=())", (c) => c, null],
    ["a blank class", '(SupplyCrateClassString=" ",ItemSets=())', (c) => c, null],
    ["an unclosed tuple", CRATE_BROKEN, (c) => c, null],
    ["an unclosed string", '(SupplyCrateClassString="A_C)', (c) => c, null],
  ])("reads %s", (_, text, pick, want) => {
    expect(pick(parseCrate(text))).toEqual(want);
  });

  it("leaves out blank items, empty entries and sets, escapes quotes and writes non-finite numbers as 1 (chance 0)", () => {
    const odd: SupplyCrate = {
      ...level03,
      classString: 'Say "hi"_C',
      minSets: Number.NaN,
      sets: [
        { ...level03.sets[0], name: "  ", entries: [{ ...picks, name: " ", maxQuality: Number.POSITIVE_INFINITY, blueprintChance: Number.NaN, items: [{ item: " ", weight: 1 }, { item: 'Q"_C', weight: 2 }], forcePreventGrinding: false }] },
        { ...level03.sets[0], name: "empty", entries: [{ ...picks, items: [{ item: "", weight: 1 }] }] },
      ],
    };
    const written = formatCrate(odd)!;
    expect(written).toContain('SupplyCrateClassString="Say \\"hi\\"_C",MinItemSets=1,');
    expect(written).toContain('ItemSets=((MinNumItems=1,');
    expect(written).toContain('ItemEntries=((EntryWeight=1,ItemClassStrings=("Q\\"_C"),ItemsWeights=(2),MinQuantity=1,MaxQuantity=1,MinQuality=1,MaxQuality=1,bForceBlueprint=False,ChanceToBeBlueprintOverride=0,bForcePreventGrinding=False)))');
    expect(written).not.toContain("empty");
    expect(parseCrate(written)?.classString).toBe('Say "hi"_C');
    // Nothing complete: no tuple.
    expect(formatCrate({ ...level03, sets: [{ ...level03.sets[0], entries: [] }] })).toBeNull();
    expect(formatCrate({ ...level03, classString: " " })).toBeNull();
  });

  it("keeps the stored line of a read crate while it is incomplete, and writes a new crate only once complete", () => {
    const [full, empty, broken] = readRows(crateCodec, [CRATE_FULL, CRATE_EMPTY_SET, CRATE_BROKEN]);
    const stored = [CRATE_FULL, CRATE_EMPTY_SET, CRATE_BROKEN];
    const now = () => stored;
    const read = () => true;
    // Untouched rows, readable, incomplete or not, write what is stored.
    expect(writeCrates([full, empty, broken], now, read)).toEqual(stored);
    // The full crate with its items all removed writes its stored line still.
    const emptied = { ...full, stored: null, entry: { ...level03, sets: [{ ...level03.sets[0], entries: [] }] } };
    expect(writeCrates([emptied, empty, broken], now, read)).toEqual(stored);
    // Renamed while incomplete: no line is stored for the new class.
    expect(writeCrates([{ ...emptied, entry: { ...emptied.entry, classString: "Other_C" } }, empty], now, read)).toEqual([CRATE_EMPTY_SET]);
    // A new crate of the same class as a stored one takes nothing from it.
    const fresh = entryRow({ ...newCrate(), classString: "SupplyCrate_Level03_C" });
    expect(writeCrates([fresh], now, (id) => id !== fresh.id)).toEqual([]);
    expect(writeCrates([{ ...fresh, entry: level03 }], now, (id) => id !== fresh.id)).toEqual([CRATE_FULL]);
  });

  it("takes pasted lines after the key and bare tuples, and ignores the rest", () => {
    const text = `${CRATE_KEY}=${CRATE_FULL} trailing\nnonsense\n  ${CRATE_EMPTY_SET}  \n${CRATE_KEY} = ${CRATE_BROKEN}`;
    expect(parseCratePaste(text).map((c) => c.classString)).toEqual(["SupplyCrate_Level03_C", "SupplyCrate_Cave_C"]);
    expect(parseCratePaste("nothing here")).toEqual([]);
  });

  it("scans strings with escaped quotes without counting their parentheses", () => {
    expect(splitTopLevel('A="x\\",(y",B=(1,2),C=3')).toEqual(['A="x\\",(y"', "B=(1,2)", "C=3"]);
    expect(splitTopLevel("A=(1")).toBeUndefined();
    expect(splitTopLevel("A=1)")).toBeUndefined();
    expect(escapedGroupEnd('(A="\\")")', 0)).toBe(9);
  });
});

let crateIni: IniService | undefined;
function CrateProbe() {
  crateIni = useIni();
  return null;
}

async function mountCrates(values = [CRATE_FULL, CRATE_EMPTY_SET, CRATE_BROKEN], clipboard: Handler<"clipboard_manager_custom"> = () => "") {
  new FakeBackend()
    .on("clipboard_manager_custom", clipboard)
    .on("read_ini_files_raw", () => ({
      game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: {} }] },
      game_ini: { content: "", sections: [{ name: CRATE_SECTION, settings: { [CRATE_KEY]: values } }] },
    }))
    .install();
  render(
    <IniProvider installPath="/srv/c" catalogue={INI_CATALOGUE}>
      <CrateProbe />
      <SupplyCrateEditor />
    </IniProvider>,
  );
  await waitFor(() => expect(crateIni?.isLoaded).toBe(true), CRATE_WAIT);
  return await screen.findByRole("table", { name: "Supply crates" }, CRATE_WAIT);
}
const crateLines = () => crateIni!.getMultipleKeys("Game", CRATE_SECTION, CRATE_KEY);
const region = (name: string) => screen.getByRole("region", { name });

describe("SupplyCrateEditor", () => {
  afterEach(cleanupPage);

  it("follows the selection through the four tables and edits an item in place", async () => {
    const crates = await mountCrates();
    expect(within(crates).getByText("Unrecognised line")).toBeTruthy();
    expect(screen.getByText("Select a crate to manage its item sets.")).toBeTruthy();
    expect(crateIni!.hasUnsavedChanges).toBe(false);

    fireEvent.focus(within(crates).getAllByLabelText("Supply crate")[0]);
    expect(screen.getByText("Item sets for: SupplyCrate_Level03_C")).toBeTruthy();
    expect(screen.getByText("Select an item set to manage its entries.")).toBeTruthy();
    fireEvent.click(within(region("Item sets")).getByDisplayValue("Tools"));
    expect(screen.getByText("Item set entries for: Tools")).toBeTruthy();
    fireEvent.click(within(region("Item set entries")).getByDisplayValue("Picks"));
    expect(screen.getByText("Items for entry: Picks")).toBeTruthy();
    const items = within(region("Items")).getAllByLabelText("Item") as HTMLInputElement[];
    expect(items.map((i) => i.value)).toEqual(["PrimalItem_WeaponMetalPick_C", "PrimalItem_WeaponStonePick_C"]);

    fireEvent.change(within(region("Items")).getAllByLabelText("Weight")[1], { target: { value: "" } });
    expect(crateLines()).toEqual([CRATE_FULL.replace("ItemsWeights=(1,0.5)", "ItemsWeights=(1,0)"), CRATE_EMPTY_SET, CRATE_BROKEN]);

    // Another crate selected clears the set and entry selection.
    fireEvent.click(within(crates).getAllByLabelText("Supply crate")[1]);
    expect(screen.getByText("Item sets for: SupplyCrate_Cave_C")).toBeTruthy();
    expect(screen.getByText("Item set entries for: (select a set)")).toBeTruthy();
    expect(screen.getByText("Items for entry: (select an entry)")).toBeTruthy();
  });

  it("writes a new crate only once its first item has a class, and keeps an emptied crate's stored line", async () => {
    const crates = await mountCrates();
    fireEvent.click(screen.getByRole("button", { name: "Add Crate" }));
    const fresh = within(crates).getAllByLabelText("Supply crate")[2] as HTMLInputElement;
    expect(document.activeElement).toBe(fresh);
    fireEvent.change(fresh, { target: { value: "SupplyCrate_New_C" } });
    fireEvent.click(screen.getByRole("button", { name: "Add Set" }));
    fireEvent.click(screen.getByRole("button", { name: "Add Entry" }));
    fireEvent.click(screen.getByRole("button", { name: "Add Item" }));
    expect(screen.getByText("Incomplete")).toBeTruthy();
    expect(crateLines()).toEqual([CRATE_FULL, CRATE_EMPTY_SET, CRATE_BROKEN]);
    expect(crateIni!.hasUnsavedChanges).toBe(false);
    fireEvent.change(within(region("Items")).getByLabelText("Item"), { target: { value: "PrimalItemStructure_WaterWell_C" } });
    expect(crateLines()[3]).toBe(
      '(SupplyCrateClassString="SupplyCrate_New_C",MinItemSets=1,MaxItemSets=1,NumItemSetsPower=1,bSetsRandomWithoutReplacement=False,bAppendItemSets=False,bAppendPreventIncreasingMinMaxItemSets=False,ItemSets=((MinNumItems=1,MaxNumItems=1,NumItemsPower=1,SetWeight=1,bItemsRandomWithoutReplacement=False,ItemEntries=((EntryWeight=1,ItemClassStrings=("PrimalItemStructure_WaterWell_C"),ItemsWeights=(1),MinQuantity=1,MaxQuantity=1,MinQuality=1,MaxQuality=1,bForceBlueprint=False,ChanceToBeBlueprintOverride=0)))))',
    );

    // The first crate's only entry deleted: its stored line stays while it has nothing complete.
    fireEvent.click(within(crates).getAllByLabelText("Supply crate")[0]);
    fireEvent.click(within(region("Item sets")).getByDisplayValue("Tools"));
    fireEvent.click(within(region("Item set entries")).getByRole("button", { name: "Delete entry" }));
    expect(screen.getByText("No item entries yet. Add one to define drops within the set.")).toBeTruthy();
    expect(crateLines().slice(0, 3)).toEqual([CRATE_FULL, CRATE_EMPTY_SET, CRATE_BROKEN]);
    // A flag of that crate changed still writes nothing new until it is complete again.
    fireEvent.click(within(crates).getAllByLabelText("Append item sets")[0]);
    expect(crateLines()[0]).toBe(CRATE_FULL);
  });

  it("pastes by crate class ignoring case, deletes with the line shown and resets", async () => {
    const crates = await mountCrates();
    fireEvent.click(screen.getByRole("button", { name: "Paste" }));
    const dialog = await screen.findByRole("dialog", { name: "Paste supply crate override(s)" });
    const pasted = CRATE_FULL.replace("SupplyCrate_Level03_C", "supplycrate_level03_c").replace("MaxItemSets=2", "MaxItemSets=4");
    fireEvent.change(within(dialog).getByRole("textbox"), { target: { value: `${CRATE_KEY}=${pasted}` } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(crateLines()).toEqual([pasted, CRATE_EMPTY_SET, CRATE_BROKEN]);

    fireEvent.click(within(crates).getAllByRole("button", { name: "Delete supply crate override" })[1]);
    const confirm = await screen.findByRole("dialog", { name: "Delete this supply crate override?" });
    expect(within(confirm).getByText("Removing this entry will clear the crate override for SupplyCrate_Cave_C.")).toBeTruthy();
    expect(within(confirm).getByText("Item sets: 1")).toBeTruthy();
    expect(within(confirm).getByText(`${CRATE_KEY}=${CRATE_EMPTY_SET}`)).toBeTruthy();
    fireEvent.click(within(confirm).getByRole("button", { name: "Delete" }));
    expect(crateLines()).toEqual([pasted, CRATE_BROKEN]);

    fireEvent.click(screen.getByRole("button", { name: "Reset All" }));
    const reset = await screen.findByRole("dialog", { name: "Reset All Supply Crate Overrides?" });
    expect(within(reset).getByText("This will remove all 2 crate entries. This action cannot be undone.")).toBeTruthy();
    fireEvent.click(within(reset).getByRole("button", { name: "Reset All" }));
    await screen.findByText("No crates yet. Add one to begin.");
    expect(crateLines()).toEqual([]);
  });

  it("shows on a crate's copy button whether its line reached the clipboard", async () => {
    const copies: unknown[] = [];
    const crates = await mountCrates(undefined, (args) => {
      copies.push(args);
      if (copies.length > 1) throw new Error("clipboard busy");
      return "";
    });
    const [first, second] = within(crates).getAllByRole("button", { name: "Copy INI line" });
    fireEvent.click(second);
    await waitFor(() => expect(second.className).toContain("crate-copy-done"));
    expect(copies[0]).toMatchObject({ text: `${CRATE_KEY}=${CRATE_EMPTY_SET}` });
    fireEvent.click(first);
    await waitFor(() => expect(first.className).toContain("crate-copy-failed"));
  });

  it("searches crate classes and set names", async () => {
    const crates = await mountCrates();
    fireEvent.change(screen.getByLabelText("Search crates..."), { target: { value: "nothing YET" } });
    expect((within(crates).getAllByLabelText("Supply crate") as HTMLInputElement[]).map((i) => i.value)).toEqual(["SupplyCrate_Cave_C"]);
  });
});
