import { AlertTriangle, CheckCircle2, Clock, XCircle } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useDebouncedValue, usePagedItems } from "../../controls/pager";
import { TablePager } from "../../controls/TablePager";
import { useBackendEvent } from "../../services/use-event";
import { call, errorText } from "../../shell";
import { Card, ListTable, SearchInput } from "../../controls/list-card";
import { TabPlaceholder } from "./tab-parts";
import { durationText, filterSessions, shownProfile, stageIcon, stageText, wipeTime, type WipeSessionRow } from "./wipe-rules";
import { counted } from "../../controls/counted";

const PAGE_SIZE = 10;
const SEARCH_DELAY_MS = 300;
// How often the list is read again while one of its wipes runs.
export const ACTIVE_REREAD_MS = 5_000;
const HEADERS = ["Schedule Name", "Profile", "Current Stage", "Progress", "Started At", "Duration", "Status"] as const;

const ICONS = {
  done: <CheckCircle2 size={14} className="wipe-yes" aria-hidden data-icon="done" />,
  failed: <XCircle size={14} className="wipe-no" aria-hidden data-icon="failed" />,
  waiting: <AlertTriangle size={14} className="wipe-waiting" aria-hidden data-icon="waiting" />,
  clock: <Clock size={14} className="wipe-clock" aria-hidden data-icon="clock" />,
};

export function WipeSessionsTab({ names }: { names: ReadonlyMap<string, string> }) {
  const [sessions, setSessions] = useState<WipeSessionRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, SEARCH_DELAY_MS);
  const mounted = useRef(true);

  // Later reads keep the rows shown when they fail: the list stays what it was.
  const read = useCallback(async (first: boolean) => {
    try {
      const list = await call("get_all_wipe_sessions");
      if (!mounted.current) return;
      setSessions(list);
      setLoadError(null);
    } catch (e) {
      if (first) setLoadError(errorText(e));
      else console.error("Failed to load wipe sessions:", e);
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, []);
  useEffect(() => {
    mounted.current = true;
    void read(true);
    return () => {
      mounted.current = false;
    };
  }, [read]);

  const active = sessions.some((s) => s.is_active);
  useEffect(() => {
    if (!active) return;
    const t = setInterval(() => void read(false), ACTIVE_REREAD_MS);
    return () => clearInterval(t);
  }, [active, read]);
  // A wipe that begins or ends while the page is open is listed at once.
  useBackendEvent("wipe_started", () => void read(false));
  useBackendEvent("wipe_completed", () => void read(false));

  const shown = useMemo(() => filterSessions(sessions, names, settled), [sessions, names, settled]);
  const { page, setPage, totalPages, pageItems } = usePagedItems(shown, PAGE_SIZE, settled);

  if (loading || loadError) return <TabPlaceholder loading={loading} error={loadError} title="Wipe Sessions" failure="Failed to load wipe sessions" />;
  return (
    <Card title="Wipe Sessions" badge={<span className="badge badge-neutral" data-testid="session-count">{counted(sessions.length, "session")}</span>}>
      <div className="players-filters">
        <SearchInput label="Search sessions" placeholder="Search by schedule name or profile UUID..." value={search} onChange={setSearch} />
      </div>
      <ListTable
        testId="wipe-sessions-table"
        headers={HEADERS}
        items={pageItems}
        empty={sessions.length === 0 ? "No wipe sessions found." : "No sessions match your filters."}
        row={(s) => {
          const profile = shownProfile(names, s.profile_uuid);
          const pct = Math.max(0, Math.min(100, s.progress_percentage));
          const tone = s.current_stage === "completed" ? "wipe-row-done" : s.current_stage === "failed" ? "wipe-row-failed" : "";
          return (
            <tr key={s.id} data-testid="session-row" className={tone}>
              <td className="cut" title={s.schedule_name}>
                {s.schedule_name}
              </td>
              <td className="cut" title={profile}>
                {profile}
              </td>
              <td data-testid="session-stage">
                <span className="wipe-stage">
                  {ICONS[stageIcon(s.current_stage)]} {stageText(s.current_stage)}
                </span>
              </td>
              <td>
                <span className="wipe-progress">
                  <span className="wipe-bar" role="progressbar" aria-label={`Progress of ${s.schedule_name}`} aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
                    <span style={{ width: `${pct}%` }} />
                  </span>
                  {pct}%
                </span>
              </td>
              <td>{wipeTime(s.started_at)}</td>
              <td data-testid="session-duration">{durationText(s)}</td>
              <td>
                <span className={`badge ${s.is_active ? "badge-blue" : "badge-neutral"}`}>{s.is_active ? "Active" : "Inactive"}</span>
              </td>
            </tr>
          );
        }}
      />
      {shown.length > 0 && <TablePager currentPage={page} totalPages={totalPages} totalItems={shown.length} itemsPerPage={PAGE_SIZE} onPageChange={setPage} />}
    </Card>
  );
}
