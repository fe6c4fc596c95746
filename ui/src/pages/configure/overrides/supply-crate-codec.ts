// The supply crate overrides of Game.ini: one ConfigOverrideSupplyCrateItems line per crate, four
// levels deep (crate, item set, item entry, item).
import { escapedGroupEnd, escapedTuplesAfterKey, flagText, listElements, quotedText, topLevelFields, unquotedText } from "./list-editor/tuple";
import { isRaw, type ListCodec, type ListRow } from "./list-editor/rows";

export interface CrateItem {
  item: string;
  weight: number;
}
export interface CrateEntry {
  name: string;
  weight: number;
  minQty: number;
  maxQty: number;
  minQuality: number;
  maxQuality: number;
  forceBlueprint: boolean;
  blueprintChance: number;
  // Written only when the line carried them.
  forcePreventGrinding?: boolean;
  statClampsMultiplier?: number;
  items: CrateItem[];
}
export interface CrateSet {
  name: string;
  minItems: number;
  maxItems: number;
  power: number;
  weight: number;
  noReplacement: boolean;
  entries: CrateEntry[];
}
export interface SupplyCrate {
  classString: string;
  minSets: number;
  maxSets: number;
  power: number;
  noReplacement: boolean;
  appendItemSets: boolean;
  appendPreventIncrease: boolean;
  sets: CrateSet[];
}

export const CRATE_KEY = "ConfigOverrideSupplyCrateItems";

export const newCrate = (): SupplyCrate => ({ classString: "", minSets: 1, maxSets: 1, power: 1, noReplacement: false, appendItemSets: false, appendPreventIncrease: false, sets: [] });
export const newCrateSet = (): CrateSet => ({ name: "", minItems: 1, maxItems: 1, power: 1, weight: 1, noReplacement: false, entries: [] });
export const newCrateEntry = (): CrateEntry => ({ name: "", weight: 1, minQty: 1, maxQty: 1, minQuality: 1, maxQuality: 1, forceBlueprint: false, blueprintChance: 0, items: [] });
export const newCrateItem = (): CrateItem => ({ item: "", weight: 1 });

const finiteOr = (n: number | undefined, fallback: number) => (n !== undefined && Number.isFinite(n) ? n : fallback);
const numberValue = (v: string | undefined): number | undefined => {
  if (v === undefined || v.trim() === "") return undefined;
  const n = Number(v.trim());
  return Number.isFinite(n) ? n : undefined;
};
const flagValue = (v: string | undefined): boolean | undefined => {
  const t = v?.trim().toLowerCase();
  return t === "true" ? true : t === "false" ? false : undefined;
};

type Fields = Map<string, string>;
const num = (f: Fields, name: string, fallback = 1) => finiteOr(numberValue(f.get(name.toLowerCase())), fallback);
const flag = (f: Fields, name: string) => flagValue(f.get(name.toLowerCase())) ?? false;
const text = (f: Fields, name: string) => {
  const v = f.get(name.toLowerCase());
  return v === undefined ? "" : unquotedText(v);
};

// The fields of one parenthesised group, or undefined when it is not one.
function groupFields(group: string): Fields | undefined {
  const g = group.trim();
  if (!g.startsWith("(") || escapedGroupEnd(g, 0) !== g.length) return undefined;
  return topLevelFields(g.slice(1, -1));
}

function parseEntry(f: Fields): CrateEntry {
  const classes = (listElements(f.get("itemclassstrings")) ?? []).map(unquotedText);
  const weights = (listElements(f.get("itemsweights")) ?? []).map((w) => finiteOr(numberValue(w), 1));
  const count = Math.min(classes.length, weights.length);
  const entry: CrateEntry = {
    name: text(f, "ItemEntryName"),
    weight: num(f, "EntryWeight"),
    minQty: num(f, "MinQuantity"),
    maxQty: num(f, "MaxQuantity"),
    minQuality: num(f, "MinQuality"),
    maxQuality: num(f, "MaxQuality"),
    forceBlueprint: flag(f, "bForceBlueprint"),
    blueprintChance: num(f, "ChanceToBeBlueprintOverride", 0),
    items: classes.slice(0, count).map((item, i) => ({ item, weight: weights[i] })),
  };
  if (f.has("bforcepreventgrinding")) entry.forcePreventGrinding = flag(f, "bForcePreventGrinding");
  if (f.has("itemstatclampsmultiplier")) entry.statClampsMultiplier = num(f, "ItemStatClampsMultiplier");
  return entry;
}

function parseSet(f: Fields): CrateSet {
  return {
    name: text(f, "SetName"),
    minItems: num(f, "MinNumItems"),
    maxItems: num(f, "MaxNumItems"),
    power: num(f, "NumItemsPower"),
    weight: num(f, "SetWeight"),
    noReplacement: flag(f, "bItemsRandomWithoutReplacement"),
    entries: groupsOf(f.get("itementries")).map(parseEntry),
  };
}

// The field maps of the groups of a list value; a list missing or unreadable has none, a group
// that is not one is skipped.
function groupsOf(value: string | undefined): Fields[] {
  return (listElements(value) ?? []).map(groupFields).filter((g): g is Fields => g !== undefined);
}

// A crate tuple, or null when it is not balanced or names no crate class.
export function parseCrate(value: string): SupplyCrate | null {
  const f = groupFields(value);
  if (!f) return null;
  const classString = text(f, "SupplyCrateClassString");
  if (classString.trim() === "") return null;
  const sets = f.get("itemsets");
  // A set list given but not closed properly is a line we cannot read, not a crate without sets.
  if (sets !== undefined && listElements(sets) === undefined) return null;
  return {
    classString,
    minSets: num(f, "MinItemSets"),
    maxSets: num(f, "MaxItemSets"),
    power: num(f, "NumItemSetsPower"),
    noReplacement: flag(f, "bSetsRandomWithoutReplacement"),
    appendItemSets: flag(f, "bAppendItemSets"),
    appendPreventIncrease: flag(f, "bAppendPreventIncreasingMinMaxItemSets"),
    sets: groupsOf(sets).map(parseSet),
  };
}

// Numbers in their shortest decimal form; anything not finite is written as the fallback.
const n = (v: number, fallback = 1) => String(Number.isFinite(v) ? v : fallback);

function formatEntry(e: CrateEntry): string | null {
  const items = e.items.filter((i) => i.item.trim() !== "");
  if (items.length === 0) return null;
  const name = e.name.trim();
  const parts = [
    ...(name ? [`ItemEntryName=${quotedText(name)}`] : []),
    `EntryWeight=${n(e.weight)}`,
    `ItemClassStrings=(${items.map((i) => quotedText(i.item)).join(",")})`,
    `ItemsWeights=(${items.map((i) => n(i.weight)).join(",")})`,
    `MinQuantity=${n(e.minQty)}`,
    `MaxQuantity=${n(e.maxQty)}`,
    `MinQuality=${n(e.minQuality)}`,
    `MaxQuality=${n(e.maxQuality)}`,
    `bForceBlueprint=${flagText(e.forceBlueprint)}`,
    `ChanceToBeBlueprintOverride=${n(e.blueprintChance, 0)}`,
  ];
  if (e.forcePreventGrinding !== undefined) parts.push(`bForcePreventGrinding=${flagText(e.forcePreventGrinding)}`);
  if (e.statClampsMultiplier !== undefined) parts.push(`ItemStatClampsMultiplier=${n(e.statClampsMultiplier)}`);
  return `(${parts.join(",")})`;
}

function formatSet(s: CrateSet): string | null {
  const entries = s.entries.map(formatEntry).filter((e): e is string => e !== null);
  if (entries.length === 0) return null;
  const name = s.name.trim();
  return `(${[
    ...(name ? [`SetName=${quotedText(name)}`] : []),
    `MinNumItems=${n(s.minItems)}`,
    `MaxNumItems=${n(s.maxItems)}`,
    `NumItemsPower=${n(s.power)}`,
    `SetWeight=${n(s.weight)}`,
    `bItemsRandomWithoutReplacement=${flagText(s.noReplacement)}`,
    `ItemEntries=(${entries.join(",")})`,
  ].join(",")})`;
}

// The crate's tuple, or null while it has a blank class or no complete set.
export function formatCrate(c: SupplyCrate): string | null {
  if (c.classString.trim() === "") return null;
  const sets = c.sets.map(formatSet).filter((s): s is string => s !== null);
  if (sets.length === 0) return null;
  return `(${[
    `SupplyCrateClassString=${quotedText(c.classString)}`,
    `MinItemSets=${n(c.minSets)}`,
    `MaxItemSets=${n(c.maxSets)}`,
    `NumItemSetsPower=${n(c.power)}`,
    `bSetsRandomWithoutReplacement=${flagText(c.noReplacement)}`,
    `bAppendItemSets=${flagText(c.appendItemSets)}`,
    `bAppendPreventIncreasingMinMaxItemSets=${flagText(c.appendPreventIncrease)}`,
    `ItemSets=(${sets.join(",")})`,
  ].join(",")})`;
}

const crateKey = (cls: string) => cls.trim().toLowerCase();

export const crateCodec: ListCodec<SupplyCrate> = {
  key: CRATE_KEY,
  parse: parseCrate,
  format: formatCrate,
  mergeKey: (c) => crateKey(c.classString),
};

// The crate class a stored value names, read without parsing the whole tuple.
function storedClass(value: string): string | undefined {
  const m = /SupplyCrateClassString\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^,()]*))/i.exec(value);
  return m ? (m[1] !== undefined ? m[1].replace(/\\(.)/g, "$1") : m[2]) : undefined;
}

// The values to write for the table. Untouched and unreadable rows write their stored text; an
// edited crate its new tuple, or, while that is incomplete, the value currently stored for the
// same crate class, so an unfinished edit never erases a crate; a crate not read from a line (new
// or pasted) writes nothing until it is complete. The stored values are asked for only then.
export function writeCrates(rows: readonly ListRow<SupplyCrate>[], current: () => readonly string[], wasRead: (rowId: number) => boolean): string[] {
  const out: (string | SupplyCrate)[] = [];
  let incomplete = false;
  for (const r of rows) {
    if (isRaw(r) || r.stored !== null) out.push(r.stored!);
    else {
      const fresh = formatCrate(r.entry);
      if (fresh !== null) out.push(fresh);
      else if (wasRead(r.id)) {
        out.push(r.entry);
        incomplete = true;
      }
    }
  }
  if (!incomplete) return out as string[];
  // Stored values not already written by a row of their own, by crate class.
  const used = new Map<string, number>();
  for (const r of rows) if (isRaw(r) || r.stored !== null) used.set(r.stored!, (used.get(r.stored!) ?? 0) + 1);
  const kept = new Map<string, string[]>();
  for (const v of current()) {
    const u = used.get(v) ?? 0;
    if (u > 0) {
      used.set(v, u - 1);
      continue;
    }
    const cls = storedClass(v);
    if (cls === undefined) continue;
    const k = crateKey(cls);
    kept.set(k, [...(kept.get(k) ?? []), v]);
  }
  const result: string[] = [];
  for (const v of out) {
    if (typeof v === "string") result.push(v);
    else {
      const line = kept.get(crateKey(v.classString))?.shift();
      if (line !== undefined) result.push(line);
    }
  }
  return result;
}

// A pasted text: every tuple after the key, and every line that is a bare tuple on its own.
export function parseCratePaste(text: string): SupplyCrate[] {
  const tuples = escapedTuplesAfterKey(text, CRATE_KEY).map((t) => t.tuple);
  for (const line of text.split(/\r?\n/)) {
    const t = line.trim();
    if (t.startsWith("(") && t.endsWith(")")) tuples.push(t);
  }
  return tuples.map(parseCrate).filter((c): c is SupplyCrate => c !== null);
}

// What the search matches: the crate class and its set names.
export const crateSearchText = (c: SupplyCrate) => [c.classString, ...c.sets.map((s) => s.name)].join("\n");
