export interface GameLogRow {
  id: number;
  profile_uuid: string;
  log_content: string;
  log_type: string;
  source: string;
  timestamp: string | number;
  created_at: string | number;
}

export interface GameLogEvent {
  profile_uuid: string;
  profile_name?: string;
  log_content: string;
  log_type: string;
  timestamp: string | number;
}

// The reply of the game-log commands: the rows, newest first, when it succeeded.
export interface GameLogsReply {
  success?: boolean;
  data?: GameLogRow[];
}

// The rows of a reply that succeeded, or none.
export function rowsOf(reply: GameLogsReply | null | undefined): GameLogRow[] | null {
  return reply?.success && Array.isArray(reply.data) ? reply.data : null;
}

export const MAX_GAME_LOG_ROWS = 200;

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

// A streamed row goes at the end; only the newest rows are kept.
export function appendRow(rows: readonly GameLogRow[], row: GameLogRow): GameLogRow[] {
  const next = [...rows, row];
  return next.length > MAX_GAME_LOG_ROWS ? next.slice(next.length - MAX_GAME_LOG_ROWS) : next;
}

// The back end answers newest first; the pages keep oldest first.
export function rowsFromFetch(data: readonly GameLogRow[]): GameLogRow[] {
  return [...data].reverse();
}

// Older rows fetched later go in front; the first rows up to the limit are kept.
export function prependOlder(rows: readonly GameLogRow[], olderNewestFirst: readonly GameLogRow[]): GameLogRow[] {
  return [...rowsFromFetch(olderNewestFirst), ...rows].slice(0, MAX_GAME_LOG_ROWS);
}
