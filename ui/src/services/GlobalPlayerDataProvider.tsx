import { useCallback, useEffect, useMemo, type ReactNode } from "react";
import { call, errorText } from "../shell";
import { serviceContext } from "./context";
import { useKeyedStore, useStoreEntry, useStoreMap, type KeyedStore } from "./keyed-store";
import {
  applyCachedPlayerCount,
  applyPlayerDataEvent,
  EMPTY_PLAYER_DATA,
  type PlayerData,
} from "./player-data";
import { useProfileContext } from "./ProfileProvider";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

export interface GlobalPlayerDataValue {
  playerData: Record<string, PlayerData>;
  refreshPlayerData: (profileUuid: string) => Promise<void>;
  getPlayerData: (profileUuid: string) => PlayerData;
}

// Handed down: the store and the refresh, both stable, so that one server's player count redraws
// only that server's views.
interface PlayerDataService {
  store: KeyedStore<PlayerData>;
  refreshPlayerData: (profileUuid: string) => Promise<void>;
}

const [PlayerDataContext, usePlayerDataService] = serviceContext<PlayerDataService>(
  "useGlobalPlayerData",
  "GlobalPlayerDataProvider",
);

// Every profile's player data: re-renders on any change.
export function useGlobalPlayerData(): GlobalPlayerDataValue {
  const { store, refreshPlayerData } = usePlayerDataService();
  const playerData = useStoreMap(store);
  return useMemo(
    () => ({ playerData, refreshPlayerData, getPlayerData: (uuid: string) => playerData[uuid] ?? EMPTY_PLAYER_DATA }),
    [playerData, refreshPlayerData],
  );
}

// One profile's player data: re-renders only when it changes.
export function useProfilePlayerData(profileUuid: string): PlayerData {
  return useStoreEntry(usePlayerDataService().store, profileUuid) ?? EMPTY_PLAYER_DATA;
}

export function GlobalPlayerDataProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const store = useKeyedStore<PlayerData>();
  const { replace, update } = store;

  useEffect(() => {
    replace(profiles.map((p) => [p.uuid, { ...EMPTY_PLAYER_DATA }] as const));
    // The counts as the back end knows them now; events carry only the changes after this.
    const known = new Set(profiles.map((p) => p.uuid));
    let live = true;
    void tryInvoke(
      "load player counts",
      async () => await call("get_cached_online_players_command"),
      null,
    ).then((cache) => {
      if (!live || !Array.isArray(cache)) return;
      for (const c of cache) if (known.has(c.profile_uuid)) update(c.profile_uuid, (d) => applyCachedPlayerCount(d, c));
    });
    return () => {
      live = false;
    };
  }, [profiles, replace, update]);

  useBackendEvent("player-data-updated", (payload) => {
    if (!payload || typeof payload.profile_uuid !== "string") return;
    update(payload.profile_uuid, (d) => applyPlayerDataEvent(d, payload));
  });

  const refreshPlayerData = useCallback(
    async (profileUuid: string) => {
      update(profileUuid, (d) => ({ ...(d ?? EMPTY_PLAYER_DATA), isLoading: true }));
      await tryInvoke("refresh player data", () => call("refresh_player_data", { profileUuid }), undefined, (e) => {
        const text = errorText(e) || "Unknown error";
        update(profileUuid, (d) => ({ ...(d ?? EMPTY_PLAYER_DATA), isLoading: false, error: text }));
      });
    },
    [update],
  );

  const value = useMemo(() => ({ store, refreshPlayerData }), [store, refreshPlayerData]);
  return <PlayerDataContext.Provider value={value}>{children}</PlayerDataContext.Provider>;
}
