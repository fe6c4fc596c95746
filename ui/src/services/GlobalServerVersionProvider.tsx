import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useBackendEvent } from "./use-event";
import { serviceContext } from "./context";
import { useKeyedStore, useStoreEntry, useStoreMap, type KeyedStore } from "./keyed-store";
import { useProfileContext } from "./ProfileProvider";
import { SharedPending } from "./shared-pending";
import { batchReads } from "./batch-reads";
import { tryInvoke } from "./try-invoke";

export interface GlobalServerVersionValue {
  versions: Record<string, string | null>;
  isInitialized: boolean;
  getVersion: (trackingId: string) => string | null;
  refreshVersion: (trackingId: string) => Promise<string | null>;
  refreshAllVersions: () => Promise<void>;
}

// What the provider hands down: the store and the operations, all stable, so that one server's
// version change reaches only the views that read that server.
interface VersionService {
  versions: KeyedStore<string | null>;
  isInitialized: boolean;
  refreshVersion: (trackingId: string) => Promise<string | null>;
  refreshAllVersions: () => Promise<void>;
}

const [VersionContext, useVersionService] = serviceContext<VersionService>(
  "useGlobalServerVersion",
  "GlobalServerVersionProvider",
);

// Every server's version: re-renders on any server's change.
export function useGlobalServerVersion(): GlobalServerVersionValue {
  const service = useVersionService();
  const versions = useStoreMap(service.versions);
  const getVersion = useCallback((trackingId: string) => versions[trackingId] ?? null, [versions]);
  return useMemo(
    () => ({
      versions,
      isInitialized: service.isInitialized,
      getVersion,
      refreshVersion: service.refreshVersion,
      refreshAllVersions: service.refreshAllVersions,
    }),
    [versions, service, getVersion],
  );
}

// One server's version: re-renders only when that server's version changes.
export function useServerVersionEntry(trackingId: string | undefined): {
  version: string | null;
  isInitialized: boolean;
  refreshVersion: (trackingId: string) => Promise<string | null>;
} {
  const service = useVersionService();
  const version = useStoreEntry(service.versions, trackingId) ?? null;
  return { version, isInitialized: service.isInitialized, refreshVersion: service.refreshVersion };
}

export function GlobalServerVersionProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const versions = useKeyedStore<string | null>();
  const [isInitialized, setInitialized] = useState(false);
  const pending = useRef(new SharedPending<string, string | null>());
  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;
  const { set } = versions;

  const fetchVersion = useCallback(
    (trackingId: string) =>
      pending.current.run(trackingId, async () => {
        const p = profilesRef.current.find((x) => x.trackingId === trackingId);
        if (!p || !p.installPath) return null;
        const installPath = p.installPath;
        // The versions the cards ask for in one turn are read in one batch.
        const version =
          (await tryInvoke(`get server version of ${p.name}`, () => batchReads.serverVersion.read(installPath), null)) ??
          null;
        set(trackingId, version);
        return version;
      }),
    [set],
  );

  const refreshAllVersions = useCallback(async () => {
    await Promise.all(
      profilesRef.current.filter((p) => p.trackingId && p.installPath).map((p) => fetchVersion(p.trackingId!)),
    );
  }, [fetchVersion]);

  useEffect(() => {
    if (isInitialized || profiles.length === 0) return;
    setInitialized(true);
    void refreshAllVersions();
  }, [profiles, isInitialized, refreshAllVersions]);

  useBackendEvent("server-version-updated", (payload) => {
    if (!payload || typeof payload.tracking_id !== "string") return;
    set(payload.tracking_id, payload.version ? payload.version : null);
  });

  const value = useMemo(
    () => ({ versions, isInitialized, refreshVersion: fetchVersion, refreshAllVersions }),
    [versions, isInitialized, fetchVersion, refreshAllVersions],
  );
  return <VersionContext.Provider value={value}>{children}</VersionContext.Provider>;
}
