import { useCallback, useMemo, useRef, type ReactNode } from "react";
import { call } from "../shell";
import { serviceContext } from "./context";
import { appendRow, gameLogCap, prependOlder, rowFromEvent, rowsFromFetch, rowsOf, type GameLogEvent, type GameLogRow } from "./game-logs";
import { useKeyedStore, useStoreMap } from "./keyed-store";
import { tryInvoke } from "./try-invoke";
import { useBackendEvent } from "./use-event";

export interface RconGameLogsValue {
  logs: Record<string, GameLogRow[]>;
  addLog: (entry: GameLogEvent) => void;
  clearLogs: (uuid: string) => Promise<void>;
  fetchLogs: (uuid: string, limit?: number, startTimestamp?: number, endTimestamp?: number) => Promise<void>;
  loadMoreLogs: (uuid: string, limit?: number) => Promise<boolean>;
  isPollingActive: (uuid: string) => Promise<boolean>;
  flushLogsFromMemory: () => void;
}

const [GameLogContext, useRconGameLogs] = serviceContext<RconGameLogsValue>("useRconGameLogs", "RconGameLogsProvider");
export { useRconGameLogs };

export function RconGameLogsProvider({ children }: { children: ReactNode }) {
  const logs = useKeyedStore<GameLogRow[]>();
  const logMap = useStoreMap(logs);
  const { set, update, replace } = logs;
  const fetched = useRef(new Map<string, number>());
  // Per server, how many older rows scrolling back has loaded since the last fetch: they raise the
  // server's cap, so a live row does not push them out again.
  const loadedOlder = useRef(new Map<string, number>());

  const addLog = useCallback(
    (entry: GameLogEvent) =>
      update(entry.profile_uuid, (rows) => appendRow(rows ?? [], rowFromEvent(entry, Date.now()), gameLogCap(loadedOlder.current.get(entry.profile_uuid) ?? 0))),
    [update],
  );

  useBackendEvent("rcon-game-log", (payload) => {
    if (payload && typeof payload.profile_uuid === "string") addLog(payload);
  });

  const fetchLogs = useCallback<RconGameLogsValue["fetchLogs"]>(
    async (uuid, limit = 200, startTimestamp, endTimestamp) => {
      const reply = await tryInvoke(
        "fetch game logs",
        () =>
          call("get_rcon_game_logs", {
            profileUuid: uuid,
            logType: null,
            limit,
            offset: null,
            startTimestamp: startTimestamp ?? null,
            endTimestamp: endTimestamp ?? null,
          }),
        null,
      );
      const rows = rowsOf(reply);
      if (!rows) return;
      fetched.current.set(uuid, rows.length);
      loadedOlder.current.delete(uuid);
      set(uuid, rowsFromFetch(rows));
    },
    [set],
  );

  const loadMoreLogs = useCallback(
    async (uuid: string, limit = 100) => {
      const offset = fetched.current.get(uuid) ?? 0;
      const reply = await tryInvoke(
        "load more game logs",
        () => call("get_rcon_game_logs", { profileUuid: uuid, logType: null, limit, offset }),
        null,
      );
      const rows = rowsOf(reply);
      if (!rows || rows.length === 0) return false;
      fetched.current.set(uuid, offset + rows.length);
      loadedOlder.current.set(uuid, (loadedOlder.current.get(uuid) ?? 0) + rows.length);
      update(uuid, (existing) => prependOlder(existing ?? [], rows, gameLogCap(loadedOlder.current.get(uuid) ?? 0)));
      return true;
    },
    [update],
  );

  const clearLogs = useCallback(
    async (uuid: string) => {
      const cleared = await tryInvoke(
        "clear game logs",
        () => call("clear_server_game_logs", { profileUuid: uuid }).then(() => true),
        false,
      );
      if (!cleared) return;
      fetched.current.delete(uuid);
      loadedOlder.current.delete(uuid);
      set(uuid, []);
    },
    [set],
  );

  const isPollingActive = useCallback(
    async (uuid: string) =>
      (await tryInvoke(
        "read game log polling state",
        () => call("is_game_log_polling_active", { profileUuid: uuid }),
        false,
      )) === true,
    [],
  );

  const flushLogsFromMemory = useCallback(() => {
    fetched.current.clear();
    loadedOlder.current.clear();
    replace([]);
  }, [replace]);

  const value = useMemo(
    () => ({ logs: logMap, addLog, clearLogs, fetchLogs, loadMoreLogs, isPollingActive, flushLogsFromMemory }),
    [logMap, addLog, clearLogs, fetchLogs, loadMoreLogs, isPollingActive, flushLogsFromMemory],
  );
  return <GameLogContext.Provider value={value}>{children}</GameLogContext.Provider>;
}
