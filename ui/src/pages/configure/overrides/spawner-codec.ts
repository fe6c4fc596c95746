// The NPC spawn containers of Game.ini, one line per container under one of three keys:
// ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesBeach_C",
//   NPCSpawnEntries=((AnEntryName="Rex",EntryWeight=0.5,NPCsToSpawnStrings=("Rex_Character_BP_C"))),
//   NPCSpawnLimits=((NPCClassString="Rex_Character_BP_C",MaxPercentageOfDesiredNumToAllow=0.1)))
// A subtract container names only the dinos of its entries and never a percentage.
import { entryRow, isRaw, lineOf, numberText, rawRow, type EntryRow, type ListRow } from "./list-editor/rows";
import { escapedGroupEnd, escapedTopLevelGroups, escapedTuplesAfterKey, quotedStrings, quotedText, topLevelFields, unquotedText } from "./list-editor/tuple";
import type { IniLine } from "../ini-model";

// The groups handed in here are balanced, so their fields always read.
const fieldsOf = (body: string) => topLevelFields(body) ?? new Map<string, string>();

export type SpawnerType = "add" | "subtract" | "override";

export interface SpawnEntry {
  name: string;
  dinos: string[];
  weight: number;
  maxPercentage?: number;
}

export interface SpawnContainer {
  type: SpawnerType;
  spawner: string;
  entries: SpawnEntry[];
}

export type SpawnerRow = ListRow<SpawnContainer>;

export const SPAWNER_KEYS: Record<SpawnerType, string> = {
  add: "ConfigAddNPCSpawnEntriesContainer",
  subtract: "ConfigSubtractNPCSpawnEntriesContainer",
  override: "ConfigOverrideNPCSpawnEntriesContainer",
};
// The order the keys are written in (and named in the footer).
export const SPAWNER_TYPES: readonly SpawnerType[] = ["add", "subtract", "override"];
// The order the keys are read in: the table lists subtract containers first.
export const SPAWNER_READ_ORDER: readonly SpawnerType[] = ["subtract", "add", "override"];
export const SPAWNER_KEY_LIST: readonly string[] = SPAWNER_TYPES.map((t) => SPAWNER_KEYS[t]);

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
function numberIn(raw: string | undefined): number | undefined {
  const t = raw?.trim() ?? "";
  if (!NUMBER.test(t)) return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

// The groups of a list field such as NPCSpawnEntries=((...),(...)).
function groupsOf(raw: string | undefined): string[] {
  const t = raw?.trim() ?? "";
  if (!t.startsWith("(") || escapedGroupEnd(t, 0) !== t.length) return [];
  return escapedTopLevelGroups(t.slice(1, -1));
}

// One container tuple of the given type; null when it is not one balanced tuple or has no class.
export function parseSpawnContainer(type: SpawnerType, value: string): SpawnContainer | null {
  const t = value.trim();
  if (!t.startsWith("(") || escapedGroupEnd(t, 0) !== t.length) return null;
  const fields = fieldsOf(t.slice(1, -1));
  const spawner = unquotedText(fields.get("npcspawnentriescontainerclassstring") ?? "");
  if (spawner.trim() === "") return null;
  const limits = new Map<string, number | undefined>();
  for (const group of groupsOf(fields.get("npcspawnlimits"))) {
    const limit = fieldsOf(group);
    const dino = unquotedText(limit.get("npcclassstring") ?? "");
    if (dino !== "" && !limits.has(dino)) limits.set(dino, numberIn(limit.get("maxpercentageofdesirednumtoallow")));
  }
  const entries: SpawnEntry[] = [];
  for (const group of groupsOf(fields.get("npcspawnentries"))) {
    const entry = fieldsOf(group);
    const dinos = quotedStrings(entry.get("npcstospawnstrings") ?? "");
    if (dinos.length === 0) continue;
    if (type === "subtract") {
      entries.push({ name: "", dinos, weight: 1 });
      continue;
    }
    const maxPercentage = limits.get(dinos[0]);
    entries.push({
      name: unquotedText(entry.get("anentryname") ?? ""),
      dinos,
      weight: numberIn(entry.get("entryweight")) ?? 1,
      ...(maxPercentage !== undefined ? { maxPercentage } : {}),
    });
  }
  return { type, spawner, entries };
}

// The tuple a container writes; null for a container without a class.
export function formatSpawnContainer(c: SpawnContainer): string | null {
  if (c.spawner.trim() === "") return null;
  const subtract = c.type === "subtract";
  const entries = c.entries.map((e) => ({ ...e, dinos: e.dinos.filter((d) => d.trim() !== "") })).filter((e) => e.dinos.length > 0);
  const groups = entries.map((e) => {
    const dinos = `NPCsToSpawnStrings=(${e.dinos.map(quotedText).join(",")})`;
    if (subtract) return `(${dinos})`;
    const name = e.name.trim() === "" ? e.dinos[0] : e.name;
    return `(AnEntryName=${quotedText(name)},EntryWeight=${Number.isFinite(e.weight) ? numberText(e.weight) : "1"},${dinos})`;
  });
  // One limit per distinct dino, with the percentage of the first entry that lists it.
  const limits = new Map<string, number | undefined>();
  for (const e of entries) for (const d of e.dinos) if (!limits.has(d)) limits.set(d, subtract ? undefined : e.maxPercentage);
  const limitGroups = [...limits].map(([d, p]) => `(NPCClassString=${quotedText(d)}${p !== undefined && Number.isFinite(p) ? `,MaxPercentageOfDesiredNumToAllow=${numberText(p)}` : ""})`);
  return `(NPCSpawnEntriesContainerClassString=${quotedText(c.spawner)},NPCSpawnEntries=(${groups.join(",")}),NPCSpawnLimits=(${limitGroups.join(",")}))`;
}

// Pasted containers ignore case in their type and class when merged.
export const spawnerMergeKey = (c: SpawnContainer) => `${c.type}\n${c.spawner.trim().toLowerCase()}`;

// The table as read: subtract lines, then add lines, then override lines; a line no parser reads
// stays as a read-only row of its key. `values` holds the lists in SPAWNER_TYPES order.
export function readSpawnerRows(values: readonly (readonly string[])[]): SpawnerRow[] {
  const rows: SpawnerRow[] = [];
  for (const type of SPAWNER_READ_ORDER) {
    for (const v of values[SPAWNER_TYPES.indexOf(type)] ?? []) {
      const c = parseSpawnContainer(type, v);
      rows.push(c ? entryRow(c, v) : rawRow(SPAWNER_KEYS[type], v));
    }
  }
  return rows;
}

// The key and value text a row writes (its stored one while untouched), or null for none.
export function spawnerRowValue(row: SpawnerRow): IniLine | null {
  if (isRaw(row)) return { key: row.key, value: row.stored };
  const fresh = formatSpawnContainer(row.entry);
  return fresh === null ? null : { key: SPAWNER_KEYS[row.entry.type], value: row.stored ?? fresh };
}

// The three keys' lists in SPAWNER_TYPES order: each container under the key of its type, in
// table order, so that a container whose type changed moves to its new key in the same write.
export function writeSpawnerLists(rows: readonly SpawnerRow[]): string[][] {
  const lists = SPAWNER_KEY_LIST.map(() => [] as string[]);
  for (const r of rows) {
    const v = spawnerRowValue(r);
    if (v) lists[SPAWNER_KEY_LIST.indexOf(v.key)].push(v.value);
  }
  return lists;
}

export function spawnerLine(row: SpawnerRow): string | null {
  const v = spawnerRowValue(row);
  return v && lineOf(v.key, v.value);
}

export function spawnerLinesAt(rows: readonly SpawnerRow[], indexes: readonly number[]): string[] {
  return indexes.map((i) => spawnerLine(rows[i])).filter((l): l is string => l !== null);
}

// The containers of a pasted text in the order written: every tuple after one of the three keys,
// and every line that starts with "(" and names a container class, read as an add container.
export function parseSpawnerPaste(text: string): SpawnContainer[] {
  const found: { at: number; container: SpawnContainer }[] = [];
  for (const type of SPAWNER_TYPES) {
    for (const { at, tuple } of escapedTuplesAfterKey(text, SPAWNER_KEYS[type])) {
      const container = parseSpawnContainer(type, tuple);
      if (container) found.push({ at, container });
    }
  }
  let at = 0;
  for (const line of text.split("\n")) {
    const t = line.trim();
    if (t.startsWith("(") && /NPCSpawnEntriesContainerClassString\s*=/i.test(t)) {
      const end = escapedGroupEnd(t, 0);
      const container = end < 0 ? null : parseSpawnContainer("add", t.slice(0, end));
      if (container) found.push({ at, container });
    }
    at += line.length + 1;
  }
  return found.sort((a, b) => a.at - b.at).map((f) => f.container);
}

// The selection after the lists were read again: the container of the same type and class, else
// the first container.
export function reselectSpawner(previous: readonly SpawnerRow[], selected: number | null, rows: readonly SpawnerRow[]): number | null {
  const was = selected !== null ? previous[selected] : undefined;
  if (was && !isRaw(was)) {
    const key = spawnerMergeKey(was.entry);
    const at = rows.findIndex((r) => !isRaw(r) && spawnerMergeKey(r.entry) === key);
    if (at >= 0) return at;
  }
  const first = rows.findIndex((r) => !isRaw(r));
  return first >= 0 ? first : null;
}

export const newSpawnEntry = (type: SpawnerType): SpawnEntry => (type === "subtract" ? { name: "", dinos: [""], weight: 1 } : { name: "", dinos: [""], weight: 1, maxPercentage: 1 });

export const isSpawnerEntryRow = (r: SpawnerRow | undefined): r is EntryRow<SpawnContainer> => r !== undefined && !isRaw(r);
