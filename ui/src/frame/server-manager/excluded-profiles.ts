import type { ProfileName } from "../../services/profile-record";

export type { ProfileName };

// The uuids of deleted profiles stay in the stored list until the operator changes the list; any
// change keeps only profiles that still exist.
export function toggleExcluded(excluded: readonly string[], existing: readonly ProfileName[], uuid: string, on: boolean): string[] {
  const known = new Set(existing.map((p) => p.uuid));
  const kept = excluded.filter((u) => known.has(u) && u !== uuid);
  return on ? [...kept, uuid] : kept;
}

// The excluded profiles that still exist, in the order of the profile list.
export function excludedProfiles(excluded: readonly string[], existing: readonly ProfileName[]): ProfileName[] {
  const set = new Set(excluded);
  return existing.filter((p) => set.has(p.uuid));
}
