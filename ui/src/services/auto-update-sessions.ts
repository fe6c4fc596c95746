// Automatic-update sessions, their progress and update checks as the back end gives them, and the
// pure bookkeeping of the auto-update service.

import type { AutoUpdateSession, AutoUpdateProgress, UpdateCheckProgress } from "../shell/contract";

export type { AutoUpdateSession, AutoUpdateProgress, UpdateCheckProgress };

export interface AutoUpdateState {
  activeSessions: Record<string, AutoUpdateSession>;
  sessionProgress: Record<string, AutoUpdateProgress>;
  checkProgress: Record<string, UpdateCheckProgress>;
}

export const EMPTY_AUTO_UPDATE_STATE: AutoUpdateState = { activeSessions: {}, sessionProgress: {}, checkProgress: {} };

export function withUpdateProgress(state: AutoUpdateState, p: AutoUpdateProgress): AutoUpdateState {
  const uuid = p.session.profile_uuid;
  return {
    ...state,
    activeSessions: { ...state.activeSessions, [uuid]: p.session },
    sessionProgress: { ...state.sessionProgress, [uuid]: p },
  };
}

// A finished update: the profile's session and progress go.
export function withoutUpdate(state: AutoUpdateState, uuid: string): AutoUpdateState {
  if (!(uuid in state.activeSessions) && !(uuid in state.sessionProgress)) return state;
  const { [uuid]: _s, ...activeSessions } = state.activeSessions;
  const { [uuid]: _p, ...sessionProgress } = state.sessionProgress;
  return { ...state, activeSessions, sessionProgress };
}

export function withCheckProgress(state: AutoUpdateState, p: UpdateCheckProgress): AutoUpdateState {
  const uuid = p.profile_uuid;
  if (p.is_active) return { ...state, checkProgress: { ...state.checkProgress, [uuid]: p } };
  if (!(uuid in state.checkProgress)) return state;
  const { [uuid]: _c, ...checkProgress } = state.checkProgress;
  return { ...state, checkProgress };
}

// A poll's sessions replace the known ones, each with the progress read for it (none: the
// session ended between the two reads).
export function fromUpdateSessions(
  state: AutoUpdateState,
  sessions: AutoUpdateSession[],
  progress: Record<string, AutoUpdateProgress | null>,
): AutoUpdateState {
  const activeSessions: Record<string, AutoUpdateSession> = {};
  const sessionProgress: Record<string, AutoUpdateProgress> = {};
  for (const s of sessions) {
    if (!s.is_active) continue;
    const p = progress[s.profile_uuid];
    if (p === null) continue;
    activeSessions[s.profile_uuid] = p ? p.session : s;
    const kept = p ?? state.sessionProgress[s.profile_uuid];
    if (kept) sessionProgress[s.profile_uuid] = kept;
  }
  return { ...state, activeSessions, sessionProgress };
}

// The update's share of the card's bar: while the server is shut down for it, the countdown fills
// the span from 10 to 50 %.
export function mappedUpdatePercent(p: AutoUpdateProgress | undefined, shutdownPercent: number | undefined): number {
  if (!p) return 0;
  if (p.session.current_stage === "shutting_down" && shutdownPercent !== undefined) return 10 + shutdownPercent * 0.4;
  return p.progress_percentage;
}

// The caption of a running update check before a start or on demand.
export function updateCheckCaption(check: { message?: string | null } | undefined): string {
  const message = check?.message?.trim() ?? "";
  if (!message) return "Checking Updates...";
  const lower = message.toLowerCase();
  if (lower.includes("downloading")) return "Downloading to Cache";
  if (lower.includes("validating")) return "Validating Cache";
  if (lower.includes("finalizing")) return "Finalizing Cache";
  return message;
}

// The row's short form of the same caption.
export function rowCheckCaption(check: { message?: string | null } | undefined): string {
  const lower = check?.message?.toLowerCase() ?? "";
  if (lower.includes("downloading")) return "Caching";
  if (lower.includes("validating")) return "Validating";
  if (lower.includes("finalizing")) return "Finalizing";
  return "Checking";
}

export interface UpdatedMod {
  name: string;
  new_version: string;
}

// The mods an update session names; unreadable text counts as none.
export function updatedModsOf(session: AutoUpdateSession): UpdatedMod[] {
  const raw = session.updated_mods;
  if (!raw) return [];
  if (Array.isArray(raw)) return raw;
  try {
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) ? (parsed as UpdatedMod[]) : [];
  } catch (e) {
    console.error("Failed to parse updated mods:", e);
    return [];
  }
}
