import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { isInstalled } from "./arkapi-status";
import { serviceContext } from "./context";
import { useKeyedStore, useStoreMap } from "./keyed-store";
import { useProfileContext } from "./ProfileProvider";
import { batchReads } from "./batch-reads";
import { tryInvoke } from "./try-invoke";

export interface GlobalArkApiStatusValue {
  arkApiStatuses: Record<string, boolean>;
  isLoading: boolean;
  refreshArkApiStatus: (uuid: string, installPath?: string) => Promise<void>;
  refreshAllArkApiStatuses: () => Promise<void>;
}

const [ArkApiContext, useGlobalArkApiStatus] = serviceContext<GlobalArkApiStatusValue>(
  "useGlobalArkApiStatus",
  "GlobalArkApiStatusProvider",
);
export { useGlobalArkApiStatus };

// A profile without an install path, or whose check fails, counts as not installed. The checks
// of all profiles go to the back end as one batch.
async function checkInstalled(installPath?: string): Promise<boolean> {
  if (!installPath) return false;
  return isInstalled(
    await tryInvoke("check plugin framework status", () => batchReads.arkApiStatus.read(installPath), null),
  );
}

export function GlobalArkApiStatusProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const statuses = useKeyedStore<boolean>();
  const statusMap = useStoreMap(statuses);
  const [isLoading, setLoading] = useState(false);
  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;
  const { set, replace } = statuses;

  const refreshArkApiStatus = useCallback(
    async (uuid: string, installPath?: string) => set(uuid, await checkInstalled(installPath)),
    [set],
  );

  const refreshAllArkApiStatuses = useCallback(async () => {
    setLoading(true);
    try {
      const list = profilesRef.current;
      const results = await Promise.all(list.map((p) => checkInstalled(p.installPath)));
      replace(list.map((p, i) => [p.uuid, results[i]] as const));
    } finally {
      setLoading(false);
    }
  }, [replace]);

  useEffect(() => {
    if (profiles.length > 0) void refreshAllArkApiStatuses();
    // Reloaded when the number of profiles changes only.
  }, [profiles.length]);

  const value = useMemo(
    () => ({ arkApiStatuses: statusMap, isLoading, refreshArkApiStatus, refreshAllArkApiStatuses }),
    [statusMap, isLoading, refreshArkApiStatus, refreshAllArkApiStatuses],
  );
  return <ArkApiContext.Provider value={value}>{children}</ArkApiContext.Provider>;
}
