import { useCallback, useMemo, useState } from "react";

// The state every per-profile service keeps: one value per profile uuid or tracking id.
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

export interface PerProfileMap<V> {
  map: PerProfile<V>;
  get: (key: string) => V | undefined;
  set: (key: string, value: V) => void;
  update: (key: string, change: (previous: V | undefined) => V) => void;
  // Adds or replaces the given entries and keeps the others.
  merge: (entries: Iterable<readonly [string, V]>) => void;
  // Keeps exactly the given entries.
  replace: (entries: Iterable<readonly [string, V]>) => void;
  retain: (keys: Iterable<string>) => void;
}

// Every changing function is stable for the life of the component, so callbacks built on them
// need no dependency on the map.
export function usePerProfileMap<V>(initial: PerProfile<V> = {}): PerProfileMap<V> {
  const [map, setMap] = useState<PerProfile<V>>(initial);
  const get = useCallback((key: string) => map[key], [map]);
  const set = useCallback((key: string, value: V) => setMap((m) => withEntry(m, key, value)), []);
  const update = useCallback(
    (key: string, change: (previous: V | undefined) => V) => setMap((m) => withEntry(m, key, change(m[key]))),
    [],
  );
  const merge = useCallback((entries: Iterable<readonly [string, V]>) => {
    const list = [...entries];
    setMap((m) => withEntries(m, list));
  }, []);
  const replace = useCallback((entries: Iterable<readonly [string, V]>) => setMap(Object.fromEntries(entries)), []);
  const retain = useCallback((keys: Iterable<string>) => {
    const keep = new Set(keys);
    setMap((m) => onlyKeys(m, keep));
  }, []);
  return useMemo(() => ({ map, get, set, update, merge, replace, retain }), [map, get, set, update, merge, replace, retain]);
}
