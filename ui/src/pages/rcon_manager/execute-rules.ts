// What the execute tab decides without the page: placeholders of presets, recent commands, the
// texts of pools, the result rows of a run and the player picker's options.
import { typeLabel } from "./console-rules";
import { counted } from "../../controls/counted";
import type { RconServerReply } from "../../shell/records";
import type { CachedServerPlayers as OnlineServerPlayers, StoredPlayer as StoredPlayerRecord, UpdateCommandPoolRequest } from "../../shell/contract";

export const MAX_RECENT_COMMANDS = 50;

// Every "{name}" of a template, in order, repeats included.
export function placeholdersOf(template: string): string[] {
  return [...template.matchAll(/\{([^}]+)\}/g)].map((m) => m[1]);
}

// An argument's name as its field is labelled: "player_id" is "Player Id".
export const argumentLabel = typeLabel;

export function isPlayerArgument(name: string): boolean {
  return /eosid|eos_id|player_id/i.test(name);
}

// Fills each placeholder in order with its trimmed value, one occurrence at a time; the first
// empty value, or a result still holding "{", is refused with the operator's text.
export function applyArguments(template: string, values: readonly string[]): { command: string } | { error: string } {
  const names = placeholdersOf(template);
  let command = template;
  for (let i = 0; i < names.length; i++) {
    const value = (values[i] ?? "").trim();
    if (!value) return { error: `Please provide a value for ${names[i]}` };
    command = command.replace(`{${names[i]}}`, () => value);
  }
  if (command.includes("{")) return { error: "Please fill in all required arguments" };
  return { command };
}

// Newest first, no repeats, at most 50; a command already listed keeps its place.
export function rememberCommand(recent: readonly string[], command: string): string[] {
  if (recent.includes(command)) return [...recent];
  return [command, ...recent].slice(0, MAX_RECENT_COMMANDS);
}

// Arrow Up walks back through the recent commands, Arrow Down forward; from the newest (or
// none) Down empties the field. The new index and the field's text, or null to leave it.
export function recall(recent: readonly string[], index: number, key: "ArrowUp" | "ArrowDown"): { index: number; text: string } | null {
  if (key === "ArrowUp") {
    if (recent.length === 0) return null;
    const next = Math.min(index + 1, recent.length - 1);
    return { index: next, text: recent[next] };
  }
  if (index <= 0) return { index: -1, text: "" };
  return { index: index - 1, text: recent[index - 1] };
}

// A pool as the pool list holds it: the fields an update of it sends.
export type CommandPool = UpdateCommandPoolRequest;

export function poolPicks(pool: CommandPool): string {
  return pool.min_commands === pool.max_commands ? String(pool.min_commands) : `${pool.min_commands}-${pool.max_commands}`;
}

export function poolOption(pool: CommandPool): string {
  return `${pool.name} (${counted(pool.items.length, "command")}, picks ${poolPicks(pool)})`;
}

export function poolPickLine(pool: CommandPool): string {
  const n = pool.min_commands === pool.max_commands ? String(pool.min_commands) : `${pool.min_commands} to ${pool.max_commands}`;
  return `Will randomly pick ${n} command${pool.max_commands === 1 ? "" : "s"} from:`;
}

export interface ResultRow {
  uuid: string;
  server: string;
  // The pool's picked command of this row.
  label?: string;
  status: "pending" | "success" | "failed";
  response: string;
}

type ServerReply = RconServerReply;

// A pool run's data: the commands it chose and each server's reply, by "<uuid>__<n>".
export interface PoolRun {
  selected_commands?: string[];
  results?: Record<string, ServerReply>;
}

export function isPoolRun(data: unknown): data is PoolRun {
  if (!data || typeof data !== "object") return false;
  const { selected_commands, results } = data as Record<string, unknown>;
  return (selected_commands === undefined || Array.isArray(selected_commands)) && (results === undefined || (typeof results === "object" && results !== null));
}

function replyText(r: ServerReply | undefined): string {
  if (r?.error) return r.error;
  if (r?.response) return r.response;
  return r?.success ? "Command executed successfully" : "Command failed";
}

const rowOf = (uuid: string, names: ReadonlyMap<string, string>, r: ServerReply | undefined, label?: string): ResultRow => ({
  uuid,
  server: names.get(uuid) ?? uuid,
  ...(label !== undefined ? { label } : {}),
  status: r?.success === true ? "success" : "failed",
  response: replyText(r),
});

// The rows of a single command's reply: one per target, or for a broadcast one per server the
// back end answered for, since it runs on every profile.
export function commandRows(targets: readonly string[] | null, results: Record<string, ServerReply> | undefined, names: ReadonlyMap<string, string>): ResultRow[] {
  const all = results ?? {};
  const uuids = targets ?? Object.keys(all);
  return uuids.map((uuid) => rowOf(uuid, names, all[uuid]));
}

// A pool's reply: keys "<profile uuid>__<command>".
export function poolRows(results: Record<string, ServerReply> | undefined, names: ReadonlyMap<string, string>): ResultRow[] {
  const rows = Object.entries(results ?? {}).map(([key, r]) => {
    const cut = key.indexOf("__");
    const uuid = cut < 0 ? key : key.slice(0, cut);
    return rowOf(uuid, names, r, cut < 0 ? "" : key.slice(cut + 2));
  });
  return rows.length > 0 ? rows : [{ uuid: "", server: "No results", status: "failed", response: "No commands were executed" }];
}

export interface PlayerOption {
  value: string;
  label: string;
  name: string;
  server: string;
  online: boolean;
  last_seen?: number;
}

type PlayerSighting = Pick<StoredPlayerRecord, "eosid" | "name"> & Partial<Pick<StoredPlayerRecord, "server_name" | "last_seen">>;

// One option per EOSID, online entries first in both senses: they win over a stored sighting and
// come before the offline ones; then by name.
export function playerOptions(detailed: readonly Pick<OnlineServerPlayers, "profile_name" | "players">[], stored: readonly PlayerSighting[]): PlayerOption[] {
  const byId = new Map<string, PlayerOption>();
  for (const server of detailed)
    for (const p of server.players) {
      if (!p.eosid || byId.has(p.eosid)) continue;
      const at = server.profile_name;
      byId.set(p.eosid, { value: p.eosid, label: `${p.name} (${at}) x ${p.eosid}`, name: p.name, server: at, online: true });
    }
  for (const p of stored) {
    if (!p.eosid || byId.has(p.eosid)) continue;
    const at = p.server_name ?? "";
    byId.set(p.eosid, { value: p.eosid, label: `${p.name} (${at}) x ${p.eosid}`, name: p.name, server: at, online: false, last_seen: p.last_seen });
  }
  return [...byId.values()].sort((a, b) => Number(b.online) - Number(a.online) || a.name.localeCompare(b.name));
}
