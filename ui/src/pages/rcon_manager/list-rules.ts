// What the history, players and pools tabs decide without the page: server names, filters, the
// copy and export records, and the pool form's coupling and checks.
import { dayRangeSeconds } from "./console-rules";
import type { HistoryFormat } from "../../controls/history-lists";
import type { DayRange } from "../../controls/DateRangePicker";
import type { PlayerOnServer } from "../../services/players";
import type { CommandHistoryEntry, CommandPool, CommandPoolItemInput, CreateCommandPoolRequest } from "../../shell/contract";

export type HistoryEntry = CommandHistoryEntry;

export type Names = ReadonlyMap<string, string>;

export function historyServerName(e: HistoryEntry, names: Names): string {
  if (e.profile_uuid === null) return "Broadcast";
  return names.get(e.profile_uuid) ?? "Unknown Server";
}

export const ALL = "all";
export const BROADCAST_ONLY = "broadcast";

export interface HistoryFilters {
  search: string;
  status: "all" | "success" | "failed";
  server: string;
  type: string;
  range: DayRange;
}

export function filterHistory(entries: readonly HistoryEntry[], f: HistoryFilters, names: Names): HistoryEntry[] {
  const needle = f.search.trim().toLowerCase();
  const span = f.range.first ? dayRangeSeconds(f.range.first, f.range.last ?? f.range.first) : null;
  return entries.filter((e) => {
    if (f.status === "success" && !e.success) return false;
    if (f.status === "failed" && e.success) return false;
    if (f.server === BROADCAST_ONLY ? e.profile_uuid !== null : f.server !== ALL && e.profile_uuid !== f.server) return false;
    if (f.type !== ALL && e.execution_type !== f.type) return false;
    if (span && (e.timestamp < span.start || e.timestamp > span.end)) return false;
    if (!needle) return true;
    return [e.command, e.response ?? "", historyServerName(e, names), e.execution_type].some((t) => t.toLowerCase().includes(needle));
  });
}

// The server filter's entries after "All Servers" and "Broadcast Only": each server present, by name.
export function historyServers(entries: readonly HistoryEntry[], names: Names): { value: string; label: string }[] {
  const uuids = [...new Set(entries.map((e) => e.profile_uuid).filter((u): u is string => u !== null))];
  return uuids.map((u) => ({ value: u, label: names.get(u) ?? "Unknown Server" })).sort((a, b) => a.label.localeCompare(b.label));
}

export function historyTypes(entries: readonly HistoryEntry[]): string[] {
  return [...new Set(entries.map((e) => e.execution_type))].sort();
}

export function copyRecord(e: HistoryEntry, names: Names): string {
  const record = {
    id: e.id,
    command: e.command,
    response: e.response,
    success: e.success,
    timestamp: e.timestamp,
    formatted_timestamp: new Date(e.timestamp * 1000).toLocaleString(),
    execution_type: e.execution_type,
    server_name: historyServerName(e, names),
    profile_uuid: e.profile_uuid,
  };
  return JSON.stringify(record, null, 2);
}


export const HISTORY_CSV_HEADERS = ["id", "command", "response", "success", "timestamp", "formatted_timestamp", "execution_type", "server_name", "profile_uuid"];

export function historyExportName(now: Date, format: HistoryFormat): string {
  return `command_history_${now.toISOString().slice(0, 10)}.${format}`;
}

export function commands(n: number): string {
  return `${n} command${n === 1 ? "" : "s"}`;
}

// Online players.
export type PlayerRow = PlayerOnServer;

export function filterPlayers<T extends PlayerRow>(rows: readonly T[], search: string, server: string): T[] {
  const needle = search.trim().toLowerCase();
  return rows.filter(
    (p) =>
      (server === ALL || p.server_uuid === server) &&
      (!needle || [p.name, p.account_name ?? "", p.eosid, p.server_name].some((t) => t.toLowerCase().includes(needle))),
  );
}

export function playerServers(rows: readonly PlayerRow[]): { value: string; label: string }[] {
  const byUuid = new Map(rows.map((p) => [p.server_uuid, p.server_name]));
  return [...byUuid].map(([value, label]) => ({ value, label })).sort((a, b) => a.label.localeCompare(b.label));
}

// Pools.
export type Pool = CommandPool;

export function delayText(ms: number): string {
  if (ms <= 0) return "-";
  if (ms < 1000) return `${ms}ms`;
  return `${(ms / 1000).toFixed(1)}s`;
}

export interface PoolForm {
  name: string;
  description: string;
  min: number;
  max: number;
  delay: number;
  items: CommandPoolItemInput[];
}

export const EMPTY_POOL_FORM: PoolForm = { name: "", description: "", min: 1, max: 1, delay: 0, items: [{ command: "", weight: 1 }] };

export function poolFormOf(p: Pool): PoolForm {
  return {
    name: p.name,
    description: p.description ?? "",
    min: p.min_commands,
    max: p.max_commands,
    delay: p.grace_period_ms,
    items: p.items.length > 0 ? p.items.map((i) => ({ ...i })) : [{ command: "", weight: 1 }],
  };
}

const numberOr = (text: string, fallback: number) => {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? fallback : n;
};

// Raising min above max raises max with it; max never falls below min.
export function withMin(f: PoolForm, text: string): PoolForm {
  const min = Math.max(1, numberOr(text, 1));
  return { ...f, min, max: Math.max(f.max, min) };
}
export function withMax(f: PoolForm, text: string): PoolForm {
  return { ...f, max: Math.max(f.min, numberOr(text, 1)) };
}
export function withDelay(f: PoolForm, text: string): PoolForm {
  return { ...f, delay: Math.max(0, numberOr(text, 0)) };
}
export function weightOf(text: string): number {
  return Math.max(1, numberOr(text, 1));
}

export function poolSummary(f: PoolForm): string {
  const n = f.min === f.max ? String(f.min) : `${f.min} to ${f.max}`;
  const filled = f.items.filter((i) => i.command.trim()).length;
  const note = f.max > filled ? " (Note: max is higher than available commands, all will be selected)" : "";
  return `When executed, ${n} command${f.max === 1 ? "" : "s"} will be randomly selected from the pool and executed.${note}`;
}

export type PoolRequest = CreateCommandPoolRequest;

export function poolRequest(f: PoolForm): { request: PoolRequest } | { error: string } {
  const items = f.items.filter((i) => i.command.trim()).map((i) => ({ command: i.command.trim(), weight: Math.max(1, i.weight) }));
  if (!f.name.trim()) return { error: "Pool name is required" };
  if (items.length === 0) return { error: "At least one command is required" };
  if (f.min < 1) return { error: "Minimum commands must be at least 1" };
  if (f.max < f.min) return { error: "Maximum commands cannot be less than minimum" };
  const description = f.description.trim();
  return {
    request: { name: f.name.trim(), description: description || null, min_commands: f.min, max_commands: f.max, grace_period_ms: f.delay, items },
  };
}
