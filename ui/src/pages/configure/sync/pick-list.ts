// Choice rules shared by the sync pickers: chosen ids keep the order of choosing.

export function matchesSearch(search: string, ...fields: (string | undefined)[]): boolean {
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return fields.some((f) => (f ?? "").toLowerCase().includes(q));
}

export function toggleChoice(chosen: readonly string[], id: string): string[] {
  return chosen.includes(id) ? chosen.filter((c) => c !== id) : [...chosen, id];
}

// "Select All" adds every shown id; "Deselect All" (when all shown are chosen) removes them.
export function toggleShown(chosen: readonly string[], shown: readonly string[]): string[] {
  const allShown = shown.length > 0 && shown.every((id) => chosen.includes(id));
  if (allShown) return chosen.filter((c) => !shown.includes(c));
  return [...chosen, ...shown.filter((id) => !chosen.includes(id))];
}
