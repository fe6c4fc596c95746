import { useCallback, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../shell";
import { serviceContext } from "./context";
import { appendRow, prependOlder, rowFromEvent, rowsFromFetch, type GameLogEvent, type GameLogRow } from "./game-logs";
import { useBackendEvent } from "./use-event";

export interface RconGameLogsValue {
  logs: Record<string, GameLogRow[]>;
  addLog: (entry: GameLogEvent) => void;
  clearLogs: (uuid: string) => Promise<void>;
  fetchLogs: (uuid: string, limit?: number, startTimestamp?: string | number, endTimestamp?: string | number) => Promise<void>;
  loadMoreLogs: (uuid: string, limit?: number) => Promise<boolean>;
  isPollingActive: (uuid: string) => Promise<boolean>;
  flushLogsFromMemory: () => void;
}

const [GameLogContext, useRconGameLogs] = serviceContext<RconGameLogsValue>("useRconGameLogs", "RconGameLogsProvider");
export { useRconGameLogs };

interface LogsReply {
  success?: boolean;
  data?: GameLogRow[];
}

export function RconGameLogsProvider({ children }: { children: ReactNode }) {
  const [logs, setLogs] = useState<Record<string, GameLogRow[]>>({});
  const fetched = useRef(new Map<string, number>());

  const addLog = useCallback((entry: GameLogEvent) => {
    setLogs((l) => ({ ...l, [entry.profile_uuid]: appendRow(l[entry.profile_uuid] ?? [], rowFromEvent(entry, Date.now())) }));
  }, []);

  useBackendEvent<GameLogEvent>("rcon-game-log", (payload) => {
    if (payload && typeof payload.profile_uuid === "string") addLog(payload);
  });

  const fetchLogs = useCallback<RconGameLogsValue["fetchLogs"]>(async (uuid, limit = 200, startTimestamp, endTimestamp) => {
    try {
      const r = await invoke<LogsReply>("get_rcon_game_logs", {
        profileUuid: uuid,
        logType: null,
        limit,
        offset: null,
        startTimestamp: startTimestamp ?? null,
        endTimestamp: endTimestamp ?? null,
      });
      if (r?.success && Array.isArray(r.data)) {
        fetched.current.set(uuid, r.data.length);
        setLogs((l) => ({ ...l, [uuid]: rowsFromFetch(r.data!) }));
      }
    } catch (e) {
      console.error("Failed to fetch game logs:", e);
    }
  }, []);

  const loadMoreLogs = useCallback(async (uuid: string, limit = 100) => {
    const offset = fetched.current.get(uuid) ?? 0;
    try {
      const r = await invoke<LogsReply>("get_rcon_game_logs", { profileUuid: uuid, logType: null, limit, offset });
      if (!r?.success || !Array.isArray(r.data) || r.data.length === 0) return false;
      fetched.current.set(uuid, offset + r.data.length);
      setLogs((l) => ({ ...l, [uuid]: prependOlder(l[uuid] ?? [], r.data!) }));
      return true;
    } catch (e) {
      console.error("Failed to load more game logs:", e);
      return false;
    }
  }, []);

  const clearLogs = useCallback(async (uuid: string) => {
    try {
      await invoke("clear_server_game_logs", { profileUuid: uuid });
      fetched.current.delete(uuid);
      setLogs((l) => ({ ...l, [uuid]: [] }));
    } catch (e) {
      console.error("Failed to clear game logs:", e);
    }
  }, []);

  const isPollingActive = useCallback(async (uuid: string) => {
    try {
      return (await invoke<boolean>("is_game_log_polling_active", { profileUuid: uuid })) === true;
    } catch (e) {
      console.error("Failed to read game log polling state:", e);
      return false;
    }
  }, []);

  const flushLogsFromMemory = useCallback(() => {
    fetched.current.clear();
    setLogs({});
  }, []);

  const value = useMemo(
    () => ({ logs, addLog, clearLogs, fetchLogs, loadMoreLogs, isPollingActive, flushLogsFromMemory }),
    [logs, addLog, clearLogs, fetchLogs, loadMoreLogs, isPollingActive, flushLogsFromMemory],
  );
  return <GameLogContext.Provider value={value}>{children}</GameLogContext.Provider>;
}
