import { useMemo, useState } from "react";
import { usePagedItems, useDebouncedValue } from "../../controls/pager";
import { TablePager } from "../../controls/TablePager";
import { profileName, profileOptions } from "../../services/server-profile-names";
import { Card, ListTable, SearchInput } from "../../controls/list-card";
import { HistoryHeader, HistorySkeleton, ProfileFilter, useHistoryRows } from "../../controls/history-page";
import { CrashstackViewerDialog, type CrashstackTarget } from "./CrashstackViewerDialog";
import { crashTypeBadge, crashTypeLabel, filterCrashEvents, formatCrashTime, typeOptions, type RestartFilter } from "./crash-texts";
import { counted } from "../../controls/counted";

export const PAGE_SIZE = 15;
const SEARCH_DELAY_MS = 300;
const HEADERS = ["Profile", "Crash Type", "Attempt", "Restarted", "Crashstack File", "Crash Time"] as const;

export function CrashEventsPage() {
  const { rows: events, names, loading } = useHistoryRows("get_all_crash_events", "Failed to load crash events");
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, SEARCH_DELAY_MS);
  const [profile, setProfile] = useState("all");
  const [type, setType] = useState("all");
  const [restart, setRestart] = useState<RestartFilter>("all");
  const [viewing, setViewing] = useState<CrashstackTarget | null>(null);

  const profiles = useMemo(() => profileOptions(events.map((e) => e.profile_uuid), names), [events, names]);
  const types = useMemo(() => typeOptions(events), [events]);
  const filtered = useMemo(() => filterCrashEvents(events, names, settled, profile, type, restart), [events, names, settled, profile, type, restart]);
  const { page, setPage, totalPages, pageItems } = usePagedItems(filtered, PAGE_SIZE, `${settled}\u0000${profile}\u0000${type}\u0000${restart}`);

  return (
    <div className="page history-page" data-testid="page-crash-events">
      <HistoryHeader title="Crash Events" subtitle="View crash event history across all servers" />
      {loading ? (
        <HistorySkeleton filters={4} />
      ) : (
        <Card title="Crash Event History" badge={<span className="badge badge-neutral" data-testid="history-count">{counted(filtered.length, "event")}</span>}>
          <div className="players-filters">
            <SearchInput label="Search crash events" placeholder="Search by profile, crash type, or crashstack file..." value={search} onChange={setSearch} />
            <ProfileFilter options={profiles} value={profile} onChange={setProfile} />
            <select className="filter-select" aria-label="Crash type filter" value={type} onChange={(e) => setType(e.target.value)}>
              <option value="all">All Types</option>
              {types.map((t) => (
                <option key={t} value={t}>
                  {crashTypeLabel(t)}
                </option>
              ))}
            </select>
            <select className="filter-select" aria-label="Restart filter" value={restart} onChange={(e) => setRestart(e.target.value as RestartFilter)}>
              <option value="all">All Events</option>
              <option value="restarted">Auto-Restarted</option>
              <option value="not_restarted">Not Restarted</option>
            </select>
          </div>
          <ListTable
            testId="crash-events-table"
            headers={HEADERS}
            items={pageItems}
            empty={events.length === 0 ? "No crash events found." : "No events match your filters."}
            row={(e) => (
              <tr key={e.id} data-testid="crash-row">
                <td className="cut" title={profileName(names, e.profile_uuid)}>
                  {profileName(names, e.profile_uuid)}
                </td>
                <td>
                  <span className={`badge ${crashTypeBadge(e.crash_type)}`}>{crashTypeLabel(e.crash_type)}</span>
                </td>
                <td>{e.restart_attempt}</td>
                <td>{e.auto_restarted ? "Yes" : "No"}</td>
                <td className="cut">
                  {e.crashstack_file ? (
                    <button
                      type="button"
                      className="link-button mono"
                      title="Click to view crashstack"
                      onClick={() => setViewing({ profileUuid: e.profile_uuid, fileName: e.crashstack_file as string })}
                    >
                      {e.crashstack_file}
                    </button>
                  ) : (
                    <span className="muted">N/A</span>
                  )}
                </td>
                <td>{formatCrashTime(e.created_at)}</td>
              </tr>
            )}
          />
          {filtered.length > 0 && (
            <TablePager currentPage={page} totalPages={totalPages} totalItems={filtered.length} itemsPerPage={PAGE_SIZE} onPageChange={setPage} />
          )}
        </Card>
      )}
      <CrashstackViewerDialog target={viewing} onClose={() => setViewing(null)} />
    </div>
  );
}
