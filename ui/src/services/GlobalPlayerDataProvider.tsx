import { useCallback, useEffect, useMemo, type ReactNode } from "react";
import { call, errorText } from "../shell";
import { serviceContext } from "./context";
import { usePerProfileMap } from "./per-profile-map";
import { applyPlayerDataEvent, EMPTY_PLAYER_DATA, type PlayerData, type PlayerDataEvent } from "./player-data";
import { useProfileContext } from "./ProfileProvider";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

export interface GlobalPlayerDataValue {
  playerData: Record<string, PlayerData>;
  refreshPlayerData: (profileUuid: string) => Promise<void>;
  getPlayerData: (profileUuid: string) => PlayerData;
}

const [PlayerDataContext, useGlobalPlayerData] = serviceContext<GlobalPlayerDataValue>(
  "useGlobalPlayerData",
  "GlobalPlayerDataProvider",
);
export { useGlobalPlayerData };

export function GlobalPlayerDataProvider({ children }: { children: ReactNode }) {
  const { profiles } = useProfileContext();
  const playerData = usePerProfileMap<PlayerData>();
  const { replace, update } = playerData;

  useEffect(() => {
    replace(profiles.map((p) => [p.uuid, { ...EMPTY_PLAYER_DATA }] as const));
  }, [profiles, replace]);

  useBackendEvent<PlayerDataEvent>("player-data-updated", (payload) => {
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

  const getPlayerData = useCallback(
    (uuid: string) => playerData.get(uuid) ?? EMPTY_PLAYER_DATA,
    [playerData.get],
  );
  const value = useMemo(
    () => ({ playerData: playerData.map, refreshPlayerData, getPlayerData }),
    [playerData.map, refreshPlayerData, getPlayerData],
  );
  return <PlayerDataContext.Provider value={value}>{children}</PlayerDataContext.Provider>;
}
