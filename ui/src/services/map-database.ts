import type { MapEntry as MapRecord } from "../shell/contract";

export type { MapRecord };

import { useCallback, useEffect, useMemo, useState } from "react";
import { call, errorText } from "../shell";

export interface MapOption {
  value: string;
  label: string;
}

// The map choices of the configuration pages: a map that comes with a mod says so.
export function mapOptionsOf(maps: readonly MapRecord[]): MapOption[] {
  return maps.map((m) => ({ value: m.map_id, label: m.mod_id ? `${m.label} (Mod)` : m.label }));
}

export const officialMaps = (maps: readonly MapRecord[]) => maps.filter((m) => !m.is_user_added);
export const customMaps = (maps: readonly MapRecord[]) => maps.filter((m) => m.is_user_added);

export interface MapRowValues {
  mapId: string;
  label: string;
  modId: string;
}

// What a saved row sends: trimmed texts, an empty mod id as none; or the text that refuses it.
export function checkedMapRow(row: MapRowValues): { mapId: string; label: string; modId: string | null } | { refused: string } {
  const mapId = row.mapId.trim();
  const label = row.label.trim();
  const modId = row.modId.trim();
  if (!mapId) return { refused: "Map ID is required" };
  if (!label) return { refused: "Display name is required" };
  return { mapId, label, modId: modId || null };
}

// The back end answers false when the row it was asked to change is no longer a custom map.
export const MAP_GONE = "Failed to update custom map: the map no longer exists";

export interface MapDatabase {
  maps: MapRecord[];
  mapOptions: MapOption[];
  isLoading: boolean;
  error: string;
  loadMaps: () => Promise<void>;
  addMap: (mapId: string, label: string, modId?: string | null) => Promise<MapRecord>;
  updateMap: (id: number, mapId: string, label: string, modId?: string | null) => Promise<void>;
  removeMap: (id: number) => Promise<void>;
  getMapByMapId: (mapId: string) => Promise<MapRecord | null>;
  clearError: () => void;
}

// The map catalogue, loaded when first used. Add, update and remove failures reject to the caller.
export function useMapDatabase(): MapDatabase {
  const [maps, setMaps] = useState<MapRecord[]>([]);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState("");

  const loadMaps = useCallback(async () => {
    setLoading(true);
    try {
      const all = await call("get_all_maps");
      setMaps(all);
      setError("");
    } catch (e) {
      console.error("Failed to load maps:", e);
      setError(errorText(e));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadMaps();
  }, [loadMaps]);

  const addMap = useCallback(async (mapId: string, label: string, modId?: string | null) => {
    const added = await call("add_custom_map", { mapId, label, modId: modId || null });
    setMaps((all) => [...all, added]);
    return added;
  }, []);

  const updateMap = useCallback(
    async (id: number, mapId: string, label: string, modId?: string | null) => {
      const changed = await call("update_custom_map", { id, mapId, label, modId: modId || null });
      if (changed === false) throw MAP_GONE;
      await loadMaps();
    },
    [loadMaps],
  );

  const removeMap = useCallback(async (id: number) => {
    await call("remove_custom_map", { id });
    setMaps((all) => all.filter((m) => m.id !== id));
  }, []);

  const getMapByMapId = useCallback(async (mapId: string) => (await call("get_map_by_map_id", { mapId })) ?? null, []);
  const clearError = useCallback(() => setError(""), []);

  const mapOptions = useMemo(() => mapOptionsOf(maps), [maps]);
  return { maps, mapOptions, isLoading, error, loadMaps, addMap, updateMap, removeMap, getMapByMapId, clearError };
}
