import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { useStoreSelection, ValueStore } from "./keyed-store";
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

// Handed down: the sessions' store and the operations, all stable; the progress of one countdown
// arrives every second and should redraw only its own server.
interface ShutdownService {
  store: ValueStore<ShutdownState>;
  refreshSessions: () => Promise<void>;
  cancelShutdown: (uuid: string, reason?: string | null) => Promise<void>;
}

const [ShutdownContext, useShutdownService] = serviceContext<ShutdownService>("useShutdown", "ShutdownProvider");

// Every session: re-renders on any session's change.
export function useShutdown(): ShutdownValue {
  const { store, refreshSessions, cancelShutdown } = useShutdownService();
  const state = useStoreSelection(store, (s) => s);
  return useMemo(
    () => ({
      activeSessions: state.activeSessions,
      sessionProgress: state.sessionProgress,
      isProfileShuttingDown: (uuid: string) => uuid in state.activeSessions,
      getProfileShutdownProgress: (uuid: string) => state.sessionProgress[uuid],
      getActiveSessionId: (uuid: string) => {
        const s = state.activeSessions[uuid];
        return s ? sessionIdOf(s) : undefined;
      },
      refreshSessions,
      cancelShutdown,
    }),
    [state, refreshSessions, cancelShutdown],
  );
}

export interface ProfileShutdownView {
  shuttingDown: boolean;
  progress: ShutdownProgress | undefined;
  activeSessionId: string | undefined;
  refreshSessions: () => Promise<void>;
}

// One profile's graceful shutdown: re-renders only when that profile's session or progress changes.
export function useProfileShutdown(uuid: string): ProfileShutdownView {
  const { store, refreshSessions } = useShutdownService();
  const session = useStoreSelection(store, (s) => s.activeSessions[uuid]);
  const progress = useStoreSelection(store, (s) => s.sessionProgress[uuid]);
  return useMemo(
    () => ({ shuttingDown: session !== undefined, progress, activeSessionId: session ? sessionIdOf(session) : undefined, refreshSessions }),
    [session, progress, refreshSessions],
  );
}

export const ACTIVE_POLL_MS = 5_000;
export const IDLE_POLL_MS = 30_000;

export function ShutdownProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new ValueStore<ShutdownState>(EMPTY_SHUTDOWN_STATE));

  // The back end's list of sessions, then each one's progress; a session whose progress is gone
  // has ended.
  const refreshSessions = useCallback(async () => {
    const list = await tryInvoke(
      "load shutdown sessions",
      async () => (await call("get_active_shutdown_sessions")) ?? [],
      null,
    );
    if (!list) return;
    store.update((s) => fromSessionList(s, list));
    await Promise.all(
      Object.values(store.get().activeSessions).map(async (session) => {
        const sessionId = sessionIdOf(session);
        const fetched = await tryInvoke(
          "load shutdown progress",
          async () => ({ progress: await call("get_shutdown_progress", { sessionId }) }),
          null,
        );
        if (!fetched) return;
        store.update((s) => (fetched.progress ? withProgress(s, fetched.progress) : withoutSession(s, sessionId)));
      }),
    );
  }, [store]);

  useEffect(() => {
    void refreshSessions();
  }, [refreshSessions]);

  const anyActive = useStoreSelection(store, (s) => Object.keys(s.activeSessions).length > 0);
  useEffect(() => {
    const timer = setInterval(() => void refreshSessions(), anyActive ? ACTIVE_POLL_MS : IDLE_POLL_MS);
    return () => clearInterval(timer);
  }, [anyActive, refreshSessions]);

  useBackendEvent("shutdown_progress", (p) => {
    if (!p?.session || typeof p.session.profile_uuid !== "string") return;
    store.update((s) => withProgress(s, p));
  });
  useBackendEvent("shutdown_complete", (id) => {
    if (typeof id === "string") store.update((s) => withoutSession(s, id));
  });
  useBackendEvent("shutdown_cancelled", (id) => {
    if (typeof id === "string") store.update((s) => withoutSession(s, id));
  });

  const cancelShutdown = useCallback(
    async (uuid: string, reason: string | null = null) => {
      const s = store.get().activeSessions[uuid];
      if (!s) return;
      await call("cancel_graceful_shutdown", { sessionId: sessionIdOf(s), reason });
      store.update((st) => withoutProfile(st, uuid));
    },
    [store],
  );

  const value = useMemo(() => ({ store, refreshSessions, cancelShutdown }), [store, refreshSessions, cancelShutdown]);
  return <ShutdownContext.Provider value={value}>{children}</ShutdownContext.Provider>;
}
