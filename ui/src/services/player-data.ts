export interface PlayerData {
  playerCount?: number;
  maxPlayers?: number;
  lastUpdated?: number;
  error?: string;
  isLoading: boolean;
}

export interface PlayerDataEvent {
  profile_uuid: string;
  tracking_id?: string;
  current_players?: number;
  max_players?: number;
  timestamp?: number;
  success: boolean;
  error_message?: string | null;
}

export const EMPTY_PLAYER_DATA: PlayerData = { isLoading: false };

export function applyPlayerDataEvent(prev: PlayerData | undefined, e: PlayerDataEvent): PlayerData {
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
