import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { onlineChanged, onlineFromCache, type PlayerOnServer, type PlayerServerData, type StoredPlayer } from "./players";
import { SharedPending } from "./shared-pending";
import { tryInvoke } from "./try-invoke";
import { useMountedRef } from "./use-mounted";

export interface PlayerValue {
  storedPlayers: StoredPlayer[];
  onlinePlayers: PlayerOnServer[];
  loading: boolean;
  // When the online list was last read, in ms; null before the first read.
  lastUpdated: number | null;
  loadStoredPlayers: () => Promise<void>;
  loadOnlinePlayers: () => Promise<void>;
  refreshAll: () => Promise<void>;
  isPlayerOnline: (eosid: string, serverUuid: string) => boolean;
  isPlayerOnlineAnywhere: (eosid: string) => boolean;
  getOnlinePlayerCount: (serverUuid: string) => number;
  updatePlayerAuditNotes: (playerId: number, auditNotes: string | null) => Promise<void>;
  getPlayerServerData: (eosid: string) => Promise<PlayerServerData[]>;
  deletePlayerServerData: (id: number) => Promise<boolean>;
  // Keeps the stored players loaded (and reloaded every minute) until the answered function is
  // called; the list is emptied when the last view lets go.
  activateStoredPlayers: () => () => void;
}

const [PlayerContext, usePlayer] = serviceContext<PlayerValue>("usePlayer", "PlayerProvider");
export { usePlayer };

export const ONLINE_PLAYERS_POLL_MS = 30_000;
export const STORED_PLAYERS_POLL_MS = 60_000;

export function PlayerProvider({ children }: { children: ReactNode }) {
  const [storedPlayers, setStored] = useState<StoredPlayer[]>([]);
  const [onlinePlayers, setOnline] = useState<PlayerOnServer[]>([]);
  const [running, setRunning] = useState(0);
  const [lastUpdated, setLastUpdated] = useState<number | null>(null);
  const [pending] = useState(() => new SharedPending<string, void>());
  const activations = useRef(0);
  const storedTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const mounted = useMountedRef();

  // One load of each kind at a time; a request while one runs shares it.
  const load = useCallback(
    (kind: string, run: () => Promise<void>) =>
      pending.run(kind, async () => {
        setRunning((n) => n + 1);
        try {
          await run();
        } finally {
          if (mounted.current) setRunning((n) => n - 1);
        }
      }),
    [pending],
  );

  const loadOnlinePlayers = useCallback(
    () =>
      load("online", async () => {
        const cache = await tryInvoke(
          "load online players",
          async () => await call("get_cached_online_players_command"),
          null,
        );
        if (cache === null || !mounted.current) return;
        const fresh = onlineFromCache(cache);
        setOnline((old) => (onlineChanged(old, fresh) ? fresh : old));
        setLastUpdated(Date.now());
      }),
    [load],
  );

  const loadStoredPlayers = useCallback(
    () =>
      load("stored", async () => {
        if (activations.current === 0) return;
        const rows = await tryInvoke(
          "load stored players",
          async () => await call("get_all_stored_players_command"),
          null,
        );
        // A release while the read was out wins: nobody wants the list any more.
        if (rows === null || !mounted.current || activations.current === 0) return;
        setStored(Array.isArray(rows) ? rows : []);
      }),
    [load],
  );

  useEffect(() => {
    void loadOnlinePlayers();
    const timer = setInterval(() => void loadOnlinePlayers(), ONLINE_PLAYERS_POLL_MS);
    return () => {
      clearInterval(timer);
      if (storedTimer.current) clearInterval(storedTimer.current);
      storedTimer.current = null;
    };
  }, [loadOnlinePlayers]);

  const activateStoredPlayers = useCallback(() => {
    activations.current += 1;
    if (activations.current === 1) {
      void loadStoredPlayers();
      storedTimer.current = setInterval(() => void loadStoredPlayers(), STORED_PLAYERS_POLL_MS);
    }
    let released = false;
    return () => {
      if (released) return;
      released = true;
      activations.current -= 1;
      if (activations.current > 0) return;
      if (storedTimer.current) clearInterval(storedTimer.current);
      storedTimer.current = null;
      if (mounted.current) setStored([]);
    };
  }, [loadStoredPlayers]);

  const updatePlayerAuditNotes = useCallback(
    async (playerId: number, auditNotes: string | null) => {
      await call("update_player_audit_notes_command", { playerId, auditNotes });
      await loadStoredPlayers();
    },
    [loadStoredPlayers],
  );

  const getPlayerServerData = useCallback(async (eosid: string) => {
    const rows = await tryInvoke(
      "load player server data",
      async () => await call("get_player_server_data_command", { eosid }),
      [] as PlayerServerData[],
    );
    return Array.isArray(rows) ? rows : [];
  }, []);

  const deletePlayerServerData = useCallback(
    async (id: number) => (await tryInvoke("delete player server data", () => call("delete_player_server_data_command", { id }), false)) === true,
    [],
  );

  const refreshAll = useCallback(async () => {
    await Promise.all([loadOnlinePlayers(), activations.current > 0 ? loadStoredPlayers() : Promise.resolve()]);
  }, [loadOnlinePlayers, loadStoredPlayers]);

  const value = useMemo<PlayerValue>(
    () => ({
      storedPlayers,
      onlinePlayers,
      loading: running > 0,
      lastUpdated,
      loadStoredPlayers,
      loadOnlinePlayers,
      refreshAll,
      isPlayerOnline: (eosid, serverUuid) => onlinePlayers.some((p) => p.eosid === eosid && p.server_uuid === serverUuid),
      isPlayerOnlineAnywhere: (eosid) => onlinePlayers.some((p) => p.eosid === eosid),
      getOnlinePlayerCount: (serverUuid) => onlinePlayers.filter((p) => p.server_uuid === serverUuid).length,
      updatePlayerAuditNotes,
      getPlayerServerData,
      deletePlayerServerData,
      activateStoredPlayers,
    }),
    [
      storedPlayers,
      onlinePlayers,
      running,
      lastUpdated,
      loadStoredPlayers,
      loadOnlinePlayers,
      refreshAll,
      updatePlayerAuditNotes,
      getPlayerServerData,
      deletePlayerServerData,
      activateStoredPlayers,
    ],
  );
  return <PlayerContext.Provider value={value}>{children}</PlayerContext.Provider>;
}
