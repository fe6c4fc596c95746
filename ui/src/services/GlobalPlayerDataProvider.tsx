import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { errorText, invoke } from "../shell";
import { serviceContext } from "./context";
import { applyPlayerDataEvent, EMPTY_PLAYER_DATA, type PlayerData, type PlayerDataEvent } from "./player-data";
import { useProfileContext } from "./ProfileProvider";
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
  const [playerData, setPlayerData] = useState<Record<string, PlayerData>>({});

  useEffect(() => {
    setPlayerData(Object.fromEntries(profiles.map((p) => [p.uuid, { ...EMPTY_PLAYER_DATA }])));
  }, [profiles]);

  useBackendEvent<PlayerDataEvent>("player-data-updated", (payload) => {
    if (!payload || typeof payload.profile_uuid !== "string") return;
    setPlayerData((d) => ({ ...d, [payload.profile_uuid]: applyPlayerDataEvent(d[payload.profile_uuid], payload) }));
  });

  const refreshPlayerData = useCallback(async (profileUuid: string) => {
    setPlayerData((d) => ({ ...d, [profileUuid]: { ...(d[profileUuid] ?? EMPTY_PLAYER_DATA), isLoading: true } }));
    try {
      await invoke("refresh_player_data", { profileUuid });
    } catch (e) {
      const text = errorText(e) || "Unknown error";
      setPlayerData((d) => ({ ...d, [profileUuid]: { ...(d[profileUuid] ?? EMPTY_PLAYER_DATA), isLoading: false, error: text } }));
    }
  }, []);

  const getPlayerData = useCallback((uuid: string) => playerData[uuid] ?? EMPTY_PLAYER_DATA, [playerData]);
  const value = useMemo(() => ({ playerData, refreshPlayerData, getPlayerData }), [playerData, refreshPlayerData, getPlayerData]);
  return <PlayerDataContext.Provider value={value}>{children}</PlayerDataContext.Provider>;
}
