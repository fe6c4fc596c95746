import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { serviceContext } from "./context";
import { useProfileContext } from "./ProfileProvider";
import { serverStatusService, type ServerStatusInfo, type ServerStatusName } from "./server-status-service";
import { applyReread, applyStatusEvent, mapsFromAll, statusOf, type StatusMaps } from "./status-state";
import { tryInvoke } from "./try-invoke";

export interface GlobalServerStatusValue {
  statuses: Record<string, ServerStatusName>;
  statusInfo: Record<string, ServerStatusInfo>;
  isInitialized: boolean;
  getStatus: (trackingId: string) => ServerStatusName;
  refreshStatus: (trackingId: string) => Promise<void>;
  refreshAllStatuses: () => Promise<void>;
}

const [StatusContext, useGlobalServerStatus] = serviceContext<GlobalServerStatusValue>(
  "useGlobalServerStatus",
  "GlobalServerStatusProvider",
);
export { useGlobalServerStatus };

export const STATUS_REFRESH_INTERVAL_MS = 30_000;

export function GlobalServerStatusProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const [maps, setMaps] = useState<StatusMaps>({ statuses: {}, statusInfo: {} });
  const [isInitialized, setInitialized] = useState(false);
  const started = useRef(false);

  // Events apply from the first moment, even before the initial read has finished.
  useEffect(() => {
    let off: (() => void) | undefined;
    let cancelled = false;
    serverStatusService
      .onAnyServerStatusChange((event) => {
        setMaps((m) => applyStatusEvent(m, event));
        void serverStatusService
          .getAllServerStatuses()
          .then((all) => (Object.keys(all).length > 0 ? all : null))
          .then((all) => setMaps((m) => applyReread(m, event, all, Math.floor(Date.now() / 1000))));
      })
      .then((fn) => (cancelled ? fn() : (off = fn)))
      .catch((e) => console.error("Failed to subscribe to server status changes:", e));
    return () => {
      cancelled = true;
      off?.();
    };
  }, []);

  useEffect(() => {
    if (started.current || profiles.length === 0) return;
    started.current = true;
    void (async () => {
      try {
        await Promise.all(
          profiles
            .filter((p) => p.trackingId)
            .map((p) =>
              tryInvoke(
                `register ${p.name}`,
                () => serverStatusService.registerServer(p.trackingId!, p.name, p.installPath),
                undefined,
              ),
            ),
        );
        const all = await serverStatusService.getAllServerStatuses();
        setMaps((m) => {
          const fresh = mapsFromAll(all);
          return { statuses: { ...m.statuses, ...fresh.statuses }, statusInfo: { ...m.statusInfo, ...fresh.statusInfo } };
        });
      } catch (e) {
        console.error("Failed to initialise server statuses:", e);
      } finally {
        setInitialized(true);
      }
    })();
  }, [profiles]);

  useEffect(() => {
    if (!isInitialized) return;
    const timer = setInterval(
      () => void tryInvoke("refresh server statuses", () => serverStatusService.refreshAllServerStatuses(), undefined),
      STATUS_REFRESH_INTERVAL_MS,
    );
    return () => clearInterval(timer);
  }, [isInitialized]);

  const getStatus = useCallback((trackingId: string) => statusOf(maps.statuses, trackingId), [maps.statuses]);

  const rereadAll = useCallback(async () => {
    const all = await serverStatusService.getAllServerStatuses();
    setMaps((m) => {
      const fresh = mapsFromAll(all);
      return { statuses: { ...m.statuses, ...fresh.statuses }, statusInfo: { ...m.statusInfo, ...fresh.statusInfo } };
    });
  }, []);

  const refreshStatus = useCallback(async (trackingId: string) => {
    const status = await tryInvoke(
      "refresh server status",
      () => serverStatusService.refreshServerStatus(trackingId),
      null,
    );
    if (typeof status === "string") setMaps((m) => ({ ...m, statuses: { ...m.statuses, [trackingId]: status } }));
  }, []);

  const refreshAllStatuses = useCallback(async () => {
    await tryInvoke("refresh server statuses", () => serverStatusService.refreshAllServerStatuses(), undefined);
    await rereadAll();
  }, [rereadAll]);

  const value = useMemo(
    () => ({ statuses: maps.statuses, statusInfo: maps.statusInfo, isInitialized, getStatus, refreshStatus, refreshAllStatuses }),
    [maps, isInitialized, getStatus, refreshStatus, refreshAllStatuses],
  );
  return <StatusContext.Provider value={value}>{children}</StatusContext.Provider>;
}
