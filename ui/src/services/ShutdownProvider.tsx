import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import {
  EMPTY_SHUTDOWN_STATE,
  fromSessionList,
  sessionIdOf,
  withoutProfile,
  withoutSession,
  withProgress,
  type ShutdownProgress,
  type ShutdownSession,
  type ShutdownState,
} from "./shutdown-sessions";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

export interface ShutdownValue {
  activeSessions: Record<string, ShutdownSession>;
  sessionProgress: Record<string, ShutdownProgress>;
  isProfileShuttingDown: (uuid: string) => boolean;
  getProfileShutdownProgress: (uuid: string) => ShutdownProgress | undefined;
  getActiveSessionId: (uuid: string) => string | undefined;
  refreshSessions: () => Promise<void>;
  cancelShutdown: (uuid: string, reason?: string | null) => Promise<void>;
}

const [ShutdownContext, useShutdown] = serviceContext<ShutdownValue>("useShutdown", "ShutdownProvider");
export { useShutdown };

export const ACTIVE_POLL_MS = 5_000;
export const IDLE_POLL_MS = 30_000;

export function ShutdownProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<ShutdownState>(EMPTY_SHUTDOWN_STATE);
  const stateRef = useRef(state);
  stateRef.current = state;

  const refreshSessions = useCallback(async () => {
    const list = await tryInvoke(
      "load shutdown sessions",
      async () => ((await call("get_active_shutdown_sessions")) as ShutdownSession[] | null) ?? [],
      null,
    );
    if (list) setState((s) => fromSessionList(s, list));
  }, []);

  useEffect(() => {
    void refreshSessions();
  }, [refreshSessions]);

  const anyActive = Object.keys(state.activeSessions).length > 0;
  useEffect(() => {
    const timer = setInterval(() => void refreshSessions(), anyActive ? ACTIVE_POLL_MS : IDLE_POLL_MS);
    return () => clearInterval(timer);
  }, [anyActive, refreshSessions]);

  useBackendEvent<ShutdownProgress>("shutdown_progress", (p) => {
    if (!p?.session || typeof p.session.profile_uuid !== "string") return;
    setState((s) => withProgress(s, p));
  });
  useBackendEvent<string>("shutdown_complete", (id) => {
    if (typeof id === "string") setState((s) => withoutSession(s, id));
  });

  const isProfileShuttingDown = useCallback((uuid: string) => uuid in state.activeSessions, [state.activeSessions]);
  const getProfileShutdownProgress = useCallback((uuid: string) => state.sessionProgress[uuid], [state.sessionProgress]);
  const getActiveSessionId = useCallback(
    (uuid: string) => {
      const s = state.activeSessions[uuid];
      return s ? sessionIdOf(s) : undefined;
    },
    [state.activeSessions],
  );
  const cancelShutdown = useCallback(async (uuid: string, reason: string | null = null) => {
    const s = stateRef.current.activeSessions[uuid];
    if (!s) return;
    await call("cancel_graceful_shutdown", { sessionId: sessionIdOf(s), reason });
    setState((st) => withoutProfile(st, uuid));
  }, []);

  const value = useMemo(
    () => ({
      activeSessions: state.activeSessions,
      sessionProgress: state.sessionProgress,
      isProfileShuttingDown,
      getProfileShutdownProgress,
      getActiveSessionId,
      refreshSessions,
      cancelShutdown,
    }),
    [state, isProfileShuttingDown, getProfileShutdownProgress, getActiveSessionId, refreshSessions, cancelShutdown],
  );
  return <ShutdownContext.Provider value={value}>{children}</ShutdownContext.Provider>;
}
