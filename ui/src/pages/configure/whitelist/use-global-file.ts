import { useCallback, useEffect, useRef, useState } from "react";
import { call } from "../../../shell";
import type { PendingChange } from "../pending-changes";
import { idListChanges, normaliseIds, textChange, WHITELIST_FILES } from "./whitelist-model";
import { useWhitelist, type GlobalKey } from "./WhitelistProvider";

type Send = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
const send = call as unknown as Send;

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
  read: async (groupName) => normaliseIds(((await send("read_global_whitelist_data", { groupName })) as string[] | null) ?? []),
  save: async (groupName, ids) => void (await send("save_global_whitelist_data", { groupName, ids })),
  same: sameIds,
  changes: (group, baseline, now) => idListChanges(baseline, now, "global-admin", `AllowedCheaters (Global: ${group})`),
};

function textKind(key: GlobalKey, kind: "cosmetic" | "dynamic", changeId: string): GlobalFileKind<string> {
  const noun = kind === "cosmetic" ? "cosmetic_whitelist" : "dynamic_config";
  return {
    key,
    empty: "",
    read: async (groupName) => ((await send(`read_global_${noun}`, { groupName })) as { content?: string } | null)?.content ?? "",
    save: async (groupName, content) => void (await send(`save_global_${noun}`, { groupName, content })),
    same: (a, b) => a === b,
    changes: (group, baseline, now) => textChange(changeId, `${WHITELIST_FILES[kind]} (Global: ${group})`, baseline, now),
  };
}
export const GLOBAL_COSMETIC = textKind("global-cosmetic-whitelist", "cosmetic", "global-cosmetic-content");
export const GLOBAL_DYNAMIC = textKind("global-dynamic-config", "dynamic", "global-dynamic-config-content");

// A global group's file edited in place of the profile's while a section's source is that group:
// read as the baseline, saved with the page's save, listed with its pending changes.
export function useGlobalFile<T>(kind: GlobalFileKind<T>, group: string | null) {
  const wl = useWhitelist();
  const { registerGlobalSave, unregisterGlobalSave, registerGlobalPendingChanges, unregisterGlobalPendingChanges, markGlobalDirty, clearGlobalDirty } = wl;
  const [value, setValueRaw] = useState<T>(kind.empty);
  const [loading, setLoading] = useState(false);
  const baseline = useRef<T>(kind.empty);
  const now = useRef<T>(kind.empty);

  useEffect(() => {
    if (!group) return;
    let live = true;
    baseline.current = kind.empty;
    now.current = kind.empty;
    setValueRaw(kind.empty);
    setLoading(true);
    kind
      .read(group)
      .catch((e: unknown) => {
        console.error(`[CONFIG] global ${kind.key} read failed:`, e);
        return kind.empty;
      })
      .then((read) => {
        if (!live) return;
        baseline.current = read;
        now.current = read;
        setValueRaw(read);
        setLoading(false);
      });
    registerGlobalSave(kind.key, async () => {
      const saving = now.current;
      await kind.save(group, saving);
      baseline.current = saving;
    });
    registerGlobalPendingChanges(kind.key, () => kind.changes(group, baseline.current, now.current));
    return () => {
      live = false;
      unregisterGlobalSave(kind.key);
      unregisterGlobalPendingChanges(kind.key);
      clearGlobalDirty(kind.key);
    };
  }, [kind, group, registerGlobalSave, unregisterGlobalSave, registerGlobalPendingChanges, unregisterGlobalPendingChanges, clearGlobalDirty]);

  const setValue = useCallback(
    (next: T) => {
      now.current = next;
      setValueRaw(next);
      if (kind.same(next, baseline.current)) clearGlobalDirty(kind.key);
      else markGlobalDirty(kind.key);
    },
    [kind, markGlobalDirty, clearGlobalDirty],
  );

  return { value, setValue, loading };
}
