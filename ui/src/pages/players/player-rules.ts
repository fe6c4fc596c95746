import type { ReplyOf } from "../../shell";
// What the players page shows, worked out from the stores' records alone, so it can be checked
// without a page.
import type { BanRequest, BannedPlayer } from "../../services/BanProvider";
import { parseAuditNotes, type AuditNote, type StoredPlayer } from "../../services/players";
import type { ProfileName } from "../../services/profile-record";

export const PAGE_SIZE = 15;
export const SEARCH_DELAY_MS = 300;

export type StatusFilter = "all" | "online" | "offline";

// A note as stored: the operator's own notes carry no category; the ban service writes "ban" and
// "unban", and the back end "snapshot" and "change", which are kept but never shown.
export interface StoredNote extends AuditNote {
  category?: string;
  server_name?: string;
}

const HIDDEN_CATEGORIES = new Set(["snapshot", "change"]);

export function isVisibleNote(n: StoredNote): boolean {
  return n.category === undefined || n.category === null || !HIDDEN_CATEGORIES.has(n.category);
}

export function visibleNotes(text: string | null | undefined): StoredNote[] {
  return (parseAuditNotes(text) as StoredNote[]).filter(isVisibleNote);
}

// Each player's number of visible notes, by stored row id; computed once per list.
export function visibleNoteCounts(players: readonly StoredPlayer[]): Map<number, number> {
  return new Map(players.map((p) => [p.id, p.audit_notes ? visibleNotes(p.audit_notes).length : 0]));
}

// The server filter's entries: one per distinct server of the list, labelled with its name, sorted.
export function serverOptions(players: readonly StoredPlayer[]): { uuid: string; label: string }[] {
  const seen = new Map<string, string>();
  for (const p of players) {
    if (p.server_uuid && !seen.has(p.server_uuid)) seen.set(p.server_uuid, p.server_name || "Unknown Server");
  }
  return [...seen].map(([uuid, label]) => ({ uuid, label })).sort((a, b) => a.label.localeCompare(b.label));
}

export function filterPlayers(
  players: readonly StoredPlayer[],
  search: string,
  server: string,
  status: StatusFilter,
  onlineAnywhere: (eosid: string) => boolean,
): StoredPlayer[] {
  const q = search.trim().toLowerCase();
  return players.filter((p) => {
    if (q) {
      const hay = [p.name, p.account_name, p.eosid, p.server_name];
      if (!hay.some((v) => typeof v === "string" && v.toLowerCase().includes(q))) return false;
    }
    if (server !== "all" && p.server_uuid !== server) return false;
    if (status === "online" && !onlineAnywhere(p.eosid)) return false;
    if (status === "offline" && onlineAnywhere(p.eosid)) return false;
    return true;
  });
}

export type NoteType = "all" | "ban" | "unban" | "user";

export function filterNotes(notes: readonly StoredNote[], search: string, server: string, type: NoteType): StoredNote[] {
  const q = search.trim().toLowerCase();
  return notes.filter((n) => {
    if (q && !n.note.toLowerCase().includes(q)) return false;
    if (server !== "all" && n.server_name !== server) return false;
    if (type === "user") return !n.category;
    if (type !== "all") return n.category === type;
    return true;
  });
}

export function noteServers(notes: readonly StoredNote[]): string[] {
  return [...new Set(notes.map((n) => n.server_name).filter((s): s is string => typeof s === "string" && s.length > 0))].sort();
}

export function noteKind(n: StoredNote): { caption: string; tone: "red" | "green" | "neutral" } {
  if (n.category === "ban") return { caption: "Ban", tone: "red" };
  if (n.category === "unban") return { caption: "Unban", tone: "green" };
  return { caption: "User Note", tone: "neutral" };
}

export type BanStatus = "Inactive" | "Permanent" | "Timed" | "Expired" | "Active";

export function banStatus(b: Pick<BannedPlayer, "is_active" | "is_permanent" | "banned_until">, nowMs: number = Date.now()): BanStatus {
  if (!b.is_active) return "Inactive";
  if (b.is_permanent) return "Permanent";
  if (b.banned_until !== null && b.banned_until !== undefined) return b.banned_until * 1000 > nowMs ? "Timed" : "Expired";
  return "Active";
}

// When a timed ban ends, or ended: shown under its status. None for a permanent, open-ended or
// lifted ban.
export function banEndText(b: Pick<BannedPlayer, "is_active" | "is_permanent" | "banned_until">, format: (d: Date) => string, nowMs: number = Date.now()): string | null {
  const status = banStatus(b, nowMs);
  if (status === "Timed") return `Until ${format(new Date(b.banned_until! * 1000))}`;
  if (status === "Expired") return `Ended ${format(new Date(b.banned_until! * 1000))}`;
  return null;
}

// A ban's servers by profile name: "All Servers" for "all", "Unknown" for an empty or unreadable
// list and for a server without a profile.
export function banServersText(serverUuids: string, profiles: readonly ProfileName[]): string {
  if (serverUuids === "all") return "All Servers";
  let list: unknown;
  try {
    list = JSON.parse(serverUuids);
  } catch {
    return "Unknown";
  }
  if (!Array.isArray(list) || list.length === 0) return "Unknown";
  return list.map((u) => profiles.find((p) => p.uuid === u)?.name ?? "Unknown").join(", ");
}

export function filterBans(bans: readonly BannedPlayer[], search: string): BannedPlayer[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...bans];
  return bans.filter((b) => [b.player_name, b.eosid, b.ban_reason].some((v) => typeof v === "string" && v.toLowerCase().includes(q)));
}

export interface BanForm {
  reason: string;
  type: "permanent" | "timed";
  days: number;
  hours: number;
  minutes: number;
  target: "all" | "specific";
  servers: string[];
}

export function initialBanForm(serverUuid: string | null): BanForm {
  return { reason: "", type: "permanent", days: 1, hours: 0, minutes: 0, target: "all", servers: serverUuid ? [serverUuid] : [] };
}

// A duration field read as a whole number; anything else counts as 0.
export function durationField(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

// What a player is called where a name must show: players read over RCON alone carry only their
// account name.
export function playerLabel(p: Pick<StoredPlayer, "name" | "account_name" | "eosid">): string {
  return p.name || p.account_name || p.eosid;
}

// The request of a filled ban form, or the text that refuses it.
export function banRequest(player: Pick<StoredPlayer, "name" | "account_name" | "eosid">, f: BanForm): BanRequest | { refusal: string } {
  if (f.target === "specific" && f.servers.length === 0) return { refusal: "Please select at least one server" };
  const timed = f.type === "timed";
  if (timed && f.days === 0 && f.hours === 0 && f.minutes === 0) return { refusal: "Please specify a ban duration" };
  const reason = f.reason.trim();
  return {
    player_name: playerLabel(player),
    eosid: player.eosid,
    ban_reason: reason.length > 0 ? reason : null,
    ban_duration: timed ? f.days * 86400 + f.hours * 3600 + f.minutes * 60 : null,
    is_permanent: !timed,
    server_uuids: f.target === "all" ? [] : [...f.servers],
  };
}

// The latest sighting of a player: the stored row and every per-server record.
export function lastSeenOf(player: StoredPlayer, serverRows: readonly Record<string, unknown>[]): number {
  return serverRows.reduce<number>((m, r) => (typeof r.last_seen === "number" && r.last_seen > m ? r.last_seen : m), player.last_seen);
}

// One entry per player for the backup picker: the newest sighting wins, sorted by name.
export function pickerPlayers(players: readonly StoredPlayer[]): StoredPlayer[] {
  const byId = new Map<string, StoredPlayer>();
  for (const p of players) {
    const had = byId.get(p.eosid);
    if (!had || p.last_seen > had.last_seen) byId.set(p.eosid, p);
  }
  return [...byId.values()].sort((a, b) => playerLabel(a).localeCompare(playerLabel(b)));
}

const BACKUP_TYPES: Record<string, string> = { manual: "Manual", connect: "Player Joined", disconnect: "Player Left", periodic: "Periodic" };

export function backupTypeLabel(type: string): string {
  return BACKUP_TYPES[type] ?? "Manual";
}

// Backup sizes always carry one decimal ("0.0 B", "1.5 KB").
export function formatBackupSize(bytes: number): string {
  const units = ["B", "KB", "MB", "GB"];
  let v = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  return `${v.toFixed(1)} ${units[i]}`;
}

// The storage reply's rows: player eosid, name, total bytes, backup count.
export function storageTotals(rows: ReplyOf<"get_global_player_backup_storage_usage"> | null): { players: number; backups: number; bytes: number } | null {
  if (!rows || rows.length === 0) return null;
  let backups = 0;
  let bytes = 0;
  for (const [, , size, count] of rows) {
    bytes += size;
    backups += count;
  }
  return { players: rows.length, backups, bytes };
}
