import { useEffect, useSyncExternalStore } from "react";
import { call } from "../shell";
import { SharedPending } from "./shared-pending";
import { tryInvoke } from "./try-invoke";
import type { GlobalGroupInfo } from "../shell/contract";

// The named groups of shared whitelist and configuration files in the file-hosting folder.
export type GlobalGroup = GlobalGroupInfo;

interface GroupsSnapshot {
  groups: GlobalGroup[];
  isLoading: boolean;
}

// One list for every view of the page, read when the first view needs it.
export class GlobalGroupsStore {
  private snapshot: GroupsSnapshot = { groups: [], isLoading: false };
  private listeners = new Set<() => void>();
  private pending = new SharedPending<"groups", void>();
  private requested = false;

  readonly subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  readonly get = (): GroupsSnapshot => this.snapshot;

  private publish(next: Partial<GroupsSnapshot>) {
    this.snapshot = { ...this.snapshot, ...next };
    for (const fn of [...this.listeners]) fn();
  }

  // A failed read is logged and leaves the list as it was.
  readonly refresh = (): Promise<void> =>
    this.pending.run("groups", async () => {
      this.requested = true;
      this.publish({ isLoading: true });
      const list = await tryInvoke("load global groups", async () => await call("list_global_groups"), null);
      this.publish(Array.isArray(list) ? { groups: list, isLoading: false } : { isLoading: false });
    });

  readonly ensureLoaded = (): void => {
    if (!this.requested) void this.refresh();
  };
}

export const globalGroupsStore = new GlobalGroupsStore();

export interface GlobalGroupsValue extends GroupsSnapshot {
  refreshGroups: () => Promise<void>;
}

export function useGlobalGroups(store: GlobalGroupsStore = globalGroupsStore): GlobalGroupsValue {
  const snapshot = useSyncExternalStore(store.subscribe, store.get, store.get);
  useEffect(() => store.ensureLoaded(), [store]);
  return { ...snapshot, refreshGroups: store.refresh };
}
