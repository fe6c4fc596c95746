import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { call } from "../shell";
import { useBackendEvent } from "./use-event";
import { serviceContext } from "./context";
import { usePerProfileMap } from "./per-profile-map";
import { useProfileContext } from "./ProfileProvider";
import { SharedPending } from "./shared-pending";
import { tryInvoke } from "./try-invoke";

export interface GlobalServerVersionValue {
  versions: Record<string, string | null>;
  isInitialized: boolean;
  getVersion: (trackingId: string) => string | null;
  refreshVersion: (trackingId: string) => Promise<string | null>;
  refreshAllVersions: () => Promise<void>;
}

const [VersionContext, useGlobalServerVersion] = serviceContext<GlobalServerVersionValue>(
  "useGlobalServerVersion",
  "GlobalServerVersionProvider",
);
export { useGlobalServerVersion };

export function GlobalServerVersionProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const versions = usePerProfileMap<string | null>();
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
        const version =
          (await tryInvoke(
            `get server version of ${p.name}`,
            () => call("get_server_version", { installPath, profileName: p.name, profileUuid: p.uuid }),
            null,
          )) ?? null;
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

  useBackendEvent<{ tracking_id: string; version?: string | null }>("server-version-updated", (payload) => {
    if (!payload || typeof payload.tracking_id !== "string") return;
    set(payload.tracking_id, payload.version ? payload.version : null);
  });

  const getVersion = useCallback((trackingId: string) => versions.get(trackingId) ?? null, [versions.get]);
  const value = useMemo(
    () => ({ versions: versions.map, isInitialized, getVersion, refreshVersion: fetchVersion, refreshAllVersions }),
    [versions.map, isInitialized, getVersion, fetchVersion, refreshAllVersions],
  );
  return <VersionContext.Provider value={value}>{children}</VersionContext.Provider>;
}
