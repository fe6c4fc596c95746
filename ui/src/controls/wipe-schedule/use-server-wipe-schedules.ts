import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call, errorText } from "../../shell";
import { withSchedule, type SaveRequest, type WipeSchedule } from "./wipe-schedule-rules";

export interface ServerWipeSchedulesStore {
  schedules: WipeSchedule[];
  loading: boolean;
  load: () => Promise<WipeSchedule[]>;
  save: (request: SaveRequest) => Promise<WipeSchedule>;
  remove: (id: number) => Promise<void>;
  toggle: (id: number, enabled: boolean) => Promise<WipeSchedule>;
}

// Saves one request: the schedule it names (by id, else the profile's) is updated, else one is
// created; a switch state that differs from what the back end stored is set after.
export async function saveWipeSchedule(known: readonly WipeSchedule[], request: SaveRequest): Promise<{ saved: WipeSchedule; created: boolean }> {
  const { id, profile_uuid, enabled, ...fields } = request;
  const existing = known.find((s) => id !== undefined && s.id === id) ?? known.find((s) => s.profile_uuid === profile_uuid);
  let saved = (existing ? await call("update_server_wipe_schedule", { id: existing.id, ...fields }) : await call("create_server_wipe_schedule", { profile_uuid, ...fields }));
  if (enabled !== undefined && saved.enabled !== enabled) saved = await call("toggle_server_wipe_schedule", { id: saved.id, enabled });
  return { saved, created: !existing };
}

// One profile's wipe schedules, read when the uuid is set and on each `load`.
export function useServerWipeSchedules(profileUuid: string | null): ServerWipeSchedulesStore {
  const [schedules, setSchedules] = useState<WipeSchedule[]>([]);
  const [loading, setLoading] = useState(false);
  const current = useRef<WipeSchedule[]>([]);
  const put = (list: WipeSchedule[]) => {
    current.current = list;
    setSchedules(list);
  };

  const load = useCallback(async () => {
    if (!profileUuid) return [];
    setLoading(true);
    try {
      const list = await call("get_server_wipe_schedules", { profileUuid });
      put(Array.isArray(list) ? list : []);
      return current.current;
    } catch (e) {
      toast.error(`Failed to load wipe schedules: ${errorText(e)}`);
      put([]);
      return [];
    } finally {
      setLoading(false);
    }
  }, [profileUuid]);

  useEffect(() => {
    put([]);
  }, [profileUuid]);

  const save = useCallback(async (request: SaveRequest) => {
    try {
      const { saved, created } = await saveWipeSchedule(current.current, request);
      put(withSchedule(current.current, saved));
      toast.success(created ? "Wipe schedule created successfully" : "Wipe schedule updated successfully");
      return saved;
    } catch (e) {
      toast.error(`Failed to save wipe schedule: ${errorText(e)}`);
      throw e;
    }
  }, []);

  const remove = useCallback(async (id: number) => {
    try {
      await call("delete_server_wipe_schedule", { id });
      put(current.current.filter((s) => s.id !== id));
      toast.success("Wipe schedule deleted successfully");
    } catch (e) {
      toast.error(`Failed to delete wipe schedule: ${errorText(e)}`);
      throw e;
    }
  }, []);

  const toggle = useCallback(async (id: number, enabled: boolean) => {
    try {
      const saved = await call("toggle_server_wipe_schedule", { id, enabled });
      put(withSchedule(current.current, saved));
      toast.success(enabled ? "Wipe schedule enabled" : "Wipe schedule disabled");
      return saved;
    } catch (e) {
      toast.error(`Failed to toggle wipe schedule: ${errorText(e)}`);
      throw e;
    }
  }, []);

  return { schedules, loading, load, save, remove, toggle };
}
