import type { ServerResourceUsage } from "../shell/contract";

export type { ServerResourceUsage };

import { useMemo, type ReactNode } from "react";
import { serviceContext } from "./context";
import { useKeyedStore, useStoreEntry, useStoreMap, type KeyedStore } from "./keyed-store";
import { useBackendEvent } from "./use-event";

export interface GlobalServerResourceValue {
  resourceUsage: Record<string, ServerResourceUsage>;
  getResourceUsage: (trackingId: string) => ServerResourceUsage | undefined;
  isInitialized: boolean;
}

// The store is handed down instead of the map: the samples of running servers arrive every few
// seconds each, and each should redraw only its own server.
const [ResourceContext, useResourceStore] = serviceContext<KeyedStore<ServerResourceUsage>>(
  "useGlobalServerResource",
  "GlobalServerResourceProvider",
);

// Every server's last sample: re-renders on any sample.
export function useGlobalServerResource(): GlobalServerResourceValue {
  const store = useResourceStore();
  const resourceUsage = useStoreMap(store);
  return useMemo(() => ({ resourceUsage, getResourceUsage: store.get, isInitialized: true }), [resourceUsage, store]);
}

// One server's last sample: re-renders only when that server's sample changes.
export function useServerResourceUsage(trackingId: string | undefined): ServerResourceUsage | undefined {
  return useStoreEntry(useResourceStore(), trackingId);
}

export function GlobalServerResourceProvider({ children }: { children: ReactNode }) {
  const usage = useKeyedStore<ServerResourceUsage>();
  useBackendEvent("server-resource-usage", (payload) => {
    if (!payload || typeof payload.trackingId !== "string") return;
    usage.set(payload.trackingId, payload);
  });
  return <ResourceContext.Provider value={usage}>{children}</ResourceContext.Provider>;
}
