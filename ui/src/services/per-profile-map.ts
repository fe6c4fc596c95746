// The state every per-profile service keeps (in a KeyedStore, keyed-store.ts): one value per
// profile uuid or tracking id.
export type PerProfile<V> = Readonly<Record<string, V>>;

export function withEntry<V>(map: PerProfile<V>, key: string, value: V): PerProfile<V> {
  return { ...map, [key]: value };
}

export function withEntries<V>(map: PerProfile<V>, entries: Iterable<readonly [string, V]>): PerProfile<V> {
  return { ...map, ...Object.fromEntries(entries) };
}

// Drops the keys of profiles that are gone; answers the same object when nothing is dropped, so
// that a provider reacting to the profile list does not re-render for nothing.
export function onlyKeys<V>(map: PerProfile<V>, keep: ReadonlySet<string>): PerProfile<V> {
  const kept = Object.entries(map).filter(([key]) => keep.has(key));
  return kept.length === Object.keys(map).length ? map : Object.fromEntries(kept);
}
