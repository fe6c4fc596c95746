import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call, errorText, listen, type PayloadOf, type UnlistenFn } from "../shell";
import {
  applyBackupEvent,
  applyTimingStatus,
  BACKUP_EVENTS,
  countdownRuns,
  countdownText,
  INITIAL_BACKUP_STATE,
  tick,
  type AutomatedBackupSettings,
  type BackupEvent,
  type BackupState,
  type BackupStatus,
  type BackupToast,
} from "./automated-backup";
import { serviceContext } from "./context";
import { useStoreSelection, ValueStore } from "./keyed-store";
import { notifyUnlessMissing, tryInvoke } from "./try-invoke";
import { useMountedRef } from "./use-mounted";

export interface AutomatedBackupValue {
  settings: AutomatedBackupSettings;
  backupStatus: BackupStatus;
  isLoading: boolean;
  lastError: string | null;
  loadSettings: () => Promise<void>;
  refreshSettingsOnly: () => Promise<void>;
  getTimeUntilNextBackup: () => string;
  getNextBackupTime: () => Date | null;
}

const [AutomatedBackupContext, useAutomatedBackup] = serviceContext<AutomatedBackupValue>(
  "useAutomatedBackup",
  "AutomatedBackupProvider",
);
export { useAutomatedBackup };

export const COUNTDOWN_TICK_MS = 1_000;

// The page's subscriptions to the backup events, recorded on the window so that a second mount
// of the service in the same page adds none.
interface BackupListenerFlags {
  __automatedBackupListenersSetup?: boolean;
  __automatedBackupUnlisteners?: UnlistenFn[];
}
const flags = () => window as unknown as BackupListenerFlags;

function show(t: BackupToast) {
  if (!t) return;
  const options = { description: t.description, duration: t.duration };
  if (t.kind === "info") toast.info(t.title, options);
  else if (t.kind === "success") toast.success(t.title, options);
  else toast.error(t.title, options);
}

export function AutomatedBackupProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => new ValueStore<BackupState>(INITIAL_BACKUP_STATE));
  const [isLoading, setLoading] = useState(true);
  const [lastError, setLastError] = useState<string | null>(null);
  const mounted = useMountedRef();

  const readSettings = useCallback(async () => {
    const settings = await call("get_automated_backup_settings");
    if (settings && mounted.current) store.update((s) => ({ ...s, settings: { ...s.settings, ...settings } }));
  }, [store]);

  const loadSettings = useCallback(async () => {
    setLoading(true);
    setLastError(null);
    try {
      await readSettings();
    } catch (e) {
      if (mounted.current) setLastError(errorText(e));
      notifyUnlessMissing("Failed to load automated backup settings", e);
      if (mounted.current) setLoading(false);
      return;
    }
    const timing = await tryInvoke(
      "load automated backup timing",
      async () => await call("get_automated_backup_timing_status"),
      null,
    );
    if (!mounted.current) return;
    store.update((s) => applyTimingStatus(s, timing, Date.now()));
    setLoading(false);
  }, [readSettings, store]);

  const refreshSettingsOnly = useCallback(async () => {
    await tryInvoke("refresh automated backup settings", readSettings, undefined);
  }, [readSettings]);

  useEffect(() => {
    void loadSettings();
  }, [loadSettings]);

  useEffect(() => {
    const w = flags();
    if (w.__automatedBackupListenersSetup) return;
    w.__automatedBackupListenersSetup = true;
    const offs: UnlistenFn[] = [];
    w.__automatedBackupUnlisteners = offs;
    let removed = false;
    const on = <E extends BackupEvent>(event: E) => (e: { payload: PayloadOf<E> }) => {
      let shown: BackupToast = null;
      store.update((s) => {
        const r = applyBackupEvent(s, event, e.payload, Date.now());
        shown = r.toast;
        return r.state;
      });
      show(shown);
    };
    for (const event of BACKUP_EVENTS)
      listen(event, on(event))
        .then((off) => (removed ? off() : offs.push(off)))
        .catch((e) => console.error(`Failed to listen to ${event}:`, e));
    return () => {
      removed = true;
      for (const off of offs.splice(0)) off();
      const now = flags();
      if (now.__automatedBackupUnlisteners === offs) {
        now.__automatedBackupUnlisteners = [];
        now.__automatedBackupListenersSetup = false;
      }
    };
  }, [store]);

  const runs = useStoreSelection(store, countdownRuns);
  useEffect(() => {
    if (!runs) {
      store.update((s) => tick(s, Date.now()));
      return;
    }
    const timer = setInterval(() => store.update((s) => tick(s, Date.now())), COUNTDOWN_TICK_MS);
    return () => clearInterval(timer);
  }, [runs, store]);

  const state = useStoreSelection(store, (s) => s);
  const value = useMemo<AutomatedBackupValue>(
    () => ({
      settings: state.settings,
      backupStatus: state.status,
      isLoading,
      lastError,
      loadSettings,
      refreshSettingsOnly,
      getTimeUntilNextBackup: () => countdownText(state.status),
      getNextBackupTime: () => state.status.nextBackupTime,
    }),
    [state, isLoading, lastError, loadSettings, refreshSettingsOnly],
  );
  return <AutomatedBackupContext.Provider value={value}>{children}</AutomatedBackupContext.Provider>;
}
