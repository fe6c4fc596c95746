import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { call, isCommandNotFound } from "../shell";
import { serviceContext } from "./context";
import { useStoreSelection, ValueStore } from "./keyed-store";
import { useProfileMetadata } from "./ProfileMetadataProvider";
import { useBackendEvent } from "./use-event";
import {
  withoutWipe,
  withWipeConfirmed,
  withWipeProgress,
  withWipeSession,
  type WipeSession,
  type WipeSessions,
} from "./wipe-sessions";

export interface ServerWipeValue {
  wipeSessions: WipeSessions;
  getWipeSession: (uuid: string) => WipeSession | undefined;
  isProfileWiping: (uuid: string) => boolean;
  getWipeProgress: (uuid: string) => number;
  getWipeMessage: (uuid: string) => string;
  getWipeStage: (uuid: string) => string | undefined;
  confirmWipe: (uuid: string) => Promise<void>;
  cancelWipe: (uuid: string) => Promise<void>;
  clearWipeSession: (uuid: string) => void;
}

interface ServerWipeService {
  store: ValueStore<WipeSessions>;
  confirmWipe: (uuid: string) => Promise<void>;
  cancelWipe: (uuid: string) => Promise<void>;
  clearWipeSession: (uuid: string) => void;
}

const [ServerWipeContext, useServerWipeService] = serviceContext<ServerWipeService>("useServerWipe", "ServerWipeProvider");

export const WIPE_FORGET_MS = 5_000;

// A finished wipe no longer counts as wiping, though its session stays for the dialog to show.
function isWiping(s: WipeSession | undefined): boolean {
  return s !== undefined && s.is_active !== false && s.current_stage !== "completed" && s.current_stage !== "failed";
}

export function useServerWipe(): ServerWipeValue {
  const { store, confirmWipe, cancelWipe, clearWipeSession } = useServerWipeService();
  const sessions = useStoreSelection(store, (s) => s);
  return useMemo(
    () => ({
      wipeSessions: sessions,
      getWipeSession: (uuid: string) => sessions[uuid],
      isProfileWiping: (uuid: string) => isWiping(sessions[uuid]),
      getWipeProgress: (uuid: string) => sessions[uuid]?.progress_percentage ?? 0,
      getWipeMessage: (uuid: string) => sessions[uuid]?.current_message ?? "",
      getWipeStage: (uuid: string) => sessions[uuid]?.current_stage,
      confirmWipe,
      cancelWipe,
      clearWipeSession,
    }),
    [sessions, confirmWipe, cancelWipe, clearWipeSession],
  );
}

export interface ProfileWipeView {
  session: WipeSession | undefined;
  wiping: boolean;
  confirmWipe: (uuid: string) => Promise<void>;
  cancelWipe: (uuid: string) => Promise<void>;
  clearWipeSession: (uuid: string) => void;
}

// One profile's wipe: re-renders only when that profile's session changes.
export function useProfileWipe(uuid: string): ProfileWipeView {
  const { store, confirmWipe, cancelWipe, clearWipeSession } = useServerWipeService();
  const session = useStoreSelection(store, (s) => s[uuid]);
  return useMemo(
    () => ({ session, wiping: isWiping(session), confirmWipe, cancelWipe, clearWipeSession }),
    [session, confirmWipe, cancelWipe, clearWipeSession],
  );
}

export function ServerWipeProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new ValueStore<WipeSessions>({}));
  const { refreshProfile } = useProfileMetadata();
  const refreshRef = useRef(refreshProfile);
  refreshRef.current = refreshProfile;
  const forgetTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  // A wipe already running when the page opens (or waiting for confirmation) is shown too. A back
  // end without wipes leaves the service empty, with one line in the console and no toast.
  useEffect(() => {
    let live = true;
    call("get_all_wipe_sessions")
      .then((reply) => {
        if (!live) return;
        for (const s of reply)
          if (s.is_active && !(s.profile_uuid in store.get()))
            store.update((st) => withWipeSession(st, s));
      })
      .catch((e) => console.error(isCommandNotFound(e) ? "Server wipes are not available:" : "Failed to load wipe sessions:", e));
    return () => {
      live = false;
    };
  }, [store]);

  useEffect(() => {
    const timers = forgetTimers.current;
    return () => {
      for (const t of timers.values()) clearTimeout(t);
      timers.clear();
    };
  }, []);

  const dropTimer = (uuid: string) => {
    const t = forgetTimers.current.get(uuid);
    if (t) clearTimeout(t);
    forgetTimers.current.delete(uuid);
  };

  useBackendEvent("wipe_started", (s) => {
    if (!s || typeof s.profile_uuid !== "string") return;
    dropTimer(s.profile_uuid);
    store.update((st) => withWipeSession(st, s));
  });
  useBackendEvent("wipe_progress", (p) => {
    if (p && typeof p.profile_uuid === "string") store.update((st) => withWipeProgress(st, p));
  });
  useBackendEvent("wipe_confirmed", (uuid) => {
    if (typeof uuid === "string") store.update((st) => withWipeConfirmed(st, uuid));
  });
  useBackendEvent("wipe_completed", (s) => {
    if (!s || typeof s.profile_uuid !== "string") return;
    const uuid = s.profile_uuid;
    store.update((st) => withWipeSession(st, s));
    void refreshRef.current(uuid).catch((e) => console.error("Failed to reload profile metadata after wipe:", e));
    dropTimer(uuid);
    forgetTimers.current.set(
      uuid,
      setTimeout(() => {
        forgetTimers.current.delete(uuid);
        store.update((st) => withoutWipe(st, uuid));
      }, WIPE_FORGET_MS),
    );
  });
  useBackendEvent("wipe_cancelled", (uuid) => {
    if (typeof uuid !== "string") return;
    dropTimer(uuid);
    store.update((st) => withoutWipe(st, uuid));
  });
  useBackendEvent("wipe_failed", (error) => console.error("Server wipe failed:", error));

  const confirmWipe = useCallback(async (uuid: string) => {
    await call("confirm_staged_server_wipe", { profile_uuid: uuid });
  }, []);
  const cancelWipe = useCallback(async (uuid: string) => {
    await call("cancel_staged_server_wipe", { profile_uuid: uuid });
  }, []);
  const clearWipeSession = useCallback(
    (uuid: string) => {
      dropTimer(uuid);
      store.update((st) => withoutWipe(st, uuid));
    },
    [store],
  );

  const value = useMemo(() => ({ store, confirmWipe, cancelWipe, clearWipeSession }), [store, confirmWipe, cancelWipe, clearWipeSession]);
  return <ServerWipeContext.Provider value={value}>{children}</ServerWipeContext.Provider>;
}
