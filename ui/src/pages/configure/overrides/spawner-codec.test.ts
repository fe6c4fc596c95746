import { describe, expect, it } from "vitest";
import { editedRow, isRaw, type EntryRow } from "./list-editor/rows";
import {
  formatSpawnContainer,
  parseSpawnContainer,
  parseSpawnerPaste,
  readSpawnerRows,
  reselectSpawner,
  writeSpawnerLists,
  type SpawnContainer,
  type SpawnerType,
} from "./spawner-codec";

const BEACH_SUB = '(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesBeach_C",NPCSpawnEntries=((NPCsToSpawnStrings=("Ptero_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Ptero_Character_BP_C")))';
const REX_ADD =
  '(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesJungle_C",NPCSpawnEntries=((AnEntryName="Rexes",EntryWeight=0.5,NPCsToSpawnStrings=("Rex_Character_BP_C","Raptor_Character_BP_C")),(EntryWeight=2.0,NPCsToSpawnStrings=("Dodo_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Rex_Character_BP_C",MaxPercentageOfDesiredNumToAllow=0.1),(NPCClassString="Raptor_Character_BP_C",MaxPercentageOfDesiredNumToAllow=0.9)))';

describe("spawn container tuples", () => {
  it.each<[string, SpawnerType, string, SpawnContainer | null]>([
    ["the paste dialog's subtract example", "subtract", BEACH_SUB, { type: "subtract", spawner: "DinoSpawnEntriesBeach_C", entries: [{ name: "", dinos: ["Ptero_Character_BP_C"], weight: 1 }] }],
    [
      "names, weights and the first dino's limit",
      "add",
      REX_ADD,
      {
        type: "add",
        spawner: "DinoSpawnEntriesJungle_C",
        entries: [
          { name: "Rexes", dinos: ["Rex_Character_BP_C", "Raptor_Character_BP_C"], weight: 0.5, maxPercentage: 0.1 },
          { name: "", dinos: ["Dodo_Character_BP_C"], weight: 2 },
        ],
      },
    ],
    [
      "a subtract line ignores names, weights and percentages",
      "subtract",
      '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=((AnEntryName="x",EntryWeight=3,NPCsToSpawnStrings=("A"))),NPCSpawnLimits=((NPCClassString="A",MaxPercentageOfDesiredNumToAllow=0.5)))',
      { type: "subtract", spawner: "C", entries: [{ name: "", dinos: ["A"], weight: 1 }] },
    ],
    [
      "escaped quotes and parentheses inside strings",
      "override",
      '(NPCSpawnEntriesContainerClassString="Odd\\"C",NPCSpawnEntries=((AnEntryName="say \\"hi\\"",EntryWeight=1,NPCsToSpawnStrings=("A(\\")","B"))),NPCSpawnLimits=())',
      { type: "override", spawner: 'Odd"C', entries: [{ name: 'say "hi"', dinos: ['A(")', "B"], weight: 1 }] },
    ],
    [
      "blanks around names and groups; a weight that is not a number reads 1",
      "add",
      '( NPCSpawnEntriesContainerClassString = "C" , NPCSpawnEntries = ( ( EntryWeight = inf , NPCsToSpawnStrings = ( "A" ) ) ) )',
      { type: "add", spawner: "C", entries: [{ name: "", dinos: ["A"], weight: 1 }] },
    ],
    [
      "entries without dinos are dropped",
      "add",
      '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=((AnEntryName="none",NPCsToSpawnStrings=()),(NPCsToSpawnStrings=("A"))))',
      { type: "add", spawner: "C", entries: [{ name: "", dinos: ["A"], weight: 1 }] },
    ],
    ["no class", "add", '(NPCSpawnEntries=((NPCsToSpawnStrings=("A"))))', null],
    ["a blank class", "add", '(NPCSpawnEntriesContainerClassString=" ",NPCSpawnEntries=())', null],
    ["unbalanced parentheses", "add", '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=((NPCsToSpawnStrings=("A"))', null],
    ["not a tuple", "add", 'NPCSpawnEntriesContainerClassString="C"', null],
  ])("reads %s", (_, type, text, want) => {
    expect(parseSpawnContainer(type, text)).toEqual(want);
  });

  it.each<[string, SpawnContainer, string | null]>([
    [
      "an add container: blank names take the first dino, limits once per dino from the first entry listing it",
      {
        type: "add",
        spawner: "C",
        entries: [
          { name: "", dinos: ["A", " ", "B"], weight: 0.5, maxPercentage: 0.25 },
          { name: "Second", dinos: ["B", "D"], weight: Number.NaN, maxPercentage: 0.75 },
          { name: "Blank", dinos: ["", "  "], weight: 3 },
        ],
      },
      '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=((AnEntryName="A",EntryWeight=0.5,NPCsToSpawnStrings=("A","B")),(AnEntryName="Second",EntryWeight=1,NPCsToSpawnStrings=("B","D"))),NPCSpawnLimits=((NPCClassString="A",MaxPercentageOfDesiredNumToAllow=0.25),(NPCClassString="B",MaxPercentageOfDesiredNumToAllow=0.25),(NPCClassString="D",MaxPercentageOfDesiredNumToAllow=0.75)))',
    ],
    [
      "a percentage that is not a number writes no percentage",
      { type: "override", spawner: "C", entries: [{ name: "n", dinos: ["A"], weight: 2, maxPercentage: Number.POSITIVE_INFINITY }] },
      '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=((AnEntryName="n",EntryWeight=2,NPCsToSpawnStrings=("A"))),NPCSpawnLimits=((NPCClassString="A")))',
    ],
    [
      "a subtract container with two entries of one dino: that dino once, never a percentage",
      {
        type: "subtract",
        spawner: "C",
        entries: [
          { name: "x", dinos: ["Rex_C"], weight: 4, maxPercentage: 0.5 },
          { name: "y", dinos: ["Rex_C"], weight: 1, maxPercentage: 0.2 },
        ],
      },
      '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=((NPCsToSpawnStrings=("Rex_C")),(NPCsToSpawnStrings=("Rex_C"))),NPCSpawnLimits=((NPCClassString="Rex_C")))',
    ],
    ["entries whose dinos are all blank: empty lists", { type: "add", spawner: "C", entries: [{ name: "", dinos: [""], weight: 1, maxPercentage: 1 }] }, '(NPCSpawnEntriesContainerClassString="C",NPCSpawnEntries=(),NPCSpawnLimits=())'],
    ["a blank class: nothing", { type: "add", spawner: "  ", entries: [{ name: "", dinos: ["A"], weight: 1 }] }, null],
    [
      "double quotes in the class, names and dinos escaped",
      { type: "add", spawner: 'a"b', entries: [{ name: 'n"m', dinos: ['d"e'], weight: 1 }] },
      '(NPCSpawnEntriesContainerClassString="a\\"b",NPCSpawnEntries=((AnEntryName="n\\"m",EntryWeight=1,NPCsToSpawnStrings=("d\\"e"))),NPCSpawnLimits=((NPCClassString="d\\"e")))',
    ],
  ])("writes %s", (_, container, want) => {
    expect(formatSpawnContainer(container)).toBe(want);
  });

  it("reads escaped quotes back as written", () => {
    const container: SpawnContainer = { type: "override", spawner: 'a"b', entries: [{ name: 'n"(m', dinos: ['d"e', "f"], weight: 0.5, maxPercentage: 0.5 }] };
    expect(parseSpawnContainer("override", formatSpawnContainer(container)!)).toEqual(container);
  });
});

describe("spawner lists", () => {
  const broken = '(NPCSpawnEntriesContainerClassString="Half_C",NPCSpawnEntries=(';
  // The lists in write order: add, subtract, override.
  const lists = [[REX_ADD, broken], [BEACH_SUB], ['(NPCSpawnEntriesContainerClassString="Over_C")']];

  it("reads subtract, then add, then override lines and writes untouched and unreadable lines as stored", () => {
    const rows = readSpawnerRows(lists);
    expect(rows.map((r) => (isRaw(r) ? `raw ${r.key}` : `${r.entry.type} ${r.entry.spawner}`))).toEqual([
      "subtract DinoSpawnEntriesBeach_C",
      "add DinoSpawnEntriesJungle_C",
      "raw ConfigAddNPCSpawnEntriesContainer",
      "override Over_C",
    ]);
    expect(writeSpawnerLists(rows)).toEqual(lists);
  });

  it("moves a container whose type changed to its new key in the same write", () => {
    const rows = readSpawnerRows(lists);
    const jungle = rows[1] as EntryRow<SpawnContainer>;
    const moved = rows.map((r) => (r === jungle ? editedRow(jungle, { ...jungle.entry, type: "override" as const }) : r));
    const [add, subtract, override] = writeSpawnerLists(moved);
    expect(add).toEqual([broken]);
    expect(subtract).toEqual([BEACH_SUB]);
    expect(override).toEqual([formatSpawnContainer({ ...jungle.entry, type: "override" }), '(NPCSpawnEntriesContainerClassString="Over_C")']);
    expect(override[0]).toContain("EntryWeight=0.5");
  });

  it("keeps the selection by type and class after a read, else selects the first container", () => {
    const before = readSpawnerRows(lists);
    const after = readSpawnerRows([[broken, REX_ADD.replace("DinoSpawnEntriesJungle_C", "dinospawnentriesjungle_c")], [], []]);
    expect(reselectSpawner(before, 1, after)).toBe(1);
    expect(reselectSpawner(before, 0, after)).toBe(1);
    expect(reselectSpawner([], null, [])).toBeNull();
  });
});

describe("pasted spawner text", () => {
  it("takes tuples after any of the three keys and bare container lines as add, in the order written", () => {
    const text = [
      "junk line",
      `configoverridenpcspawnentriescontainer = ${BEACH_SUB}`,
      `  ${REX_ADD}`,
      `ConfigSubtractNPCSpawnEntriesContainer=${BEACH_SUB} ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="Two_C")`,
      "ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString=,NPCSpawnEntries=())",
      'ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="Unclosed_C"',
    ].join("\r\n");
    expect(parseSpawnerPaste(text).map((c) => `${c.type} ${c.spawner} ${c.entries.length}`)).toEqual([
      "override DinoSpawnEntriesBeach_C 1",
      "add DinoSpawnEntriesJungle_C 2",
      "subtract DinoSpawnEntriesBeach_C 1",
      "add Two_C 0",
    ]);
    expect(parseSpawnerPaste("")).toEqual([]);
    expect(parseSpawnerPaste("ConfigAddNPCSpawnEntriesContainer=nothing")).toEqual([]);
  });
});
