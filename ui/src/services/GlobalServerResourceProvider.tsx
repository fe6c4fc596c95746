import { useCallback, useMemo, useState, type ReactNode } from "react";
import { serviceContext } from "./context";
import { useBackendEvent } from "./use-event";

export interface ServerResourceUsage {
  trackingId: string;
  cpuUsage: number;
  memoryUsage: number;
  memoryUsageMb: number;
  isRunning: boolean;
  timestamp: number;
}

export interface GlobalServerResourceValue {
  resourceUsage: Record<string, ServerResourceUsage>;
  getResourceUsage: (trackingId: string) => ServerResourceUsage | undefined;
  isInitialized: boolean;
}

const [ResourceContext, useGlobalServerResource] = serviceContext<GlobalServerResourceValue>(
  "useGlobalServerResource",
  "GlobalServerResourceProvider",
);
export { useGlobalServerResource };

export function GlobalServerResourceProvider({ children }: { children: ReactNode }) {
  const [resourceUsage, setUsage] = useState<Record<string, ServerResourceUsage>>({});
  useBackendEvent<ServerResourceUsage>("server-resource-usage", (payload) => {
    if (!payload || typeof payload.trackingId !== "string") return;
    setUsage((u) => ({ ...u, [payload.trackingId]: payload }));
  });
  const getResourceUsage = useCallback((id: string) => resourceUsage[id], [resourceUsage]);
  const value = useMemo(() => ({ resourceUsage, getResourceUsage, isInitialized: true }), [resourceUsage, getResourceUsage]);
  return <ResourceContext.Provider value={value}>{children}</ResourceContext.Provider>;
}
