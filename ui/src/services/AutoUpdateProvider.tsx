import type { AutoUpdateSettings } from "../shell/contract";

export type { AutoUpdateSettings };

import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call, errorText } from "../shell";
import {
  EMPTY_AUTO_UPDATE_STATE,
  fromUpdateSessions,
  withCheckProgress,
  withoutUpdate,
  withUpdateProgress,
  type AutoUpdateProgress,
  type AutoUpdateSession,
  type AutoUpdateState,
  type UpdateCheckProgress,
} from "./auto-update-sessions";
import { serviceContext } from "./context";
import { useStoreSelection, ValueStore } from "./keyed-store";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

export const DEFAULT_AUTO_UPDATE_SETTINGS: AutoUpdateSettings = {
  enabled: false,
  check_interval_minutes: 30,
  game_updates_enabled: true,
  mod_updates_enabled: true,
  game_update_message: "",
  mod_update_message: "",
  combined_update_message: "",
  excluded_profile_uuids: [],
};

export type UpdateType = "game" | "mods" | "combined";

export interface AutoUpdateValue {
  settings: AutoUpdateSettings;
  isLoadingSettings: boolean;
  getAutoUpdateSettings: () => Promise<AutoUpdateSettings>;
  setAutoUpdateSettings: (settings: AutoUpdateSettings) => Promise<void>;
  activeSessions: Record<string, AutoUpdateSession>;
  sessionProgress: Record<string, AutoUpdateProgress>;
  checkProgress: Record<string, UpdateCheckProgress>;
  isProfileUpdating: (uuid: string) => boolean;
  getProfileUpdateProgress: (uuid: string) => AutoUpdateProgress | undefined;
  getProfileCheckProgress: (uuid: string) => UpdateCheckProgress | undefined;
  cancelUpdate: (uuid: string) => Promise<void>;
  refreshSessions: () => Promise<void>;
  checkForUpdates: (uuid: string) => Promise<unknown>;
  startManualUpdate: (uuid: string, updateType: UpdateType) => Promise<void>;
  startAutoUpdateService: () => Promise<void>;
  stopAutoUpdateService: () => Promise<void>;
  getServiceStatus: () => Promise<boolean>;
  getNextAutoUpdateCheck: () => Promise<number | null>;
  rescheduleAutoUpdateCheck: (minutes: number) => Promise<void>;
  cleanupStuckSessions: () => Promise<void>;
}

type Operations = Omit<
  AutoUpdateValue,
  | "settings"
  | "isLoadingSettings"
  | "activeSessions"
  | "sessionProgress"
  | "checkProgress"
  | "isProfileUpdating"
  | "getProfileUpdateProgress"
  | "getProfileCheckProgress"
>;

// Handed down: the sessions' store, the settings and the operations; one server's progress
// arrives often and should redraw only its own card.
interface AutoUpdateService extends Operations {
  store: ValueStore<AutoUpdateState>;
  settings: AutoUpdateSettings;
  isLoadingSettings: boolean;
}

const [AutoUpdateContext, useAutoUpdateService] = serviceContext<AutoUpdateService>("useAutoUpdate", "AutoUpdateProvider");

export const UPDATE_ACTIVE_POLL_MS = 5_000;
export const UPDATE_IDLE_POLL_MS = 30_000;

// Every session: re-renders on any session's change.
export function useAutoUpdate(): AutoUpdateValue {
  const service = useAutoUpdateService();
  const state = useStoreSelection(service.store, (s) => s);
  return useMemo(() => {
    const { store: _store, ...operations } = service;
    return {
      ...operations,
      activeSessions: state.activeSessions,
      sessionProgress: state.sessionProgress,
      checkProgress: state.checkProgress,
      isProfileUpdating: (uuid: string) => uuid in state.activeSessions,
      getProfileUpdateProgress: (uuid: string) => state.sessionProgress[uuid],
      getProfileCheckProgress: (uuid: string) => state.checkProgress[uuid],
    };
  }, [state, service]);
}

export interface ProfileAutoUpdateView {
  updating: boolean;
  progress: AutoUpdateProgress | undefined;
  check: UpdateCheckProgress | undefined;
  cancelUpdate: (uuid: string) => Promise<void>;
}

// One profile's update: re-renders only when that profile's session, progress or check changes.
export function useProfileAutoUpdate(uuid: string): ProfileAutoUpdateView {
  const { store, cancelUpdate } = useAutoUpdateService();
  const session = useStoreSelection(store, (s) => s.activeSessions[uuid]);
  const progress = useStoreSelection(store, (s) => s.sessionProgress[uuid]);
  const check = useStoreSelection(store, (s) => s.checkProgress[uuid]);
  return useMemo(() => ({ updating: session !== undefined, progress, check, cancelUpdate }), [session, progress, check, cancelUpdate]);
}

// A failed operation the operator asked for: its toast with the back end's text, then rethrown.
function failed(title: string, e: unknown): never {
  toast.error(title, { description: errorText(e) });
  throw e;
}

// An operation the operator asked for: its success toast, or its error toast and the error rethrown.
async function operation(run: () => Promise<unknown>, done: string, failure: string): Promise<void> {
  try {
    await run();
  } catch (e) {
    failed(failure, e);
  }
  toast.success(done);
}

export function AutoUpdateProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new ValueStore<AutoUpdateState>(EMPTY_AUTO_UPDATE_STATE));
  const [settings, setSettings] = useState<AutoUpdateSettings>(DEFAULT_AUTO_UPDATE_SETTINGS);
  const [isLoadingSettings, setLoadingSettings] = useState(true);

  const getAutoUpdateSettings = useCallback(async () => {
    setLoadingSettings(true);
    try {
      const loaded = await call("get_auto_update_settings");
      setSettings(loaded);
      return loaded;
    } catch (e) {
      console.error("Failed to load auto-update settings:", e);
      toast.error("Failed to load auto-update settings", { description: errorText(e) });
      return DEFAULT_AUTO_UPDATE_SETTINGS;
    } finally {
      setLoadingSettings(false);
    }
  }, []);

  const setAutoUpdateSettings = useCallback(async (next: AutoUpdateSettings) => {
    await operation(() => call("set_auto_update_settings", { settings: next }), "Auto-update settings saved successfully", "Failed to save auto-update settings");
    setSettings(next);
  }, []);

  // Counts the updates that ended here: a poll that began before an update's end must not bring
  // the ended session back.
  const endings = useRef({ count: 0, at: new Map<string, number>() });

  // The active sessions, then each one's progress; a session whose progress is gone has ended.
  const refreshSessions = useCallback(async () => {
    const began = endings.current.count;
    const sessions = await tryInvoke(
      "load auto-update sessions",
      async () => (await call("get_active_auto_update_sessions")) ?? [],
      null,
    );
    if (!sessions) return;
    const progress: Record<string, AutoUpdateProgress | null> = {};
    await Promise.all(
      sessions
        .filter((s) => s.is_active)
        .map(async (s) => {
          const read = await tryInvoke(
            "load auto-update progress",
            async () => ({ p: await call("get_auto_update_progress", { profileUuid: s.profile_uuid }) }),
            null,
          );
          if (read) progress[s.profile_uuid] = read.p;
        }),
    );
    const fresh = sessions.filter((s) => (endings.current.at.get(s.profile_uuid) ?? -1) < began);
    store.update((st) => fromUpdateSessions(st, fresh, progress));
  }, [store]);

  useEffect(() => {
    void getAutoUpdateSettings();
    void refreshSessions();
  }, [getAutoUpdateSettings, refreshSessions]);

  const anyActive = useStoreSelection(store, (s) => Object.keys(s.activeSessions).length > 0);
  useEffect(() => {
    const timer = setInterval(() => void refreshSessions(), anyActive ? UPDATE_ACTIVE_POLL_MS : UPDATE_IDLE_POLL_MS);
    return () => clearInterval(timer);
  }, [anyActive, refreshSessions]);

  useBackendEvent("auto_update_progress", (p) => {
    if (!p?.session || typeof p.session.profile_uuid !== "string") return;
    store.update((s) => withUpdateProgress(s, p));
  });
  useBackendEvent("auto_update_completed", (p) => {
    if (!p || typeof p.profile_uuid !== "string") return;
    endings.current.at.set(p.profile_uuid, endings.current.count++);
    if (p.success) toast.success("Auto-update completed", { description: "Server update completed successfully" });
    else toast.error("Auto-update failed", { description: p.error || "Unknown error occurred during update" });
    store.update((s) => withoutUpdate(s, p.profile_uuid));
  });
  useBackendEvent("auto_update_check_progress", (p) => {
    if (!p || typeof p.profile_uuid !== "string") return;
    store.update((s) => withCheckProgress(s, p));
  });

  const cancelUpdate = useCallback(
    async (uuid: string) => {
      await operation(() => call("cancel_auto_update", { profileUuid: uuid }), "Auto-update cancelled", "Failed to cancel auto-update");
      store.update((s) => withoutUpdate(s, uuid));
    },
    [store],
  );

  const checkForUpdates = useCallback(async (uuid: string) => {
    try {
      return await call("check_for_updates", { profileUuid: uuid });
    } catch (e) {
      failed("Failed to check for updates", e);
    }
  }, []);

  const startManualUpdate = useCallback(
    async (uuid: string, updateType: UpdateType) => {
      await operation(() => call("start_manual_update", { profileUuid: uuid, updateType }), "Manual update started", "Failed to start manual update");
      void refreshSessions();
    },
    [refreshSessions],
  );

  const startAutoUpdateService = useCallback(
    () => operation(() => call("start_auto_update_service"), "Auto-update service started", "Failed to start auto-update service"),
    [],
  );
  const stopAutoUpdateService = useCallback(
    () => operation(() => call("stop_auto_update_service"), "Auto-update service stopped", "Failed to stop auto-update service"),
    [],
  );

  const getServiceStatus = useCallback(
    () => tryInvoke("get auto-update service status", async () => (await call("get_auto_update_service_status")) === true, false),
    [],
  );

  const getNextAutoUpdateCheck = useCallback(
    () =>
      tryInvoke(
        "get next auto-update check",
        async () => {
          const next = await call("get_auto_update_next_check");
          return typeof next === "number" ? next : null;
        },
        null,
      ),
    [],
  );

  const rescheduleAutoUpdateCheck = useCallback(async (minutes: number) => {
    try {
      await call("reschedule_auto_update_check", { newIntervalMinutes: minutes });
    } catch (e) {
      console.error("Failed to reschedule auto-update check:", e);
      throw e;
    }
  }, []);

  const cleanupStuckSessions = useCallback(async () => {
    await operation(() => call("cleanup_stuck_update_sessions"), "Cleaned up stuck update sessions", "Failed to cleanup stuck sessions");
    await refreshSessions();
  }, [refreshSessions]);

  const operations = {
    getAutoUpdateSettings,
    setAutoUpdateSettings,
    cancelUpdate,
    refreshSessions,
    checkForUpdates,
    startManualUpdate,
    startAutoUpdateService,
    stopAutoUpdateService,
    getServiceStatus,
    getNextAutoUpdateCheck,
    rescheduleAutoUpdateCheck,
    cleanupStuckSessions,
  };
  // Every operation is stable: the value changes with the settings only.
  const value = useMemo(
    () => ({ store, settings, isLoadingSettings, ...operations }),
    [store, settings, isLoadingSettings, ...Object.values(operations)],
  );
  return <AutoUpdateContext.Provider value={value}>{children}</AutoUpdateContext.Provider>;
}
