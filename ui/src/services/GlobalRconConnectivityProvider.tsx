import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { useKeyedStore, useStoreEntry, useStoreMap, type KeyedStore } from "./keyed-store";
import { useProfileContext } from "./ProfileProvider";
import { connectivityOf, type Connectivity } from "./rcon-connectivity";
import { batchReads } from "./batch-reads";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

export type { Connectivity };

export interface GlobalRconConnectivityValue {
  statuses: Record<string, Connectivity>;
  isInitialized: boolean;
  getConnectivity: (uuid: string) => Connectivity;
  refreshConnectivity: (uuid: string) => Promise<void>;
  refreshAllConnectivity: () => Promise<void>;
}

// The store and the operations, all stable, so that one profile's change reaches only its views.
interface RconService {
  statuses: KeyedStore<Connectivity>;
  isInitialized: boolean;
  refreshConnectivity: (uuid: string) => Promise<void>;
  refreshAllConnectivity: () => Promise<void>;
}

const [RconContext, useRconService] = serviceContext<RconService>(
  "useGlobalRconConnectivity",
  "GlobalRconConnectivityProvider",
);

// Every profile's connectivity: re-renders on any profile's change.
export function useGlobalRconConnectivity(): GlobalRconConnectivityValue {
  const service = useRconService();
  const statuses = useStoreMap(service.statuses);
  const getConnectivity = useCallback((uuid: string) => statuses[uuid], [statuses]);
  return useMemo(
    () => ({
      statuses,
      isInitialized: service.isInitialized,
      getConnectivity,
      refreshConnectivity: service.refreshConnectivity,
      refreshAllConnectivity: service.refreshAllConnectivity,
    }),
    [statuses, service, getConnectivity],
  );
}

// One profile's connectivity: re-renders only when it changes.
export function useProfileConnectivity(uuid: string): Connectivity {
  return useStoreEntry(useRconService().statuses, uuid);
}

// The stored state of one profile, read in one batch with the other profiles asked for in the same
// turn (the cards' own queries included).
export async function queryConnectivity(profileUuid: string): Promise<Connectivity> {
  return connectivityOf(
    await tryInvoke("get RCON connectivity", () => batchReads.rconConnectivity.read(profileUuid), null),
  );
}

export function GlobalRconConnectivityProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const statuses = useKeyedStore<Connectivity>();
  const [isInitialized, setInitialized] = useState(false);
  const profilesRef = useRef(profiles);
  profilesRef.current = profiles;
  const { set, merge } = statuses;

  const refreshAllConnectivity = useCallback(async () => {
    const list = profilesRef.current;
    const results = await Promise.all(list.map((p) => queryConnectivity(p.uuid)));
    merge(list.map((p, i) => [p.uuid, results[i]] as const));
  }, [merge]);

  useEffect(() => {
    if (isInitialized || profiles.length === 0) return;
    setInitialized(true);
    void refreshAllConnectivity();
  }, [profiles, isInitialized, refreshAllConnectivity]);

  useBackendEvent("rcon-status-updated", (payload) => {
    if (!payload || typeof payload.profile_uuid !== "string") return;
    set(payload.profile_uuid, payload.is_connected === true);
  });

  const refreshConnectivity = useCallback(
    async (uuid: string) => {
      const fresh = connectivityOf(
        await tryInvoke(
          "refresh RCON connectivity",
          () => call("refresh_rcon_connectivity_status", { profileUuid: uuid }),
          null,
        ),
      );
      set(uuid, fresh !== undefined ? fresh : await queryConnectivity(uuid));
    },
    [set],
  );

  const value = useMemo(
    () => ({ statuses, isInitialized, refreshConnectivity, refreshAllConnectivity }),
    [statuses, isInitialized, refreshConnectivity, refreshAllConnectivity],
  );
  return <RconContext.Provider value={value}>{children}</RconContext.Provider>;
}
