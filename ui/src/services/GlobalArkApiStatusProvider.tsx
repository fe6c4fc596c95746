import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../shell";
import { serviceContext } from "./context";
import { useProfileContext } from "./ProfileProvider";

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

// A profile without an install path, or whose check fails, counts as not installed.
async function checkInstalled(installPath?: string): Promise<boolean> {
  if (!installPath) return false;
  try {
    const r = await invoke<{ is_installed?: boolean }>("check_arkapi_status", { installPath });
    return r?.is_installed === true;
  } catch (e) {
    console.error("Failed to check plugin framework status:", e);
    return false;
  }
}

export function GlobalArkApiStatusProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const [arkApiStatuses, setStatuses] = useState<Record<string, boolean>>({});
  const [isLoading, setLoading] = useState(false);
  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;

  const refreshArkApiStatus = useCallback(async (uuid: string, installPath?: string) => {
    const installed = await checkInstalled(installPath);
    setStatuses((s) => ({ ...s, [uuid]: installed }));
  }, []);

  const refreshAllArkApiStatuses = useCallback(async () => {
    setLoading(true);
    try {
      const list = profilesRef.current;
      const results = await Promise.all(list.map((p) => checkInstalled(p.installPath)));
      setStatuses(Object.fromEntries(list.map((p, i) => [p.uuid, results[i]])));
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (profiles.length > 0) void refreshAllArkApiStatuses();
    // Reloaded when the number of profiles changes only.
  }, [profiles.length]);

  const value = useMemo(
    () => ({ arkApiStatuses, isLoading, refreshArkApiStatus, refreshAllArkApiStatuses }),
    [arkApiStatuses, isLoading, refreshArkApiStatus, refreshAllArkApiStatuses],
  );
  return <ArkApiContext.Provider value={value}>{children}</ArkApiContext.Provider>;
}
