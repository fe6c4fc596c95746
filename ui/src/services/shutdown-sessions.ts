// Graceful-shutdown sessions as the back end gives them, and the pure bookkeeping of the shutdown
// service.

import type { ShutdownProgress, ShutdownSession } from "../shell/contract";

export type { ShutdownProgress, ShutdownSession };

export function sessionIdOf(s: Pick<ShutdownSession, "profile_uuid" | "start_time">): string {
  return `${s.profile_uuid}_${s.start_time}`;
}

export interface ShutdownState {
  activeSessions: Record<string, ShutdownSession>;
  sessionProgress: Record<string, ShutdownProgress>;
}

export const EMPTY_SHUTDOWN_STATE: ShutdownState = { activeSessions: {}, sessionProgress: {} };

// The active sessions of a fresh list replace the known ones; a known session the list no longer
// holds stays while it is still active and not yet shutting (the poll may have raced its start).
// Progress of ended sessions goes.
export function fromSessionList(state: ShutdownState, list: ShutdownSession[]): ShutdownState {
  const activeSessions: Record<string, ShutdownSession> = {};
  const listed = new Set(list.map((s) => s.profile_uuid));
  for (const [uuid, s] of Object.entries(state.activeSessions))
    if (!listed.has(uuid) && s.is_active && s.shutdown_status !== "Shutting") activeSessions[uuid] = s;
  for (const s of list) if (s.is_active) activeSessions[s.profile_uuid] = s;
  const sessionProgress = Object.fromEntries(
    Object.entries(state.sessionProgress).filter(([uuid]) => uuid in activeSessions),
  );
  return { activeSessions, sessionProgress };
}

export function withProgress(state: ShutdownState, p: ShutdownProgress): ShutdownState {
  const uuid = p.session.profile_uuid;
  if (!p.session.is_active) return withoutProfile(state, uuid);
  return {
    activeSessions: { ...state.activeSessions, [uuid]: p.session },
    sessionProgress: { ...state.sessionProgress, [uuid]: p },
  };
}

export function withoutProfile(state: ShutdownState, uuid: string): ShutdownState {
  if (!(uuid in state.activeSessions) && !(uuid in state.sessionProgress)) return state;
  const { [uuid]: _s, ...activeSessions } = state.activeSessions;
  const { [uuid]: _p, ...sessionProgress } = state.sessionProgress;
  return { activeSessions, sessionProgress };
}

export function withoutSession(state: ShutdownState, sessionId: string): ShutdownState {
  const entry = Object.values(state.activeSessions).find((s) => sessionIdOf(s) === sessionId);
  return entry ? withoutProfile(state, entry.profile_uuid) : state;
}
