// The engram editor's rows: one per class, from two keys. Rule lines come first in line order (a
// class given twice keeps the place of its first line and the fields of its last); each
// auto-unlock line then marks the row of its class or adds one. Untouched rows write their stored
// lines, and lines neither parser reads stay in place as read-only rows.
import { fieldOf, flagOf, flagText, tupleBody, wholeOf } from "./list-editor/tuple";
import { entryRow, newRowId, rawRow, type ListRow } from "./list-editor/rows";

export const RULE_KEY = "OverrideNamedEngramEntries";
export const UNLOCK_KEY = "EngramEntryAutoUnlocks";
export const AUTO_UNLOCK_ALL_KEY = "bAutoUnlockAllEngrams";
export const ONLY_ALLOW_KEY = "bOnlyAllowSpecifiedEngrams";

export interface Engram {
  className: string;
  level?: number;
  cost?: number;
  hidden: boolean;
  removePrereq: boolean;
  autoUnlock: boolean;
  autoUnlockLevel?: number;
}

// A row's stored lines, per key: each kept while the row is untouched.
export interface EngramStored {
  rule?: string;
  unlock?: string;
}
export type EngramRow = ListRow<Engram> & { storedLines?: EngramStored };

export const emptyEngram = (className = ""): Engram => ({ className, hidden: false, removePrereq: false, autoUnlock: false });

// The fields a rule tuple gives; undefined when the class is missing.
function ruleFields(value: string): (Partial<Engram> & { className: string }) | undefined {
  const body = tupleBody(value);
  if (body === undefined) return undefined;
  const className = fieldOf(body, "EngramClassName")?.trim();
  if (!className) return undefined;
  const out: Partial<Engram> & { className: string } = { className };
  const hidden = flagOf(body, "EngramHidden");
  if (hidden !== undefined) out.hidden = hidden;
  const remove = flagOf(body, "RemoveEngramPreReq");
  if (remove !== undefined) out.removePrereq = remove;
  const cost = wholeOf(body, "EngramPointsCost");
  if (cost !== undefined) out.cost = cost;
  const level = wholeOf(body, "EngramLevelRequirement");
  if (level !== undefined) out.level = level;
  return out;
}

function unlockFields(value: string): { className: string; level: number } | undefined {
  const body = tupleBody(value);
  if (body === undefined) return undefined;
  const className = fieldOf(body, "EngramClassName")?.trim();
  const level = wholeOf(body, "LevelToAutoUnlock");
  return className && level !== undefined ? { className, level } : undefined;
}

export function readEngramRows(rules: readonly string[], unlocks: readonly string[]): EngramRow[] {
  const rows: EngramRow[] = [];
  const byClass = new Map<string, number>();
  for (const v of rules) {
    const f = ruleFields(v);
    if (!f) {
      rows.push(rawRow(RULE_KEY, v));
      continue;
    }
    const at = byClass.get(f.className);
    const entry: Engram = { ...emptyEngram(), ...f };
    if (at === undefined) {
      byClass.set(f.className, rows.length);
      rows.push({ ...entryRow(entry), storedLines: { rule: v } });
    } else rows[at] = { ...rows[at], entry, stored: null, storedLines: {} };
  }
  for (const v of unlocks) {
    const f = unlockFields(v);
    if (!f) {
      rows.push(rawRow(UNLOCK_KEY, v));
      continue;
    }
    const at = byClass.get(f.className);
    if (at === undefined) {
      byClass.set(f.className, rows.length);
      rows.push({ ...entryRow({ ...emptyEngram(f.className), autoUnlock: true, autoUnlockLevel: f.level }), storedLines: { unlock: v } });
    } else {
      const row = rows[at];
      const twice = row.storedLines?.unlock !== undefined;
      rows[at] = { ...row, entry: { ...row.entry!, autoUnlock: true, autoUnlockLevel: f.level }, storedLines: { ...row.storedLines, unlock: twice ? undefined : v } };
    }
  }
  return rows;
}

const onlyClass = (e: Engram) => !e.hidden && !e.removePrereq && e.cost === undefined && e.level === undefined;

export function formatRule(e: Engram, onlyAllow: boolean): string | null {
  const cls = e.className.trim();
  if (!cls) return null;
  if (onlyClass(e)) return onlyAllow ? `(EngramClassName="${cls}",EngramHidden=False)` : null;
  const parts = [`EngramClassName="${cls}"`];
  if (e.hidden) parts.push("EngramHidden=True");
  if (e.cost !== undefined) parts.push(`EngramPointsCost=${Math.floor(e.cost)}`);
  if (e.level !== undefined) parts.push(`EngramLevelRequirement=${Math.floor(e.level)}`);
  if (e.removePrereq) parts.push(`RemoveEngramPreReq=${flagText(true)}`);
  return `(${parts.join(",")})`;
}

export function formatUnlock(e: Engram): string | null {
  const cls = e.className.trim();
  if (!cls || !e.autoUnlock) return null;
  return `(EngramClassName="${cls}",LevelToAutoUnlock=${Math.floor(e.autoUnlockLevel ?? 0)})`;
}

// Both lists in table order: the rule lines of all rows with a class, then the auto-unlock lines
// of rows with the flag. A stored line stands for an untouched row whose line is still written.
export function writeEngramLists(rows: readonly EngramRow[], onlyAllow: boolean): { rules: string[]; unlocks: string[] } {
  const rules: string[] = [];
  const unlocks: string[] = [];
  for (const r of rows) {
    if (r.entry === null) {
      (r.key === RULE_KEY ? rules : unlocks).push(r.stored);
      continue;
    }
    const rule = formatRule(r.entry, onlyAllow);
    if (rule !== null) rules.push(r.storedLines?.rule ?? rule);
    const unlock = formatUnlock(r.entry);
    if (unlock !== null) unlocks.push(r.storedLines?.unlock ?? unlock);
  }
  return { rules, unlocks };
}

export function editedEngram(row: EngramRow, entry: Engram): EngramRow {
  return { id: row.id, entry, stored: null, storedLines: {} };
}

export interface EngramPaste {
  rules: (Partial<Engram> & { className: string })[];
  unlocks: { className: string; level: number }[];
  flags: { key: typeof AUTO_UNLOCK_ALL_KEY | typeof ONLY_ALLOW_KEY; value: string }[];
}

// Each trimmed line read as a rule line, an auto-unlock line or one of the two flags.
export function parseEngramPaste(text: string): EngramPaste {
  const out: EngramPaste = { rules: [], unlocks: [], flags: [] };
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    const rule = /^OverrideNamedEngramEntries\s*=\s*(\(.*\))$/i.exec(line);
    const unlock = /^EngramEntryAutoUnlocks\s*=\s*(\(.*\))$/i.exec(line);
    const flag = /^(bAutoUnlockAllEngrams|bOnlyAllowSpecifiedEngrams)=(True|False)$/.exec(line);
    if (rule) {
      const f = ruleFields(rule[1]);
      if (f) out.rules.push(f);
    } else if (unlock) {
      const f = unlockFields(unlock[1]);
      if (f) out.unlocks.push(f);
    } else if (flag) out.flags.push({ key: flag[1] as EngramPaste["flags"][number]["key"], value: flag[2] });
  }
  return out;
}

// Pasted rules and unlocks merged by class ignoring letter case: fields present replace the row's.
export function mergeEngramPaste(rows: readonly EngramRow[], paste: EngramPaste): EngramRow[] {
  const out = [...rows];
  const find = (cls: string) => out.findIndex((r) => r.entry !== null && r.entry.className.trim().toLowerCase() === cls.toLowerCase());
  const put = (cls: string, change: Partial<Engram>) => {
    const at = find(cls);
    if (at >= 0) out[at] = editedEngram(out[at], { ...out[at].entry!, ...change });
    else out.push({ id: newRowId(), entry: { ...emptyEngram(cls), ...change }, stored: null, storedLines: {} });
  };
  for (const r of paste.rules) put(r.className, r);
  for (const u of paste.unlocks) put(u.className, { autoUnlock: true, autoUnlockLevel: u.level });
  return out;
}
