// Tables keyed by a value set of the back end (a named union of the contract): a Record over the
// union, so that a value added or renamed on the back end does not compile until the table has it.

// The entries of such a table in the order it lists them, each key typed as the value set's.
export function tableEntries<K extends string, V>(table: Readonly<Record<K, V>>): [K, V][] {
  return Object.entries(table) as [K, V][];
}
