import { useCallback, useEffect, useState } from "react";
import { call } from "../../../shell";
import type { PendingChange } from "../pending-changes";
import { idListChanges, normaliseIds, textChange, WHITELIST_FILES } from "./whitelist-model";
import { useWhitelist, type GlobalEdit, type GlobalKey } from "./WhitelistProvider";

interface GlobalFileKind<T> {
  key: GlobalKey;
  empty: T;
  read: (group: string) => Promise<T>;
  save: (group: string, value: T) => Promise<void>;
  same: (a: T, b: T) => boolean;
  changes: (group: string, baseline: T, now: T) => PendingChange[];
}

const sameIds = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export const GLOBAL_ADMIN: GlobalFileKind<string[]> = {
  key: "global-admin-whitelist",
  empty: [],
  read: async (groupName) => normaliseIds((await call("read_global_whitelist_data", { groupName })) ?? []),
  save: async (groupName, ids) => void (await call("save_global_whitelist_data", { groupName, ids })),
  same: sameIds,
  changes: (group, baseline, now) => idListChanges(baseline, now, "global-admin", `AllowedCheaters (Global: ${group})`),
};

function textKind(key: GlobalKey, kind: "cosmetic" | "dynamic", changeId: string): GlobalFileKind<string> {
  const noun = kind === "cosmetic" ? "cosmetic_whitelist" : "dynamic_config";
  return {
    key,
    empty: "",
    read: async (groupName) => (await call(`read_global_${noun}` as const, { groupName }))?.content ?? "",
    save: async (groupName, content) => void (await call(`save_global_${noun}` as const, { groupName, content })),
    same: (a, b) => a === b,
    changes: (group, baseline, now) => textChange(changeId, `${WHITELIST_FILES[kind]} (Global: ${group})`, baseline, now),
  };
}
export const GLOBAL_COSMETIC = textKind("global-cosmetic-whitelist", "cosmetic", "global-cosmetic-content");
export const GLOBAL_DYNAMIC = textKind("global-dynamic-config", "dynamic", "global-dynamic-config-content");

// A global group's file edited in place of the profile's while a section's source is that group:
// read as the baseline, saved with the page's save, listed with its pending changes. The edit
// lives in the whitelist service, so a section closed and opened again finds it as it was.
export function useGlobalFile<T>(kind: GlobalFileKind<T>, group: string | null) {
  const { registerGlobalSave, unregisterGlobalSave, registerGlobalPendingChanges, unregisterGlobalPendingChanges, markGlobalDirty, clearGlobalDirty, globalEdits, globalEpoch } =
    useWhitelist();
  const [value, setValueRaw] = useState<T>(() => {
    const kept = globalEdits.get(kind.key);
    return kept && kept.group === group ? (kept.now as T) : kind.empty;
  });
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    const kept = globalEdits.get(kind.key);
    if (kept && kept.group === group) {
      setValueRaw(kept.now as T);
      setLoading(false);
      return;
    }
    // Leaving the group (or the global source) drops its edit.
    if (kept) {
      globalEdits.delete(kind.key);
      unregisterGlobalSave(kind.key);
      unregisterGlobalPendingChanges(kind.key);
      clearGlobalDirty(kind.key);
    }
    setValueRaw(kind.empty);
    setLoading(false);
    if (!group) return;
    const edit: GlobalEdit = { group, baseline: kind.empty, now: kind.empty };
    globalEdits.set(kind.key, edit);
    setLoading(true);
    void kind
      .read(group)
      .catch((e: unknown) => {
        console.error(`[CONFIG] global ${kind.key} read failed:`, e);
        return kind.empty;
      })
      .then((read) => {
        if (globalEdits.get(kind.key) !== edit) return;
        edit.baseline = read;
        edit.now = read;
        setValueRaw(read);
        setLoading(false);
      });
    registerGlobalSave(kind.key, async () => {
      const saving = edit.now as T;
      await kind.save(group, saving);
      edit.baseline = saving;
    });
    registerGlobalPendingChanges(kind.key, () => kind.changes(group, edit.baseline as T, edit.now as T));
  }, [kind, group, globalEdits, globalEpoch, registerGlobalSave, unregisterGlobalSave, registerGlobalPendingChanges, unregisterGlobalPendingChanges, clearGlobalDirty]);

  const setValue = useCallback(
    (next: T) => {
      const edit = globalEdits.get(kind.key);
      if (!edit) return;
      edit.now = next;
      setValueRaw(next);
      if (kind.same(next, edit.baseline as T)) clearGlobalDirty(kind.key);
      else markGlobalDirty(kind.key);
    },
    [kind, globalEdits, markGlobalDirty, clearGlobalDirty],
  );

  return { value, setValue, loading };
}
