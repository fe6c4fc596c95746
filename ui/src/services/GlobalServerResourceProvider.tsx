import { useMemo, type ReactNode } from "react";
import { serviceContext } from "./context";
import { usePerProfileMap } from "./per-profile-map";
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
  const usage = usePerProfileMap<ServerResourceUsage>();
  useBackendEvent<ServerResourceUsage>("server-resource-usage", (payload) => {
    if (!payload || typeof payload.trackingId !== "string") return;
    usage.set(payload.trackingId, payload);
  });
  const value = useMemo(
    () => ({ resourceUsage: usage.map, getResourceUsage: usage.get, isInitialized: true }),
    [usage.map, usage.get],
  );
  return <ResourceContext.Provider value={value}>{children}</ResourceContext.Provider>;
}
