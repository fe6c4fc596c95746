import type { RconGameLogEntry as GameLogRow, RconGameLogEvent, RconGameLogResponse } from "../shell/contract";

export type GameLogEvent = RconGameLogEvent;
export type { GameLogRow };

// The rows of a game-log reply that succeeded (newest first), or none.
export function rowsOf(reply: RconGameLogResponse | null): GameLogRow[] | null {
  return reply?.success ? reply.data : null;
}

export const MAX_GAME_LOG_ROWS = 200;
// What scrolling back may add on top of the live window, in all.
export const MAX_LOADED_GAME_LOG_ROWS = 2000;

// The rows a server keeps: the live window plus what scrolling back loaded, within the ceiling.
export function gameLogCap(loadedOlder: number): number {
  return Math.min(MAX_GAME_LOG_ROWS + Math.max(0, loadedOlder), MAX_LOADED_GAME_LOG_ROWS);
}

// Rows past the cap go from the oldest side only, so neither a live row nor a page of older rows
// ever drops the newest.
function keepNewest(rows: GameLogRow[], cap: number): GameLogRow[] {
  return rows.length > cap ? rows.slice(rows.length - cap) : rows;
}

export function rowFromEvent(e: GameLogEvent, nowMs: number): GameLogRow {
  return {
    id: nowMs,
    profile_uuid: e.profile_uuid,
    log_content: e.log_content,
    log_type: e.log_type,
    source: "GetGameLog",
    timestamp: e.timestamp,
    created_at: e.timestamp,
  };
}

// A streamed row goes at the end; only the newest `cap` rows are kept.
export function appendRow(rows: readonly GameLogRow[], row: GameLogRow, cap = MAX_GAME_LOG_ROWS): GameLogRow[] {
  return keepNewest([...rows, row], cap);
}

// The back end answers newest first; the pages keep oldest first.
export function rowsFromFetch(data: readonly GameLogRow[]): GameLogRow[] {
  return [...data].reverse();
}

// Older rows fetched later go in front; past the cap the oldest go.
export function prependOlder(rows: readonly GameLogRow[], olderNewestFirst: readonly GameLogRow[], cap = MAX_GAME_LOG_ROWS): GameLogRow[] {
  return keepNewest([...rowsFromFetch(olderNewestFirst), ...rows], cap);
}
