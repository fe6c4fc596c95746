// What the command and config history lists share: the formats a history exports to, and the
// comparison that keeps an unchanged poll from redrawing the list.

export const HISTORY_FORMATS = [
  ["json", "JSON", "Structured data format, best for importing"],
  ["csv", "CSV", "Spreadsheet format, opens in Excel/Google Sheets"],
  ["txt", "Text File", "Human-readable format, best for viewing"],
] as const;
export type HistoryFormat = (typeof HISTORY_FORMATS)[number][0];

// A poll's reply replaces the list only when some entry differs, so an unchanged poll redraws no row.
export function sameEntries<T>(old: readonly T[], fresh: readonly T[]): boolean {
  if (old.length !== fresh.length) return false;
  return old.every((o, i) => JSON.stringify(o) === JSON.stringify(fresh[i]));
}
