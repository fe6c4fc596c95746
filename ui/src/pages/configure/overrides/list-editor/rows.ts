// The rows of a list editor: one per line of a repeated key. A row keeps the line it was read
// from until the operator changes it, so an untouched row is written back exactly as stored; a
// line no parser reads stays as a read-only row, written back unchanged in its place.

export interface EntryRow<E> {
  id: number;
  entry: E;
  // The stored value text while the row is as read; null once edited (or for new rows).
  stored: string | null;
}

export interface RawRow {
  id: number;
  entry: null;
  stored: string;
  // The key of the line, for editors that keep several keys in one table.
  key: string;
}

export type ListRow<E> = EntryRow<E> | RawRow;

export const isRaw = <E>(r: ListRow<E>): r is RawRow => r.entry === null;

let nextRowId = 1;
export const newRowId = () => nextRowId++;

export function entryRow<E>(entry: E, stored: string | null = null): EntryRow<E> {
  return { id: newRowId(), entry, stored };
}

export function rawRow(key: string, stored: string): RawRow {
  return { id: newRowId(), entry: null, stored, key };
}

// What one key's list editor is made of: a parser and formatter pair over the value texts (the
// part after "Key="), and the merge key of pasted entries (null: pasted entries are appended).
export interface ListCodec<E> {
  key: string;
  parse: (value: string) => E | null;
  // The value text to write, or null when the entry writes nothing.
  format: (entry: E) => string | null;
  mergeKey: ((entry: E) => string) | null;
}

export function readRows<E>(codec: ListCodec<E>, values: readonly string[]): ListRow<E>[] {
  return values.map((v) => {
    const entry = codec.parse(v);
    return entry === null ? rawRow(codec.key, v) : entryRow(entry, v);
  });
}

// The value texts of the rows in table order: a stored line for untouched and unrecognised rows,
// else the formatter's; entries that format to nothing are left out.
export function writeValues<E>(rows: readonly ListRow<E>[], format: (entry: E) => string | null): string[] {
  const out: string[] = [];
  for (const r of rows) {
    if (isRaw(r)) {
      out.push(r.stored);
      continue;
    }
    const fresh = format(r.entry);
    if (fresh === null) continue;
    out.push(r.stored ?? fresh);
  }
  return out;
}

// A row with its entry changed: from now on written in the formatter's form.
export function editedRow<E>(row: EntryRow<E>, entry: E): EntryRow<E> {
  return { id: row.id, entry, stored: null };
}

// Pasted entries merged into the table: one with the merge key of an existing row replaces it in
// place, others are appended (a pasted entry also replaces an earlier pasted one with its key).
export function mergeEntries<E>(rows: readonly ListRow<E>[], pasted: readonly E[], mergeKey: ((entry: E) => string) | null): ListRow<E>[] {
  const out = [...rows];
  for (const entry of pasted) {
    const k = mergeKey?.(entry);
    const at = k === undefined ? -1 : out.findIndex((r) => !isRaw(r) && mergeKey!(r.entry) === k);
    if (at >= 0) out[at] = editedRow(out[at] as EntryRow<E>, entry);
    else out.push(entryRow(entry));
  }
  return out;
}

// Rows whose text contains the filter, ignoring letter case; an empty filter keeps all. Returned
// with their table positions.
export function filterRows<E>(rows: readonly ListRow<E>[], filter: string, textOf: (entry: E) => string): { row: ListRow<E>; index: number }[] {
  const f = filter.trim().toLowerCase();
  const all = rows.map((row, index) => ({ row, index }));
  if (!f) return all;
  return all.filter(({ row }) => (isRaw(row) ? row.stored : textOf(row.entry)).toLowerCase().includes(f));
}

// The confirmation text of Reset All.
export function resetText(count: number, noun: string): string {
  return `This will remove all ${count} ${noun} ${count === 1 ? "entry" : "entries"}. This action cannot be undone.`;
}

export function footerText(keys: readonly string[]): string {
  return keys.length === 1 ? `Key used: ${keys[0]}` : `Keys used: ${keys.join(", ")}`;
}

// The selection after the table was read again: kept by position, clamped to the table's end.
export function clampSelection(selected: number | null, count: number): number | null {
  if (selected === null || count === 0) return null;
  return Math.min(selected, count - 1);
}

export const lineOf = (key: string, value: string) => `${key}=${value}`;

// The complete line a row writes (its stored one while untouched), or null when it writes none.
export function rowLine<E>(codec: ListCodec<E>, row: ListRow<E>): string | null {
  if (isRaw(row)) return lineOf(row.key, row.stored);
  const fresh = codec.format(row.entry);
  return fresh === null ? null : lineOf(codec.key, row.stored ?? fresh);
}

// The lines of the rows at the given positions, leaving out rows that write none.
export function linesAt<E>(codec: ListCodec<E>, rows: readonly ListRow<E>[], indexes: readonly number[]): string[] {
  return indexes.map((i) => rowLine(codec, rows[i])).filter((l): l is string => l !== null);
}

// Numbers in their shortest decimal form; anything not finite is written 0.
export const numberText = (n: number) => (Number.isFinite(n) ? String(n) : "0");
