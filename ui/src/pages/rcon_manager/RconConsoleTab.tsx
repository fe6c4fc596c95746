import { ArrowDownToLine, CalendarRange, Download, Pause, Trash2, X } from "lucide-react";
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { copyText } from "../../controls/clipboard";
import { useLineWindow } from "../../controls/line-window";
import { useGlobalRconConnectivity } from "../../services/GlobalRconConnectivityProvider";
import { useGlobalServerStatus } from "../../services/GlobalServerStatusProvider";
import { useProfileContext } from "../../services/ProfileProvider";
import { useRconGameLogs } from "../../services/RconGameLogsProvider";
import type { InstalledServer } from "../../services/installed-servers";
import {
  ALL_SERVERS,
  ALL_TYPES,
  allServersBadge,
  dayRangeSeconds,
  entryLine,
  entryTime,
  filterEntries,
  logTypesOf,
  rangeLabel,
  shownEntries,
  singleBadge,
  typeLabel,
  typeTone,
  type ConsoleEntry,
  type ServerState,
} from "./console-rules";
import { DateRangePicker, type DayRange } from "../../controls/DateRangePicker";
import { ExportLogsDialog } from "./ExportLogsDialog";
import { ManageLogsDialog } from "./ManageLogsDialog";

const ROW_PX = 28;
const ROWS_BEYOND_VIEW = 20;
const FOLLOW_SLACK_PX = 50;
const OLDER_AT_PX = 100;
const POLLING_CHECK_MS = 5000;

// Running, as the console counts it: the server answers, or is on its way down.
function useServerStates(servers: readonly InstalledServer[]): ServerState[] {
  const { profiles } = useProfileContext();
  const { getStatus } = useGlobalServerStatus();
  const { getConnectivity } = useGlobalRconConnectivity();
  return useMemo(() => {
    const tracking = new Map(profiles.map((p) => [p.uuid, p.tracking_id]));
    return servers.map((s) => {
      const id = tracking.get(s.uuid);
      const status = id ? getStatus(id) : "Offline";
      return { name: s.name, running: status === "Online" || status === "Stopping", rcon: getConnectivity(s.uuid) };
    });
  }, [servers, profiles, getStatus, getConnectivity]);
}

const TONE_CLASS = { neutral: "badge-neutral", alarm: "badge-red", normal: "badge-green" } as const;

function ConnectionBadge({ selection, servers }: { selection: string; servers: readonly InstalledServer[] }) {
  const states = useServerStates(servers);
  const all = selection === ALL_SERVERS;
  const badge = all ? allServersBadge(states) : singleBadge(states[servers.findIndex((s) => s.uuid === selection)] ?? { name: "", running: false, rcon: undefined });
  const details = all
    ? badge.groups.length === 0
      ? "No servers available"
      : badge.groups.map((g) => [g.title, ...g.names.map((n) => `• ${n}`)].join("\n")).join("\n")
    : undefined;
  return (
    <span className={`badge ${TONE_CLASS[badge.tone]}`} title={details} data-testid="connection-badge">
      {badge.text}
    </span>
  );
}

// Asked at once and every 5 s while the console shows: the selection itself is the profile asked
// about, which the back end answers false for the view of every server.
function useLivePolling(selection: string): boolean {
  const { isPollingActive } = useRconGameLogs();
  const [live, setLive] = useState(false);
  useEffect(() => {
    let current = true;
    const ask = () => void isPollingActive(selection).then((v) => current && setLive(v));
    setLive(false);
    ask();
    const timer = setInterval(ask, POLLING_CHECK_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [selection, isPollingActive]);
  return live;
}

export function RconConsoleTab({ servers, ready }: { servers: readonly InstalledServer[]; ready: boolean }) {
  const { logs, fetchLogs, loadMoreLogs } = useRconGameLogs();
  const [selection, setSelection] = useState(ALL_SERVERS);
  const [logType, setLogType] = useState(ALL_TYPES);
  const [search, setSearch] = useState("");
  const deferredSearch = useDeferredValue(search);
  const [range, setRange] = useState<DayRange>({ first: null, last: null });
  const [autoScroll, setAutoScroll] = useState(true);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [dialog, setDialog] = useState<"manage" | "export" | null>(null);
  const live = useLivePolling(selection);
  const all = selection === ALL_SERVERS;
  const serverName = all ? "All Servers" : (servers.find((s) => s.uuid === selection)?.name ?? selection);

  const bounds = useMemo(() => (range.first ? dayRangeSeconds(range.first, range.last ?? range.first) : null), [range]);
  const serverKey = servers.map((s) => s.uuid).join(",");

  const refetch = useCallback(
    async (uuid: string) => {
      await fetchLogs(uuid, 200, bounds?.start, bounds?.end);
    },
    [fetchLogs, bounds],
  );

  // A selection that is no longer installed falls back to every server.
  useEffect(() => {
    if (ready && !all && !servers.some((s) => s.uuid === selection)) setSelection(ALL_SERVERS);
  }, [ready, all, servers, selection]);

  useEffect(() => {
    if (!ready) return;
    let current = true;
    const targets = all ? servers.map((s) => s.uuid) : [selection];
    void Promise.all(targets.map((uuid) => refetch(uuid).catch((e) => console.error(`Failed to load the logs of ${uuid}:`, e)))).then(() => {
      if (current) setAutoScroll(true);
    });
    return () => {
      current = false;
    };
    // The servers' identities decide what is fetched, not the array's.
  }, [ready, selection, serverKey, refetch]);

  const shown = useMemo(() => shownEntries(selection, logs, servers), [selection, logs, servers]);
  const types = useMemo(() => logTypesOf(shown), [shown]);
  const filtered = useMemo(() => filterEntries(shown, logType, deferredSearch), [shown, logType, deferredSearch]);

  const loading = useRef(false);
  const onPosition = useCallback(
    (fromTop: number, fromBottom: number) => {
      setAutoScroll(fromBottom <= FOLLOW_SLACK_PX);
      if (all || fromTop > OLDER_AT_PX || loading.current || shown.length === 0) return;
      loading.current = true;
      setLoadingOlder(true);
      void loadMoreLogs(selection, 100).finally(() => {
        loading.current = false;
        setLoadingOlder(false);
      });
    },
    [all, selection, shown.length, loadMoreLogs],
  );
  const { ref, onScroll, first, end } = useLineWindow(filtered.length, {
    rowPx: ROW_PX,
    overscan: ROWS_BEYOND_VIEW,
    rows: filtered,
    follow: autoScroll,
    onPosition,
  });

  const copy = (e: ConsoleEntry) =>
    copyText(entryLine(e, true))
      .then(() => toast.success("Log copied to clipboard"))
      .catch((err) => {
        console.error("Failed to copy the log line:", err);
        toast.error("Failed to copy log");
      });

  const openExport = () => {
    if (filtered.length === 0) toast.error("No logs to export");
    else setDialog("export");
  };

  const newest = shown.at(-1);
  return (
    <section className="rcon-card" aria-label="Live Server Console">
      <div className="rcon-card-head">
        <h2 className="rcon-card-title">Live Server Console</h2>
        <div className="rcon-head-badges">
          {live && (
            <span className="badge badge-green" data-testid="live-badge">
              Live
            </span>
          )}
          <ConnectionBadge selection={selection} servers={servers} />
        </div>
      </div>
      <div className="rcon-toolbar">
        <select className="input rcon-select" aria-label="Server" value={selection} onChange={(e) => setSelection(e.target.value)}>
          <option value="" disabled hidden>
            Select a server...
          </option>
          <option value={ALL_SERVERS}>All Servers</option>
          <option disabled>──────────</option>
          {servers.map((s) => (
            <option key={s.uuid} value={s.uuid}>
              {s.name}
            </option>
          ))}
        </select>
        <select className="input rcon-select" aria-label="Log type" value={logType} onChange={(e) => setLogType(e.target.value)}>
          <option value={ALL_TYPES}>All Types</option>
          {types.map((t) => (
            <option key={t} value={t}>
              {typeLabel(t)}
            </option>
          ))}
        </select>
        <input className="input rcon-search" type="search" aria-label="Search logs" placeholder="Search logs..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <DateRangePicker value={range} onChange={setRange} label={rangeLabel(range.first, range.last)} icon={<CalendarRange size={14} aria-hidden />} />
        {range.first && (
          <button type="button" className="icon-button" title="Clear date filter" aria-label="Clear date filter" onClick={() => setRange({ first: null, last: null })}>
            <X size={14} aria-hidden />
          </button>
        )}
        <button
          type="button"
          className="icon-button"
          title={autoScroll ? "Pause auto-scroll" : "Resume auto-scroll"}
          aria-label={autoScroll ? "Pause auto-scroll" : "Resume auto-scroll"}
          aria-pressed={autoScroll}
          onClick={() => setAutoScroll((v) => !v)}
        >
          {autoScroll ? <Pause size={14} aria-hidden /> : <ArrowDownToLine size={14} aria-hidden />}
        </button>
        <button type="button" className="icon-button" title="Export logs" aria-label="Export logs" onClick={openExport}>
          <Download size={14} aria-hidden />
        </button>
        <button
          type="button"
          className="icon-button"
          title={all ? "Cannot clear all servers at once" : "Clear logs"}
          aria-label={all ? "Cannot clear all servers at once" : "Clear logs"}
          disabled={all}
          onClick={() => setDialog("manage")}
        >
          <Trash2 size={14} aria-hidden />
        </button>
      </div>
      <div className="rcon-log-box">
        {loadingOlder && (
          <div className="rcon-loading-older" role="status">
            Loading older logs...
          </div>
        )}
        <div className="rcon-log-view mono" ref={ref} onScroll={onScroll} data-testid="log-view" tabIndex={0} aria-label="Log entries">
          {filtered.length === 0 ? (
            <div className="rcon-log-empty">
              <p>No logs available</p>
              <p className="muted">{deferredSearch.trim() ? "Try a different search term" : "Logs will appear here when available"}</p>
            </div>
          ) : (
            <>
              <div style={{ height: first * ROW_PX }} aria-hidden />
              {filtered.slice(first, end).map((e, i) => (
                <button type="button" key={first + i} className="rcon-log-row" title="Click to copy" data-testid="log-row" onClick={() => void copy(e)}>
                  <span className="muted">{entryTime(e)}</span>
                  {e.server !== undefined && <span className="rcon-log-server">[{e.server}]</span>}
                  <span className={`rcon-log-type rcon-type-${typeTone(e.log_type)}`}>[{e.log_type.toUpperCase()}]</span>
                  <span className="rcon-log-content">{e.log_content}</span>
                </button>
              ))}
              <div style={{ height: (filtered.length - end) * ROW_PX }} aria-hidden />
            </>
          )}
        </div>
      </div>
      <div className="rcon-log-foot muted small">
        <span data-testid="log-count">
          Showing {filtered.length} of {shown.length} log entries
        </span>
        {newest && <span>Latest: {entryTime(newest)}</span>}
      </div>
      {dialog === "manage" && !all && (
        <ManageLogsDialog
          serverUuid={selection}
          serverName={serverName}
          onDeleted={() => refetch(selection)}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === "export" && <ExportLogsDialog entries={filtered} serverName={serverName} onClose={() => setDialog(null)} />}
    </section>
  );
}
