// Per-class dino customisation: one table row per creature class, read from and written to eight
// repeated Game.ini keys (two prevention lists and six multiplier lists).
import { fieldOf, tupleBody } from "./list-editor/tuple";
import { newRowId, numberText } from "./list-editor/rows";

export const PREVENT_TAME_KEY = "PreventDinoTameClassNames";
export const PREVENT_BREED_KEY = "PreventBreedingForClassNames";

export type DinoMultiplier = "wildDamage" | "wildResistance" | "tamedDamage" | "tamedResistance" | "tamedSpeed" | "tamedStamina";

export const DINO_MULTIPLIER_KEYS: readonly (readonly [string, DinoMultiplier])[] = [
  ["DinoClassDamageMultipliers", "wildDamage"],
  ["DinoClassResistanceMultipliers", "wildResistance"],
  ["TamedDinoClassDamageMultipliers", "tamedDamage"],
  ["TamedDinoClassResistanceMultipliers", "tamedResistance"],
  ["TamedDinoClassSpeedMultipliers", "tamedSpeed"],
  ["TamedDinoClassStaminaMultipliers", "tamedStamina"],
];

// The eight keys in the order they are read, written and copied.
export const DINO_CLASS_KEYS: readonly string[] = [PREVENT_TAME_KEY, PREVENT_BREED_KEY, ...DINO_MULTIPLIER_KEYS.map(([k]) => k)];
// The order in which classes named only in the keys are appended to the table.
const APPEND_ORDER: readonly string[] = [...DINO_MULTIPLIER_KEYS.map(([k]) => k), PREVENT_TAME_KEY, PREVENT_BREED_KEY];

export type DinoClassEntry = { className: string; tameable: boolean; breedable: boolean } & Partial<Record<DinoMultiplier, number>>;

export interface DinoClassRow {
  id: number;
  entry: DinoClassEntry;
  // Per key, the value text the row was read from; null once the operator changed the row.
  stored: Partial<Record<string, string>> | null;
}
// A line no parser reads, kept as a read-only row and written back unchanged.
export interface DinoRawRow {
  id: number;
  entry: null;
  key: string;
  stored: string;
}
export type DinoRow = DinoClassRow | DinoRawRow;

export const isDinoRaw = (r: DinoRow): r is DinoRawRow => r.entry === null;

const UNSIGNED = /^(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

// One multiplier line: the class and an unsigned number, both required.
export function parseMultiplierTuple(value: string): { className: string; multiplier: number } | null {
  const body = tupleBody(value.replace(/\s+/g, " "));
  if (body === undefined) return null;
  const className = fieldOf(body, "ClassName")?.trim();
  const text = fieldOf(body, "Multiplier")?.trim() ?? "";
  if (!className || !UNSIGNED.test(text)) return null;
  const multiplier = Number(text);
  return Number.isFinite(multiplier) ? { className, multiplier } : null;
}

// A prevention value: the class with one surrounding pair of double quotes removed.
export function parsePreventedClass(value: string): string | null {
  const t = value.trim();
  const name = (t.length >= 2 && t.startsWith('"') && t.endsWith('"') ? t.slice(1, -1) : t).trim();
  return name === "" ? null : name;
}

interface KeyReading {
  // Per key, the classes it names with the value text of each.
  named: Map<string, Map<string, string>>;
  raw: DinoRawRow[];
  multipliers: Map<string, Partial<Record<DinoMultiplier, number>>>;
}

function readKeys(values: readonly (readonly string[])[]): KeyReading {
  const named = new Map<string, Map<string, string>>();
  const raw: DinoRawRow[] = [];
  const multipliers = new Map<string, Partial<Record<DinoMultiplier, number>>>();
  DINO_CLASS_KEYS.forEach((key, i) => {
    const classes = new Map<string, string>();
    named.set(key, classes);
    const field = DINO_MULTIPLIER_KEYS.find(([k]) => k === key)?.[1];
    for (const v of values[i] ?? []) {
      if (field) {
        const t = parseMultiplierTuple(v);
        if (!t || classes.has(t.className)) {
          raw.push({ id: newRowId(), entry: null, key, stored: v });
          continue;
        }
        classes.set(t.className, v);
        multipliers.set(t.className, { ...multipliers.get(t.className), [field]: t.multiplier });
      } else {
        const c = parsePreventedClass(v);
        if (c === null || classes.has(c)) raw.push({ id: newRowId(), entry: null, key, stored: v });
        else classes.set(c, v);
      }
    }
  });
  return { named, raw, multipliers };
}

// The table rebuilt from the eight keys' lines: rows with a class keep their place (several rows
// of one class collapse into the first, a class no key names any more keeps its row), classes
// named only in the keys are appended in the keys' order, unreadable lines follow as read-only
// rows and rows with a blank class go last.
export function rebuildDinoRows(values: readonly (readonly string[])[], previous: readonly DinoRow[] = []): DinoRow[] {
  const { named, raw, multipliers } = readKeys(values);
  const tameBlocked = named.get(PREVENT_TAME_KEY)!;
  const breedBlocked = named.get(PREVENT_BREED_KEY)!;
  const rowFor = (className: string, own?: DinoClassEntry): DinoClassRow => {
    const stored: Record<string, string> = {};
    for (const key of DINO_CLASS_KEYS) {
      const v = named.get(key)!.get(className);
      if (v !== undefined) stored[key] = v;
    }
    return {
      id: newRowId(),
      entry: {
        className,
        tameable: tameBlocked.has(className) ? false : (own?.tameable ?? true),
        breedable: breedBlocked.has(className) ? false : (own?.breedable ?? true),
        ...multipliers.get(className),
      },
      stored,
    };
  };
  const seen = new Set<string>();
  const out: DinoRow[] = [];
  const blanks: DinoRow[] = [];
  for (const r of previous) {
    if (isDinoRaw(r)) continue;
    const c = r.entry.className.trim();
    if (c === "") {
      blanks.push(r);
      continue;
    }
    if (seen.has(r.entry.className)) continue;
    seen.add(r.entry.className);
    out.push(rowFor(r.entry.className, r.entry));
  }
  for (const key of APPEND_ORDER) {
    for (const c of named.get(key)!.keys()) {
      if (seen.has(c)) continue;
      seen.add(c);
      out.push(rowFor(c));
    }
  }
  return [...out, ...raw, ...blanks];
}

// The value text of a row under one key, or undefined when the row writes no line there.
function valueUnder(row: DinoClassRow, key: string): string | undefined {
  const e = row.entry;
  if (e.className.trim() === "") return undefined;
  let fresh: string | undefined;
  if (key === PREVENT_TAME_KEY) fresh = e.tameable ? undefined : `"${e.className}"`;
  else if (key === PREVENT_BREED_KEY) fresh = e.breedable ? undefined : `"${e.className}"`;
  else {
    const field = DINO_MULTIPLIER_KEYS.find(([k]) => k === key)![1];
    const n = e[field];
    fresh = n !== undefined && Number.isFinite(n) ? `(ClassName="${e.className}",Multiplier=${numberText(n)})` : undefined;
  }
  if (fresh === undefined) return undefined;
  return row.stored?.[key] ?? fresh;
}

// All eight keys' value lists, in the order of DINO_CLASS_KEYS, rows in table order.
export function writeDinoLists(rows: readonly DinoRow[]): string[][] {
  return DINO_CLASS_KEYS.map((key) => {
    const out: string[] = [];
    for (const r of rows) {
      if (isDinoRaw(r)) {
        if (r.key === key) out.push(r.stored);
        continue;
      }
      const v = valueUnder(r, key);
      if (v !== undefined) out.push(v);
    }
    return out;
  });
}

// The complete lines of the given rows, grouped by key in the keys' order.
export function dinoLinesAt(rows: readonly DinoRow[], indexes: readonly number[]): string[] {
  const chosen = indexes.map((i) => rows[i]);
  return writeDinoLists(chosen).flatMap((values, k) => values.map((v) => `${DINO_CLASS_KEYS[k]}=${v}`));
}

export function editedDinoRow(row: DinoClassRow, entry: DinoClassEntry): DinoClassRow {
  return { id: row.id, entry, stored: null };
}

export const newDinoRow = (): DinoClassRow => ({ id: newRowId(), entry: { className: "", tameable: true, breedable: true }, stored: null });

const CREATURE_CLASS = /^\w+_Character_\w*_C$/;

export interface DinoPaste {
  notTameable: Set<string>;
  notBreedable: Set<string>;
  multipliers: Map<string, Partial<Record<DinoMultiplier, number>>>;
  // Every class named anywhere in the text, in the order first named.
  classes: string[];
  notUnderstood: string[];
}

// Reads a pasted text line by line; a line of another key or a tuple that cannot be read is left
// out and reported rather than guessed at.
export function parseDinoPaste(text: string): DinoPaste {
  const out: DinoPaste = { notTameable: new Set(), notBreedable: new Set(), multipliers: new Map(), classes: [], notUnderstood: [] };
  const name = (c: string) => {
    if (!out.classes.includes(c)) out.classes.push(c);
  };
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "") continue;
    const eq = line.indexOf("=");
    if (eq < 0) {
      if (CREATURE_CLASS.test(line)) {
        out.notTameable.add(line);
        name(line);
      } else out.notUnderstood.push(line);
      continue;
    }
    const key = line.slice(0, eq).trim();
    const value = line.slice(eq + 1);
    if (key === PREVENT_TAME_KEY || key === PREVENT_BREED_KEY) {
      const c = parsePreventedClass(value);
      if (c === null) {
        out.notUnderstood.push(line);
        continue;
      }
      (key === PREVENT_TAME_KEY ? out.notTameable : out.notBreedable).add(c);
      name(c);
      continue;
    }
    const field = DINO_MULTIPLIER_KEYS.find(([k]) => k === key)?.[1];
    const t = field ? parseMultiplierTuple(value) : null;
    if (!field || !t) {
      out.notUnderstood.push(line);
      continue;
    }
    out.multipliers.set(t.className, { ...out.multipliers.get(t.className), [field]: t.multiplier });
    name(t.className);
  }
  return out;
}

// The paste applied: every class it names gets a row (the existing one of exactly that class, or a
// new one), its flags set from the paste's prevention lines and the pasted multipliers replacing its own.
export function applyDinoPaste(rows: readonly DinoRow[], paste: DinoPaste): DinoRow[] {
  const out = [...rows];
  for (const c of paste.classes) {
    const at = out.findIndex((r) => !isDinoRaw(r) && r.entry.className === c);
    const base = at >= 0 ? (out[at] as DinoClassRow) : newDinoRow();
    const entry: DinoClassEntry = { ...base.entry, className: c, tameable: !paste.notTameable.has(c), breedable: !paste.notBreedable.has(c), ...paste.multipliers.get(c) };
    const row = editedDinoRow(base, entry);
    if (at >= 0) out[at] = row;
    else out.push(row);
  }
  return out;
}
