import { useEffect, useMemo, useState } from "react";
import { fromUnixSeconds, formatDateTime } from "../../controls/formats";
import { usePagedItems, useDebouncedValue } from "../../controls/pager";
import { TablePager } from "../../controls/TablePager";
import { useBackendEvent } from "../../services/use-event";
import { profileName, profileOptions } from "../../services/server-profile-names";
import { HistoryHeader, HistorySkeleton, ProfileFilter, useHistoryRows } from "../../controls/history-page";
import { Card, ListTable, SearchInput } from "../../controls/list-card";
import {
  buildIdText,
  durationText,
  errorPreview,
  filterSessions,
  sessionStatus,
  stageText,
  statusBadge,
  triggerText,
  typeBadge,
  typeText,
  updatedModsText,
  type StatusFilter,
  type UpdateSessionRow,
} from "./session-texts";
import { counted } from "../../controls/counted";

const PAGE_SIZE = 15;
const SEARCH_DELAY_MS = 300;
// While a listed session runs, its row is re-read so it reaches its end state without a reload;
// the completion event does it at once, this period covers a missed event.
export const ACTIVE_REFRESH_MS = 5_000;
const HEADERS = ["Profile", "Type", "Status", "Build ID", "Stage", "Updated Mods", "Error", "Start Time", "Duration", "ID"] as const;

export function AutoUpdateSessionsPage() {
  const { rows: sessions, names, loading, reread } = useHistoryRows("get_all_auto_update_sessions", "Failed to load auto-update sessions");
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, SEARCH_DELAY_MS);
  const [profile, setProfile] = useState("all");
  const [status, setStatus] = useState<StatusFilter>("all");
  const [type, setType] = useState("all");
  const anyActive = sessions.some((s) => s.is_active);
  // A session begun while the page is open is read in on its first progress; an end re-reads the
  // listed active ones, so their rows reach their end state and duration without a reload.
  useBackendEvent("auto_update_progress", (p) => {
    const id = p?.session?.id;
    if (!sessions.some((s) => s.is_active && (s.id === id || s.tracking_id === p?.session?.tracking_id))) reread();
  });
  useBackendEvent("auto_update_completed", () => {
    if (anyActive) reread();
  });
  useEffect(() => {
    if (!anyActive) return;
    const t = setInterval(reread, ACTIVE_REFRESH_MS);
    return () => clearInterval(t);
  }, [anyActive, reread]);

  const profiles = useMemo(() => profileOptions(sessions.map((s) => s.profile_uuid), names), [sessions, names]);
  const filtered = useMemo(() => filterSessions(sessions, names, settled, profile, status, type), [sessions, names, settled, profile, status, type]);
  const { page, setPage, totalPages, pageItems } = usePagedItems(filtered, PAGE_SIZE, `${settled}\u0000${profile}\u0000${status}\u0000${type}`);

  return (
    <div className="page history-page" data-testid="page-auto-update-sessions">
      <HistoryHeader title="Auto-Update Sessions" subtitle="View all auto-update session history" />
      {loading ? (
        <HistorySkeleton filters={4} />
      ) : (
        <Card title="Auto-Update History" badge={<span className="badge badge-neutral" data-testid="history-count">{counted(filtered.length, "session")}</span>}>
          <div className="players-filters">
            <SearchInput label="Search sessions" placeholder="Search by profile, build ID, error, stage, or mod name..." value={search} onChange={setSearch} />
            <ProfileFilter options={profiles} value={profile} onChange={setProfile} />
            <select className="filter-select" aria-label="Status filter" value={status} onChange={(e) => setStatus(e.target.value as StatusFilter)}>
              <option value="all">All Statuses</option>
              <option value="active">Active</option>
              <option value="completed">Completed</option>
            </select>
            <select className="filter-select" aria-label="Type filter" value={type} onChange={(e) => setType(e.target.value)}>
              <option value="all">All Types</option>
              <option value="game">Game</option>
              <option value="mods">Mods</option>
              <option value="combined">Combined</option>
            </select>
          </div>
          <ListTable
            testId="update-sessions-table"
            className="update-sessions-table"
            headers={HEADERS}
            items={pageItems}
            empty={sessions.length === 0 ? "No auto-update sessions found." : "No sessions match your filters."}
            row={(s) => <SessionRow key={s.id} session={s} name={profileName(names, s.profile_uuid)} />}
          />
          {filtered.length > 0 && (
            <TablePager currentPage={page} totalPages={totalPages} totalItems={filtered.length} itemsPerPage={PAGE_SIZE} onPageChange={setPage} />
          )}
        </Card>
      )}
    </div>
  );
}

function SessionRow({ session: s, name }: { session: UpdateSessionRow; name: string }) {
  const state = sessionStatus(s);
  const build = buildIdText(s);
  const mods = updatedModsText(s.updated_mods);
  return (
    <tr data-testid="session-row">
      <td className="cut" title={name}>
        {name}
      </td>
      <td>
        <span className={`badge ${typeBadge(s.update_type)}`} title={triggerText(s.trigger_source)}>
          {typeText(s.update_type)}
        </span>
      </td>
      <td>
        <span className={`badge ${statusBadge(state)}`}>{state}</span>
      </td>
      <td className="cut mono" title={build.hint}>
        {build.text}
      </td>
      <td>{stageText(s.current_stage)}</td>
      <td className="cut" title={mods === "-" ? undefined : mods}>
        {mods === "-" ? <span className="muted">No mods updated</span> : mods}
      </td>
      <td className="cut" title={s.error_message ?? undefined}>
        {s.error_message ? <span className="history-error">{errorPreview(s.error_message)}</span> : "-"}
      </td>
      <td>{formatDateTime(fromUnixSeconds(s.start_time))}</td>
      <td>{durationText(s)}</td>
      <td className="mono">{s.tracking_id.slice(0, 8)}</td>
    </tr>
  );
}
