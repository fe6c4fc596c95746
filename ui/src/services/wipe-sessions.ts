// Server wipe sessions as the back end pushes them, and the pure bookkeeping of the wipe service.
import { counted } from "../controls/counted";

import type { DatabaseWipeConfig, ServerWipeSession as WipeSession, WipeProgressEvent } from "../shell/contract";

export type { WipeSession, WipeProgressEvent };

export type WipeSessions = Record<string, WipeSession>;

export const CONFIRMED_MESSAGE = "User confirmed wipe, starting deletion operations...";

export function withWipeSession(state: WipeSessions, s: WipeSession): WipeSessions {
  return { ...state, [s.profile_uuid]: s };
}

// Progress of a session not seen yet starts one, so a page opened mid-wipe still follows it.
export function withWipeProgress(state: WipeSessions, p: WipeProgressEvent): WipeSessions {
  const known = state[p.profile_uuid] ?? { profile_uuid: p.profile_uuid, is_active: true };
  return {
    ...state,
    [p.profile_uuid]: {
      ...known,
      progress_percentage: p.progress_percentage,
      current_message: p.current_message,
      current_stage: p.current_stage,
    },
  };
}

export function withWipeConfirmed(state: WipeSessions, uuid: string): WipeSessions {
  const known = state[uuid];
  if (!known) return state;
  return { ...state, [uuid]: { ...known, current_stage: "deleting", current_message: CONFIRMED_MESSAGE, progress_percentage: 10 } };
}

export function withoutWipe(state: WipeSessions, uuid: string): WipeSessions {
  if (!(uuid in state)) return state;
  const { [uuid]: _w, ...rest } = state;
  return rest;
}

// The wipe's share of the card's bar: its shutdown fills the span from 5 to 10 %.
export function mappedWipePercent(s: WipeSession | undefined, shutdownPercent: number | undefined): number {
  if (!s) return 0;
  if (s.current_stage === "shutting_down" && shutdownPercent !== undefined) return 5 + shutdownPercent * 0.05;
  return s.progress_percentage;
}

// A session keeps its options as the JSON text it was started with; each entry is read field by
// field, as an older session may lack some.
type StoredDatabaseWipe = Partial<DatabaseWipeConfig> | null;

const OPTION_LINES: [string, string][] = [
  ["wipe_logs", "Logs folder"],
  ["wipe_saved_arks", "SavedArks folder (world + player data)"],
  ["wipe_cluster", "Cluster folder (if configured)"],
  ["wipe_save_games", "SaveGames folder"],
  ["wipe_crashes", "Crashes folder"],
];

// The lines the wipe dialog lists for a session's options; null when the text cannot be read.
export function wipeOptionLines(text: string | null | undefined): string[] | null {
  let options: Record<string, unknown>;
  try {
    const parsed: unknown = JSON.parse(text ?? "");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return null;
    options = parsed as Record<string, unknown>;
  } catch {
    return null;
  }
  const lines = OPTION_LINES.filter(([key]) => options[key] === true).map(([, line]) => line);
  const databases = Array.isArray(options.database_wipes) ? (options.database_wipes as StoredDatabaseWipe[]) : [];
  for (const db of databases) {
    if (!db || !db.enabled) continue;
    const label = db.name || `${db.host ?? ""}/${db.database ?? ""}`;
    const scope = db.drop_entire_database ? " (entire database)" : ` (${counted(db.tables?.length ?? 0, "table")})`;
    lines.push(`Database: ${label}${scope}`);
  }
  return lines;
}
