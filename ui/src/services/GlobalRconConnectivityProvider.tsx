import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../shell";
import { serviceContext } from "./context";
import { useProfileContext } from "./ProfileProvider";
import { useBackendEvent } from "./use-event";

// true, false, or undefined when unknown.
export type Connectivity = boolean | undefined;

export interface GlobalRconConnectivityValue {
  statuses: Record<string, Connectivity>;
  isInitialized: boolean;
  getConnectivity: (uuid: string) => Connectivity;
  refreshConnectivity: (uuid: string) => Promise<void>;
  refreshAllConnectivity: () => Promise<void>;
}

const [RconContext, useGlobalRconConnectivity] = serviceContext<GlobalRconConnectivityValue>(
  "useGlobalRconConnectivity",
  "GlobalRconConnectivityProvider",
);
export { useGlobalRconConnectivity };

interface ConnectivityReply {
  success?: boolean;
  is_connected?: boolean;
}

async function query(profileUuid: string): Promise<Connectivity> {
  try {
    const r = await invoke<ConnectivityReply>("get_rcon_connectivity_status", { profileUuid });
    return r?.success === true ? r.is_connected === true : undefined;
  } catch (e) {
    console.error("Failed to get RCON connectivity:", e);
    return undefined;
  }
}

export function GlobalRconConnectivityProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const [statuses, setStatuses] = useState<Record<string, Connectivity>>({});
  const [isInitialized, setInitialized] = useState(false);
  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;

  const refreshAllConnectivity = useCallback(async () => {
    const list = profilesRef.current;
    const results = await Promise.all(list.map((p) => query(p.uuid)));
    setStatuses((s) => ({ ...s, ...Object.fromEntries(list.map((p, i) => [p.uuid, results[i]])) }));
  }, []);

  useEffect(() => {
    if (isInitialized || profiles.length === 0) return;
    setInitialized(true);
    void refreshAllConnectivity();
  }, [profiles, isInitialized, refreshAllConnectivity]);

  useBackendEvent<{ profile_uuid: string; is_connected: boolean }>("rcon-status-updated", (payload) => {
    if (!payload || typeof payload.profile_uuid !== "string") return;
    setStatuses((s) => ({ ...s, [payload.profile_uuid]: payload.is_connected === true }));
  });

  const refreshConnectivity = useCallback(async (uuid: string) => {
    let value: Connectivity;
    try {
      const r = await invoke<ConnectivityReply>("refresh_rcon_connectivity_status", { profileUuid: uuid });
      value = r?.success === true ? r.is_connected === true : await query(uuid);
    } catch (e) {
      console.error("Failed to refresh RCON connectivity:", e);
      value = await query(uuid);
    }
    setStatuses((s) => ({ ...s, [uuid]: value }));
  }, []);

  const getConnectivity = useCallback((uuid: string) => statuses[uuid], [statuses]);
  const value = useMemo(
    () => ({ statuses, isInitialized, getConnectivity, refreshConnectivity, refreshAllConnectivity }),
    [statuses, isInitialized, getConnectivity, refreshConnectivity, refreshAllConnectivity],
  );
  return <RconContext.Provider value={value}>{children}</RconContext.Provider>;
}
