import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onEventStreamReturn } from "./use-event";
import { serviceContext } from "./context";
import { useKeyedStore, useStoreEntry, useStoreMap, type KeyedStore } from "./keyed-store";
import { registerAll, useProfileContext } from "./ProfileProvider";
import { serverStatusService, type ServerStatusEvent, type ServerStatusInfo, type ServerStatusName } from "./server-status-service";
import { mapsFromAll, recordAfterEvent, sameRecord, statusOf } from "./status-state";
import { tryInvoke } from "./try-invoke";

export interface GlobalServerStatusValue {
  statuses: Record<string, ServerStatusName>;
  statusInfo: Record<string, ServerStatusInfo>;
  isInitialized: boolean;
  getStatus: (trackingId: string) => ServerStatusName;
  refreshStatus: (trackingId: string) => Promise<void>;
  refreshAllStatuses: () => Promise<void>;
}

// What the provider hands down: the two stores and the operations, all stable, so that a status
// change reaches only the views that read the changed server.
interface StatusService {
  statuses: KeyedStore<ServerStatusName>;
  info: KeyedStore<ServerStatusInfo>;
  isInitialized: boolean;
  refreshStatus: (trackingId: string) => Promise<void>;
  refreshAllStatuses: () => Promise<void>;
}

const [StatusContext, useStatusService] = serviceContext<StatusService>(
  "useGlobalServerStatus",
  "GlobalServerStatusProvider",
);

// Every server's status: re-renders on any server's change.
export function useGlobalServerStatus(): GlobalServerStatusValue {
  const service = useStatusService();
  const statuses = useStoreMap(service.statuses);
  const statusInfo = useStoreMap(service.info);
  const getStatus = useCallback((trackingId: string) => statusOf(statuses, trackingId), [statuses]);
  return useMemo(
    () => ({
      statuses,
      statusInfo,
      isInitialized: service.isInitialized,
      getStatus,
      refreshStatus: service.refreshStatus,
      refreshAllStatuses: service.refreshAllStatuses,
    }),
    [statuses, statusInfo, service, getStatus],
  );
}

export interface ServerStatusView {
  status: ServerStatusName;
  info: ServerStatusInfo | undefined;
  isInitialized: boolean;
  refresh: () => Promise<void>;
}

// One server's status, its full record, the initialised flag and a refresh of that one status;
// re-renders only when that server's status or record changes.
export function useServerStatus(trackingId: string | undefined): ServerStatusView {
  const service = useStatusService();
  const status = useStoreEntry(service.statuses, trackingId) ?? "Offline";
  const info = useStoreEntry(service.info, trackingId);
  const { refreshStatus } = service;
  const refresh = useCallback(async () => {
    if (trackingId) await refreshStatus(trackingId);
  }, [trackingId, refreshStatus]);
  return useMemo(
    () => ({ status, info, isInitialized: service.isInitialized, refresh }),
    [status, info, service.isInitialized, refresh],
  );
}

export const STATUS_REFRESH_INTERVAL_MS = 30_000;

// Takes a fresh read of all statuses, keeping the objects of records that did not change. A server
// whose change event came after the read was asked for keeps what the event said: the read's answer
// may have been made before that change and only arrived after its event.
function mergeAll(
  statuses: KeyedStore<ServerStatusName>,
  info: KeyedStore<ServerStatusInfo>,
  all: Record<string, ServerStatusInfo>,
  changedSince: (trackingId: string) => boolean,
) {
  const fresh = mapsFromAll(all);
  statuses.merge(Object.entries(fresh.statuses).filter(([id]) => !changedSince(id)));
  info.merge(
    Object.entries(fresh.statusInfo).filter(([id, record]) => !changedSince(id) && !sameRecord(info.get(id), record)),
  );
}

export function GlobalServerStatusProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const statuses = useKeyedStore<ServerStatusName>();
  const info = useKeyedStore<ServerStatusInfo>();
  const [isInitialized, setInitialized] = useState(false);
  const started = useRef(false);
  // The number of status events so far, and each server's number at its latest event.
  const eventCount = useRef(0);
  const lastEvent = useRef(new Map<string, number>());
  const readAll = useCallback(async () => {
    const asked = eventCount.current;
    const all = await serverStatusService.getAllServerStatuses();
    mergeAll(statuses, info, all, (id) => (lastEvent.current.get(id) ?? 0) > asked);
  }, [statuses, info]);

  // Each event's full record comes from a re-read of all statuses. Events that arrive while one
  // re-read runs share the next, so a burst of changes costs two reads, not one per change.
  const waiting = useRef(new Map<string, ServerStatusEvent>());
  const rereading = useRef(false);
  const reread = useCallback(async () => {
    if (rereading.current) return;
    rereading.current = true;
    try {
      while (waiting.current.size > 0) {
        const events = [...waiting.current.values()];
        waiting.current.clear();
        const all = await serverStatusService.getAllServerStatuses();
        const fresh = Object.keys(all).length > 0 ? all : null;
        const now = Math.floor(Date.now() / 1000);
        for (const event of events) {
          const old = info.get(event.tracking_id);
          const record = recordAfterEvent(old, event, fresh, now);
          if (!sameRecord(old, record)) info.set(event.tracking_id, record);
        }
      }
    } finally {
      rereading.current = false;
    }
  }, [info]);

  // Events apply from the first moment, even before the initial read has finished.
  useEffect(() => {
    let off: (() => void) | undefined;
    let cancelled = false;
    serverStatusService
      .onAnyServerStatusChange((event) => {
        lastEvent.current.set(event.tracking_id, ++eventCount.current);
        statuses.set(event.tracking_id, event.new_status);
        waiting.current.set(event.tracking_id, event);
        void reread();
      })
      .then((fn) => (cancelled ? fn() : (off = fn)))
      .catch((e) => console.error("Failed to subscribe to server status changes:", e));
    return () => {
      cancelled = true;
      off?.();
    };
  }, [statuses, reread]);

  useEffect(() => {
    if (started.current || profiles.length === 0) return;
    started.current = true;
    void (async () => {
      try {
        await registerAll(profiles);
        await readAll();
      } catch (e) {
        console.error("Failed to initialise server statuses:", e);
      } finally {
        setInitialized(true);
      }
    })();
  }, [profiles, readAll]);

  // A back end that restarted in place keeps the page's token but knows none of its servers: when
  // the event stream comes back after a loss, register them again and read every status anew.
  const profilesNow = useRef(profiles);
  profilesNow.current = profiles;
  useEffect(() => {
    if (!isInitialized) return;
    return onEventStreamReturn(() => {
      void (async () => {
        try {
          await registerAll(profilesNow.current);
          await readAll();
        } catch (e) {
          console.error("Failed to register the servers again after the event stream came back:", e);
        }
      })();
    });
  }, [isInitialized, readAll]);

  useEffect(() => {
    if (!isInitialized) return;
    const timer = setInterval(
      () => void tryInvoke("refresh server statuses", () => serverStatusService.refreshAllServerStatuses(), undefined),
      STATUS_REFRESH_INTERVAL_MS,
    );
    return () => clearInterval(timer);
  }, [isInitialized]);

  const refreshStatus = useCallback(
    async (trackingId: string) => {
      const asked = eventCount.current;
      const status = await tryInvoke(
        "refresh server status",
        () => serverStatusService.refreshServerStatus(trackingId),
        null,
      );
      // An event that came meanwhile is newer than the answer.
      if (typeof status === "string" && (lastEvent.current.get(trackingId) ?? 0) <= asked)
        statuses.set(trackingId, status);
    },
    [statuses],
  );

  const refreshAllStatuses = useCallback(async () => {
    await tryInvoke("refresh server statuses", () => serverStatusService.refreshAllServerStatuses(), undefined);
    await readAll();
  }, [readAll]);

  const value = useMemo(
    () => ({ statuses, info, isInitialized, refreshStatus, refreshAllStatuses }),
    [statuses, info, isInitialized, refreshStatus, refreshAllStatuses],
  );
  return <StatusContext.Provider value={value}>{children}</StatusContext.Provider>;
}
