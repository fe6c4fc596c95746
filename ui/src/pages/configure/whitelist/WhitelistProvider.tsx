import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { serviceContext } from "../../../services/context";
import { call, errorText } from "../../../shell";
import type { EditableServiceFace } from "../ConfigurationProviders";
import type { PendingChange } from "../pending-changes";
import { EMPTY_WHITELIST, normaliseIds, whitelistChanges, whitelistDirty, type IdListName, type WhitelistContents } from "./whitelist-model";

export type GlobalKey = "global-admin-whitelist" | "global-cosmetic-whitelist" | "global-dynamic-config";

// A global group's file being edited: kept here rather than in the section, so that closing the
// section keeps the edit for the page's save.
export interface GlobalEdit {
  group: string;
  baseline: unknown;
  now: unknown;
}

export interface WhitelistService {
  data: WhitelistContents;
  isLoading: boolean;
  isSaving: boolean;
  isLoaded: boolean;
  hasUnsavedChanges: boolean;
  loadData: () => Promise<void>;
  addId: (list: IdListName, id: string) => void;
  removeId: (list: IdListName, id: string) => void;
  setCosmeticWhitelist: (text: string) => void;
  setDynamicConfig: (text: string) => void;
  // Rejects with the failure after telling the operator; every edit is kept for a retry.
  saveChanges: () => Promise<void>;
  getPendingChanges: () => PendingChange[];
  registerGlobalSave: (key: GlobalKey, save: () => Promise<void>) => void;
  unregisterGlobalSave: (key: GlobalKey) => void;
  registerGlobalPendingChanges: (key: GlobalKey, fn: () => PendingChange[]) => void;
  unregisterGlobalPendingChanges: (key: GlobalKey) => void;
  markGlobalDirty: (key: GlobalKey) => void;
  clearGlobalDirty: (key: GlobalKey) => void;
  globalEdits: Map<GlobalKey, GlobalEdit>;
  // Moves when the global edits were dropped (a reload): the sections read their groups again.
  globalEpoch: number;
}

const [WhitelistContext, useWhitelist] = serviceContext<WhitelistService>("useWhitelist", "WhitelistProvider");
export { useWhitelist };

async function readText(command: "read_cosmetic_whitelist" | "read_dynamic_config", installPath: string): Promise<string> {
  try {
    return (await call(command, { installPath }))?.content ?? "";
  } catch (e) {
    console.error(`[CONFIG] ${command} failed:`, e);
    return "";
  }
}

// The profile's whitelist files: the working copy, the snapshot last read, and the global files
// the sections edit alongside, saved together.
export function WhitelistProvider({ installPath, children }: { installPath: string; children: ReactNode }) {
  const [snapshot, setSnapshot] = useState<WhitelistContents>(EMPTY_WHITELIST);
  const [data, setDataRaw] = useState<WhitelistContents>(EMPTY_WHITELIST);
  const [isLoading, setLoading] = useState(Boolean(installPath));
  const [isLoaded, setLoaded] = useState(false);
  const [isSaving, setSaving] = useState(false);
  const [dirty, setDirty] = useState<ReadonlySet<GlobalKey>>(new Set());
  const current = useRef(data);
  const saves = useRef(new Map<GlobalKey, () => Promise<void>>());
  const pendings = useRef(new Map<GlobalKey, () => PendingChange[]>());
  const globalEdits = useRef(new Map<GlobalKey, GlobalEdit>());
  const [globalEpoch, setGlobalEpoch] = useState(0);
  const path = useRef(installPath);
  path.current = installPath;

  const setData = useCallback((next: WhitelistContents) => {
    current.current = next;
    setDataRaw(next);
  }, []);

  const loadData = useCallback(async () => {
    const at = path.current;
    setLoading(true);
    // A reload drops every global edit with the profile's own.
    globalEdits.current.clear();
    saves.current.clear();
    pendings.current.clear();
    setDirty(new Set());
    setGlobalEpoch((n) => n + 1);
    try {
      let read: WhitelistContents;
      try {
        const lists = (await call("read_whitelist_data", { installPath: at })) ?? {};
        read = {
          allowed_cheaters: normaliseIds(lists.allowed_cheaters ?? []),
          players_no_check_win64: normaliseIds(lists.players_no_check_win64 ?? []),
          players_exclusive_join_win64: normaliseIds(lists.players_exclusive_join_win64 ?? []),
          cosmetic: await readText("read_cosmetic_whitelist", at),
          dynamic: await readText("read_dynamic_config", at),
        };
      } catch (e) {
        console.error("[CONFIG] whitelist load failed:", e);
        toast.error("Failed to load whitelist files", { description: errorText(e) });
        read = EMPTY_WHITELIST;
      }
      setSnapshot(read);
      setData(read);
      setLoaded(true);
    } finally {
      setLoading(false);
    }
  }, [setData]);

  useEffect(() => {
    if (installPath) void loadData();
  }, [installPath, loadData]);

  const addId = useCallback(
    (list: IdListName, id: string) => {
      const d = current.current;
      const next = normaliseIds([...d[list], id]);
      if (next.length !== d[list].length) setData({ ...d, [list]: next });
    },
    [setData],
  );
  const removeId = useCallback((list: IdListName, id: string) => setData({ ...current.current, [list]: current.current[list].filter((x) => x !== id) }), [setData]);
  const setCosmeticWhitelist = useCallback((text: string) => setData({ ...current.current, cosmetic: text }), [setData]);
  const setDynamicConfig = useCallback((text: string) => setData({ ...current.current, dynamic: text }), [setData]);

  const markGlobalDirty = useCallback((key: GlobalKey) => setDirty((s) => (s.has(key) ? s : new Set([...s, key]))), []);
  const clearGlobalDirty = useCallback(
    (key: GlobalKey) =>
      setDirty((s) => {
        if (!s.has(key)) return s;
        const next = new Set(s);
        next.delete(key);
        return next;
      }),
    [],
  );
  const registerGlobalSave = useCallback((key: GlobalKey, save: () => Promise<void>) => void saves.current.set(key, save), []);
  const unregisterGlobalSave = useCallback((key: GlobalKey) => void saves.current.delete(key), []);
  const registerGlobalPendingChanges = useCallback((key: GlobalKey, fn: () => PendingChange[]) => void pendings.current.set(key, fn), []);
  const unregisterGlobalPendingChanges = useCallback((key: GlobalKey) => void pendings.current.delete(key), []);

  const saveChanges = useCallback(async () => {
    const at = path.current;
    const d = current.current;
    setSaving(true);
    try {
      await call("save_whitelist_data", {
        installPath: at,
        data: { allowed_cheaters: d.allowed_cheaters, players_no_check_win64: d.players_no_check_win64, players_exclusive_join_win64: d.players_exclusive_join_win64 },
      });
      await call("save_cosmetic_whitelist", { installPath: at, content: d.cosmetic });
      await call("save_dynamic_config", { installPath: at, content: d.dynamic });
      for (const save of [...saves.current.values()]) await save();
      setDirty(new Set());
      await loadData();
    } catch (e) {
      toast.error("Failed to save whitelist files", { description: errorText(e) });
      throw e;
    } finally {
      setSaving(false);
    }
  }, [loadData]);

  const getPendingChanges = useCallback(() => {
    const own = whitelistChanges(snapshot, current.current);
    const global = [...pendings.current.values()].flatMap((fn) => {
      try {
        return fn();
      } catch (e) {
        console.error("[CONFIG] global pending changes failed:", e);
        return [];
      }
    });
    return [...own, ...global];
  }, [snapshot]);

  const hasUnsavedChanges = whitelistDirty(snapshot, data) || dirty.size > 0;

  const value = useMemo(
    (): WhitelistService => ({
      data,
      isLoading,
      isSaving,
      isLoaded,
      hasUnsavedChanges,
      loadData,
      addId,
      removeId,
      setCosmeticWhitelist,
      setDynamicConfig,
      saveChanges,
      getPendingChanges,
      registerGlobalSave,
      unregisterGlobalSave,
      registerGlobalPendingChanges,
      unregisterGlobalPendingChanges,
      markGlobalDirty,
      clearGlobalDirty,
      globalEdits: globalEdits.current,
      globalEpoch,
    }),
    [
      globalEpoch,
      data,
      isLoading,
      isSaving,
      isLoaded,
      hasUnsavedChanges,
      loadData,
      addId,
      removeId,
      setCosmeticWhitelist,
      setDynamicConfig,
      saveChanges,
      getPendingChanges,
      registerGlobalSave,
      unregisterGlobalSave,
      registerGlobalPendingChanges,
      unregisterGlobalPendingChanges,
      markGlobalDirty,
      clearGlobalDirty,
    ],
  );
  return <WhitelistContext.Provider value={value}>{children}</WhitelistContext.Provider>;
}

export function useWhitelistFace(): EditableServiceFace {
  const w = useWhitelist();
  return {
    isLoading: w.isLoading,
    isSaving: w.isSaving,
    hasUnsavedChanges: w.hasUnsavedChanges,
    hasContent: w.isLoaded,
    load: w.loadData,
    save: w.saveChanges,
    getPendingChanges: w.getPendingChanges,
  };
}
