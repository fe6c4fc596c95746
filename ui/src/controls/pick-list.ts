// The choice rules of the pick lists (servers, profiles, mods): a search over the names, one id
// turned on or off, and "Select All" / "Deselect All" over what the search shows. The lists of ids
// keep the order of choosing; the sets are for pickers that need no order.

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

export function shownAllChosen(chosen: ReadonlySet<string>, shown: readonly string[]): boolean {
  return shown.length > 0 && shown.every((id) => chosen.has(id));
}

// The choice with the given ids all turned on, or all turned off.
export function withShown(chosen: ReadonlySet<string>, shown: readonly string[], on: boolean): Set<string> {
  const next = new Set(chosen);
  for (const id of shown) {
    if (on) next.add(id);
    else next.delete(id);
  }
  return next;
}

// "Select All" over the shown ids, or "Deselect All" when every one is chosen already.
export function toggleShownSet(chosen: ReadonlySet<string>, shown: readonly string[]): Set<string> {
  return withShown(chosen, shown, !shownAllChosen(chosen, shown));
}

export function toggleChoiceSet(chosen: ReadonlySet<string>, id: string): Set<string> {
  return withShown(chosen, [id], !chosen.has(id));
}
