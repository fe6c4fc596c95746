import type * as C from "../shell/contract";

// The back end's event; the cached count read at mount is applied as one too, without the fields
// it does not know.
export type PlayerDataUpdate = Pick<C.PlayerDataEvent, "profile_uuid" | "success"> & Partial<C.PlayerDataEvent>;

export interface PlayerData {
  playerCount?: number;
  maxPlayers?: number;
  lastUpdated?: number;
  error?: string;
  isLoading: boolean;
}

export const EMPTY_PLAYER_DATA: PlayerData = { isLoading: false };

// One server's entry of the back end's player cache (get_cached_online_players_command).
export type CachedPlayerCount = Pick<C.CachedServerPlayers, "profile_uuid" | "player_count" | "max_players" | "last_updated" | "success">;

// The cache read at mount: the change events come only when a count changes, so without it a page
// loaded beside a busy server shows 0 until the next change. An event that came first wins.
export function applyCachedPlayerCount(prev: PlayerData | undefined, c: CachedPlayerCount): PlayerData {
  if (!c.success || (prev && prev.lastUpdated !== undefined)) return prev ?? EMPTY_PLAYER_DATA;
  return applyPlayerDataEvent(prev, {
    profile_uuid: c.profile_uuid,
    current_players: c.player_count,
    max_players: c.max_players,
    timestamp: c.last_updated,
    success: true,
  });
}

export function applyPlayerDataEvent(prev: PlayerData | undefined, e: PlayerDataUpdate): PlayerData {
  const base = prev ?? EMPTY_PLAYER_DATA;
  if (e.success) {
    return {
      playerCount: e.current_players,
      maxPlayers: e.max_players,
      lastUpdated: e.timestamp,
      error: undefined,
      isLoading: false,
    };
  }
  return {
    ...base,
    error: e.error_message ? e.error_message : "Failed to get player data",
    isLoading: false,
  };
}
