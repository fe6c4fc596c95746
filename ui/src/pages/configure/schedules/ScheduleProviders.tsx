import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { serviceContext } from "../../../services/context";
import { call, errorText } from "../../../shell";
import type { EditableServiceFace } from "../ConfigurationProviders";
import type { PendingChange } from "../pending-changes";
import {
  changeType,
  defaultConfig,
  fromRow,
  isDirty,
  pendingChanges,
  RESTART_KIND,
  saveRefusal,
  SHUTDOWN_KIND,
  type Day,
  type ScheduleConfig,
  type ScheduleKind,
  type ScheduleType,
} from "./schedule-model";

export interface ScheduleService {
  kind: ScheduleKind;
  profileUuid: string;
  config: ScheduleConfig;
  isLoading: boolean;
  isSaving: boolean;
  hasUnsavedChanges: boolean;
  loadConfig: () => Promise<void>;
  // Sets fields of the working copy.
  update: (patch: Partial<ScheduleConfig>) => void;
  setDay: (day: Day, on: boolean) => void;
  toggleDay: (day: Day) => void;
  updateScheduleType: (type: ScheduleType) => void;
  // Rejects with the failure after telling the operator.
  saveChanges: () => Promise<void>;
  getPendingChanges: () => PendingChange[];
}

// One profile's schedule of one kind: the working copy, the snapshot last loaded or saved, and the
// one save of it.
function useScheduleService(kind: ScheduleKind, profileUuid: string): ScheduleService {
  const [snapshot, setSnapshot] = useState(() => defaultConfig(kind, profileUuid));
  const [config, setConfigRaw] = useState(snapshot);
  const [isLoading, setLoading] = useState(Boolean(profileUuid));
  const [isSaving, setSaving] = useState(false);
  const current = useRef(config);
  const uuid = useRef(profileUuid);
  uuid.current = profileUuid;
  const setConfig = useCallback((c: ScheduleConfig) => {
    current.current = c;
    setConfigRaw(c);
  }, []);
  const settle = useCallback(
    (c: ScheduleConfig) => {
      setSnapshot(c);
      setConfig(c);
    },
    [setConfig],
  );

  const loadConfig = useCallback(async () => {
    const forUuid = uuid.current;
    setLoading(true);
    try {
      settle(fromRow(kind, await call(kind.commands.get, { profileUuid: forUuid }), forUuid));
    } catch (e) {
      console.error(`[CONFIG] ${kind.noun} schedule load failed:`, e);
      toast.error(kind.loadFailed, { description: errorText(e) });
      settle(defaultConfig(kind, forUuid));
    } finally {
      setLoading(false);
    }
  }, [kind, settle]);

  useEffect(() => {
    if (profileUuid) void loadConfig();
  }, [profileUuid, loadConfig]);

  const update = useCallback((patch: Partial<ScheduleConfig>) => setConfig({ ...current.current, ...patch, profile_uuid: uuid.current }), [setConfig]);
  const setDay = useCallback((day: Day, on: boolean) => update({ [day]: on }), [update]);
  const toggleDay = useCallback((day: Day) => update({ [day]: !current.current[day] }), [update]);
  const updateScheduleType = useCallback(
    (type: ScheduleType) => setConfig(changeType(kind, current.current, type, Math.floor(Date.now() / 1000))),
    [kind, setConfig],
  );

  const saveChanges = useCallback(async () => {
    const sent = { ...current.current, profile_uuid: uuid.current };
    setSaving(true);
    try {
      // A cron text the scheduler can never run would be stored as enabled and never run.
      const refusal = saveRefusal(sent);
      if (refusal !== null) throw new Error(refusal);
      const stored = await kind.save(sent.profile_uuid, sent);
      if (sent.enabled) {
        try {
          if (!(await call(kind.commands.running))) await call(kind.commands.start);
        } catch (e) {
          console.error(`[CONFIG] ${kind.noun} scheduler start failed:`, e);
        }
      }
      settle(fromRow(kind, stored, sent.profile_uuid));
    } catch (e) {
      toast.error(kind.saveFailed, { description: errorText(e) });
      throw e;
    } finally {
      setSaving(false);
    }
  }, [kind, settle]);

  const hasUnsavedChanges = isDirty(kind, snapshot, config);
  const getPendingChanges = useCallback(() => pendingChanges(kind, snapshot, current.current), [kind, snapshot]);

  return useMemo(
    () => ({ kind, profileUuid, config, isLoading, isSaving, hasUnsavedChanges, loadConfig, update, setDay, toggleDay, updateScheduleType, saveChanges, getPendingChanges }),
    [kind, profileUuid, config, isLoading, isSaving, hasUnsavedChanges, loadConfig, update, setDay, toggleDay, updateScheduleType, saveChanges, getPendingChanges],
  );
}

function scheduleProvider(kind: ScheduleKind, hookName: string, providerName: string) {
  const [Context, use] = serviceContext<ScheduleService>(hookName, providerName);
  function Provider({ profileUuid, children }: { profileUuid: string; children: ReactNode }) {
    return <Context.Provider value={useScheduleService(kind, profileUuid)}>{children}</Context.Provider>;
  }
  Provider.displayName = providerName;
  const useFace = (): EditableServiceFace => {
    const s = use();
    return {
      isLoading: s.isLoading,
      isSaving: s.isSaving,
      hasUnsavedChanges: s.hasUnsavedChanges,
      hasContent: !s.isLoading,
      load: s.loadConfig,
      save: s.saveChanges,
      getPendingChanges: s.getPendingChanges,
    };
  };
  return { Provider, use, useFace };
}

const restarts = scheduleProvider(RESTART_KIND, "useAutomatedRestarts", "AutomatedRestartsProvider");
const shutdowns = scheduleProvider(SHUTDOWN_KIND, "useAutomatedShutdowns", "AutomatedShutdownProvider");

export const AutomatedRestartsProvider = restarts.Provider;
export const useAutomatedRestarts = restarts.use;
export const useAutomatedRestartsFace = restarts.useFace;
export const AutomatedShutdownProvider = shutdowns.Provider;
export const useAutomatedShutdowns = shutdowns.use;
export const useAutomatedShutdownsFace = shutdowns.useFace;
