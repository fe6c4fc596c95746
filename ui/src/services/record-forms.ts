// A page's form of a record: the same fields, each holding a value, where the record may hold none
// (null, or a field the back end fills in when it is left out).
export type Filled<T> = { [K in keyof T]-?: Exclude<T[K], null | undefined> };

// The record's fields where it has them, the defaults' where it holds none.
export function filled<T extends object>(record: T | null | undefined, defaults: Filled<T>): Filled<T> {
  const out: Record<string, unknown> = { ...defaults };
  if (record)
    for (const [key, value] of Object.entries(record)) if (key in defaults && value !== null && value !== undefined) out[key] = value;
  return out as Filled<T>;
}

// Free JSON (a pasted copy) read over a record's defaults: each field it holds with a value of the
// default's kind; the others keep the default.
export function overDefaults<T extends object>(defaults: T, json: Record<string, unknown>): T {
  const out: Record<string, unknown> = Object.fromEntries(Object.entries(defaults));
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = json[key];
    if (value !== null && value !== undefined && typeof value === typeof fallback) out[key] = value;
  }
  return out as T;
}
