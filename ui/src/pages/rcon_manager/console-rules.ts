// What the live console shows and writes, without the page: the entries of a selection, their
// filters, the connection badge, the time range and the export texts.
import type { GameLogRow } from "../../services/game-logs";
import type { InstalledServer } from "../../services/installed-servers";

export const ALL_SERVERS = "__all__";
// Entries shown at once in the view of every server.
export const ALL_SERVERS_ROWS = 200;

// An entry as the view draws it; `server` is set in the view of every server.
export interface ConsoleEntry extends GameLogRow {
  server?: string;
}

const seconds = (t: string | number): number => (typeof t === "number" ? t : Number(t) || 0);

// The entries of the selection, oldest first: one server's own list, or the newest entries of
// every server tagged with its name.
export function shownEntries(selection: string, logs: Record<string, readonly GameLogRow[] | undefined>, servers: readonly InstalledServer[]): readonly ConsoleEntry[] {
  if (selection !== ALL_SERVERS) return logs[selection] ?? [];
  const names = new Map(servers.map((s) => [s.uuid, s.name]));
  const all: ConsoleEntry[] = [];
  for (const [uuid, rows] of Object.entries(logs)) {
    for (const row of rows ?? []) all.push({ ...row, server: names.get(uuid) ?? "Unknown" });
  }
  // Newest first to cut, then the view's order; equal times keep their stored order.
  const order = all.map((e, i) => [e, i] as const);
  order.sort(([a, ia], [b, ib]) => seconds(b.timestamp) - seconds(a.timestamp) || ib - ia);
  return order
    .slice(0, ALL_SERVERS_ROWS)
    .map(([e]) => e)
    .reverse();
}

// "player_join" as a reader names it: "Player Join".
export function typeLabel(logType: string): string {
  return logType
    .split("_")
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

export function logTypesOf(entries: readonly ConsoleEntry[]): string[] {
  return [...new Set(entries.map((e) => e.log_type))].sort();
}

const TYPE_TONES: Record<string, string> = {
  player_join: "green",
  player_leave: "yellow",
  player_death: "red",
  dino_death: "orange",
  tame: "blue",
  tribe: "purple",
};

export function typeTone(logType: string): string {
  return TYPE_TONES[logType] ?? "grey";
}

export const ALL_TYPES = "all";

// The type filter first, then the text searched in the content, case aside.
export function filterEntries(entries: readonly ConsoleEntry[], logType: string, search: string): ConsoleEntry[] {
  const needle = search.trim().toLowerCase();
  return entries.filter(
    (e) => (logType === ALL_TYPES || e.log_type === logType) && (needle === "" || e.log_content.toLowerCase().includes(needle)),
  );
}

export function entryTime(e: ConsoleEntry): string {
  return new Date(seconds(e.timestamp) * 1000).toLocaleString();
}

// The line a row copies, and a text export writes: the server only where the entry carries one.
export function entryLine(e: ConsoleEntry, typeInCapitals: boolean): string {
  const server = e.server !== undefined ? ` [${e.server}]` : "";
  const kind = typeInCapitals ? e.log_type.toUpperCase() : e.log_type;
  return `[${entryTime(e)}]${server} [${kind}] ${e.log_content}`;
}

// A time range of whole local days: from the first day's midnight to the last millisecond of the
// last day, both as Unix seconds.
export function dayRangeSeconds(first: Date, last: Date = first): { start: number; end: number } {
  const start = new Date(first.getFullYear(), first.getMonth(), first.getDate()).getTime();
  const end = new Date(last.getFullYear(), last.getMonth(), last.getDate(), 23, 59, 59, 999).getTime();
  return { start: Math.floor(start / 1000), end: Math.floor(end / 1000) };
}

// "Jan 05, 2026".
export function shortDay(d: Date): string {
  return d.toLocaleDateString("en-US", { month: "short", day: "2-digit", year: "numeric" });
}

export function rangeLabel(first: Date | null, last: Date | null): string {
  if (!first) return "Select date range";
  if (!last || last.getTime() === first.getTime()) return shortDay(first);
  return `${shortDay(first)} - ${shortDay(last)}`;
}

// Connection badge of the card head.
export type Connectivity = boolean | undefined;
export type BadgeTone = "neutral" | "alarm" | "normal";

export interface ServerState {
  name: string;
  running: boolean;
  rcon: Connectivity;
}

export interface ConnectionBadge {
  text: string;
  tone: BadgeTone;
  // For the view of every server: the names under each heading, empty groups left out.
  groups: { title: string; names: string[] }[];
}

export function singleBadge(s: ServerState): ConnectionBadge {
  if (!s.running) return { text: "Offline", tone: "neutral", groups: [] };
  if (s.rcon === undefined) return { text: "Unknown", tone: "neutral", groups: [] };
  return s.rcon ? { text: "Connected", tone: "normal", groups: [] } : { text: "Disconnected", tone: "alarm", groups: [] };
}

export function allServersBadge(states: readonly ServerState[]): ConnectionBadge {
  const connected = states.filter((s) => s.running && s.rcon === true).map((s) => s.name);
  const disconnected = states.filter((s) => s.running && s.rcon === false).map((s) => s.name);
  const unknown = states.filter((s) => s.running && s.rcon === undefined).map((s) => s.name);
  const offline = states.filter((s) => !s.running).map((s) => s.name);
  const running = connected.length + disconnected.length + unknown.length;
  let tone: BadgeTone = "neutral";
  if (running > 0 && connected.length === 0) tone = "alarm";
  else if (running > 0 && connected.length === running) tone = "normal";
  const groups = [
    { title: `Connected (${connected.length}):`, names: connected },
    { title: `Disconnected (${disconnected.length}):`, names: disconnected },
    { title: `Offline (${offline.length}):`, names: offline },
    { title: `Unknown (${unknown.length}):`, names: unknown },
  ].filter((g) => g.names.length > 0);
  return { text: `${connected.length}/${running} Connected (${offline.length} Offline)`, tone, groups };
}

// Deletion ranges of "Manage Logs": label, value, days (0 for every entry).
export const DELETION_RANGES = [
  ["Last 24 hours", "24h", 1],
  ["Last 3 days", "3d", 3],
  ["Last 7 days", "7d", 7],
  ["Last 14 days", "14d", 14],
  ["Last 1 month", "1m", 30],
  ["Last 3 months", "3m", 90],
  ["All logs", "all", 0],
] as const;

export type DeletionRange = (typeof DELETION_RANGES)[number];

export function deletionRange(value: string): DeletionRange {
  return DELETION_RANGES.find((r) => r[1] === value) ?? DELETION_RANGES[2];
}

export function deletionNotice(range: DeletionRange): string {
  return range[1] === "all" ? "All logs for this server will be permanently deleted." : `Logs older than ${range[0].toLowerCase()} will be permanently deleted.`;
}

export function plural(n: number, word: string): string {
  return `${n.toLocaleString("en-US")} ${word}${n === 1 ? "" : "s"}`;
}

// Export formats: label, value (the extension), hint.
export const EXPORT_FORMATS = [
  ["Text File (.txt)", "txt", "Plain text format with timestamps and log types"],
  ["JSON File (.json)", "json", "JSON format for programmatic processing"],
  ["CSV File (.csv)", "csv", "CSV format for spreadsheet applications"],
] as const;

export type ExportFormat = (typeof EXPORT_FORMATS)[number][1];

export function exportFileName(serverName: string, now: Date, extension: string): string {
  return `${serverName}_console_logs_${now.toISOString().replace(/[:.]/g, "-")}.${extension}`;
}

export function exportText(entries: readonly ConsoleEntry[]): string {
  return entries.map((e) => entryLine(e, false)).join("\n");
}

export interface ExportRecord {
  timestamp: string | number;
  date: string;
  server: string;
  log_type: string;
  content: string;
  source: string;
}

export function exportRecords(entries: readonly ConsoleEntry[], serverName: string): ExportRecord[] {
  return entries.map((e) => ({
    timestamp: e.timestamp,
    date: new Date(seconds(e.timestamp) * 1000).toISOString(),
    server: e.server ?? serverName,
    log_type: e.log_type,
    content: e.log_content,
    source: e.source,
  }));
}

export const CSV_HEADERS = ["Date", "Server", "Type", "Content", "Source"];
export const CSV_FIELDS = ["date", "server", "log_type", "content", "source"];
