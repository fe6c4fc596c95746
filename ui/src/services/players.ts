// Players as the pages keep them: every player ever seen, the players online now, their audit notes
// and tribe members, and the pure helpers of the player service.

import type { StoredPlayer } from "../shell/contract";

export type { StoredPlayer };

import type { CachedServerPlayers, PlayerServerData, PlayerSyncData } from "../shell/contract";

export type { PlayerServerData };

// A player online now on one server.
export type PlayerOnServer = Omit<PlayerSyncData, "last_seen">;

// One player per server online, from the servers whose last read succeeded.
export function onlineFromCache(entries: readonly CachedServerPlayers[]): PlayerOnServer[] {
  return entries.flatMap((server) =>
    server.success
      ? server.players.map((p) => ({
          name: p.name,
          account_name: p.account_name,
          eosid: p.eosid,
          server_uuid: server.profile_uuid,
          server_name: server.profile_name,
        }))
      : [],
  );
}

// True when the fresh list shows something else: another length, or any entry's player, server or
// name changed. An unchanged list keeps the old one, so its views do not redraw every 30 s.
export function onlineChanged(old: readonly PlayerOnServer[], fresh: readonly PlayerOnServer[]): boolean {
  if (old.length !== fresh.length) return true;
  return fresh.some((p, i) => p.eosid !== old[i].eosid || p.server_uuid !== old[i].server_uuid || p.name !== old[i].name);
}

export interface AuditNote {
  timestamp: number;
  note: string;
}

export function parseAuditNotes(text: string | null | undefined): AuditNote[] {
  if (!text || text.trim().length === 0) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(
      (n): n is AuditNote => typeof n === "object" && n !== null && typeof n.timestamp === "number" && typeof n.note === "string",
    );
  } catch {
    return [];
  }
}

// Appends the trimmed note, stamped with the time in Unix seconds; an empty note adds nothing.
export function addAuditNote(notes: readonly AuditNote[], note: string, nowMs: number = Date.now()): AuditNote[] {
  const trimmed = note.trim();
  if (trimmed.length === 0) return [...notes];
  return [...notes, { timestamp: Math.floor(nowMs / 1000), note: trimmed }];
}

export function stringifyAuditNotes(notes: readonly AuditNote[]): string | null {
  return notes.length === 0 ? null : JSON.stringify(notes);
}

export function parseTribeMembers(text: string | null | undefined): unknown[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}
