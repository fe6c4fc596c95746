import { Check, Loader2, Pencil, Power, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { ConfirmDialog } from "../../controls/ConfirmDialog";
import { useDebouncedValue, usePagedItems } from "../../controls/pager";
import { TablePager } from "../../controls/TablePager";
import { notifySuccess } from "../../controls/toast";
import { useBackendEvent } from "../../services/use-event";
import { call, errorText } from "../../shell";
import { Card, ListTable, SearchInput } from "../../controls/list-card";
import { TabPlaceholder } from "./tab-parts";
import { WipeScheduleDialog } from "../../controls/wipe-schedule/WipeScheduleDialog";
import { withSchedule, type WipeSchedule } from "../../controls/wipe-schedule/wipe-schedule-rules";
import { filterSchedules, scheduleTypeText, shownProfile, wipeTime } from "./wipe-rules";
import { counted } from "../../controls/counted";

export const PAGE_SIZE = 10;
const SEARCH_DELAY_MS = 300;
const HEADERS = ["Profile", "Schedule Type", "Next Run", "Last Ran", "Auto Restart", "Status", "Actions"] as const;

export function WipeSchedulesTab({ names }: { names: ReadonlyMap<string, string> }) {
  const [schedules, setSchedules] = useState<WipeSchedule[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [search, setSearch] = useState("");
  const settled = useDebouncedValue(search, SEARCH_DELAY_MS);
  const [toggling, setToggling] = useState<ReadonlySet<number>>(new Set());
  const [deleting, setDeleting] = useState<WipeSchedule | null>(null);
  const [editing, setEditing] = useState<WipeSchedule | null>(null);

  const read = useCallback(async () => {
    try {
      const list = await call("get_all_server_wipe_schedules");
      setSchedules(list);
      setLoadError(null);
    } catch (e) {
      setLoadError(errorText(e));
    } finally {
      setLoading(false);
    }
  }, []);
  useEffect(() => void read(), [read]);
  // A wipe moves its schedule's last and next run: read them again once it is over.
  useBackendEvent("wipe_completed", () => void read());

  const shown = useMemo(() => filterSchedules(schedules, names, settled), [schedules, names, settled]);
  const { page, setPage, totalPages, pageItems } = usePagedItems(shown, PAGE_SIZE, settled);

  const toggle = async (s: WipeSchedule) => {
    setActionError(null);
    setToggling((t) => new Set([...t, s.id]));
    try {
      const updated = await call("toggle_server_wipe_schedule", { id: s.id, enabled: !s.enabled });
      setSchedules((list) => withSchedule(list, updated));
      notifySuccess(updated.enabled ? "Wipe schedule enabled" : "Wipe schedule disabled");
    } catch (e) {
      setActionError(`Failed to toggle schedule: ${errorText(e)}`);
    } finally {
      setToggling((t) => new Set([...t].filter((id) => id !== s.id)));
    }
  };
  const remove = async (s: WipeSchedule) => {
    setActionError(null);
    try {
      await call("delete_server_wipe_schedule", { id: s.id });
      setSchedules((list) => list.filter((x) => x.id !== s.id));
      notifySuccess("Wipe schedule deleted successfully");
    } catch (e) {
      setActionError(`Failed to delete schedule: ${errorText(e)}`);
    }
  };

  if (loading || loadError) return <TabPlaceholder loading={loading} error={loadError} title="Scheduled Wipes" failure="Failed to load wipe schedules" />;
  if (schedules.length === 0)
    return (
      <Card title="Scheduled Wipes">
        <p className="players-empty">No scheduled wipes configured.</p>
      </Card>
    );
  return (
    <Card title="Scheduled Wipes" badge={<span className="badge badge-neutral" data-testid="schedule-count">{counted(schedules.length, "schedule")}</span>}>
      {actionError && (
        <div className="error-box" role="alert" data-testid="schedule-action-error">
          {actionError}
        </div>
      )}
      <div className="players-filters">
        <SearchInput label="Search schedules" placeholder="Search by profile name or schedule type..." value={search} onChange={setSearch} />
      </div>
      <ListTable
        testId="wipe-schedules-table"
        headers={HEADERS}
        items={pageItems}
        empty={schedules.length === 0 ? "No scheduled wipes configured." : "No schedules match your filters."}
        row={(s) => {
          const profile = shownProfile(names, s.profile_uuid);
          return (
            <tr key={s.id} data-testid="schedule-row">
              <td className="cut" title={profile}>
                {profile}
              </td>
              <td>{scheduleTypeText(s.schedule_type)}</td>
              <td>{wipeTime(s.next_run_at)}</td>
              <td>{wipeTime(s.last_run_at)}</td>
              <td>{s.auto_restart ? <Check size={16} className="wipe-yes" aria-label="Yes" /> : <X size={16} className="wipe-no" aria-label="No" />}</td>
              <td>
                <span className={`badge ${s.enabled ? "badge-green" : "badge-neutral"}`}>{s.enabled ? "Active" : "Inactive"}</span>
              </td>
              <td className="wipe-actions">
                <button
                  type="button"
                  className="icon-button"
                  title={s.enabled ? "Disable schedule" : "Enable schedule"}
                  aria-label={`${s.enabled ? "Disable schedule" : "Enable schedule"} of ${profile}`}
                  disabled={toggling.has(s.id)}
                  onClick={() => void toggle(s)}
                >
                  {toggling.has(s.id) ? <Loader2 size={14} className="spin" aria-hidden /> : <Power size={14} aria-hidden />}
                </button>
                <button type="button" className="icon-button" title="Edit schedule" aria-label={`Edit schedule of ${profile}`} onClick={() => setEditing(s)}>
                  <Pencil size={14} aria-hidden />
                </button>
                <button type="button" className="icon-button" title="Delete schedule" aria-label={`Delete schedule of ${profile}`} onClick={() => setDeleting(s)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </td>
            </tr>
          );
        }}
      />
      {shown.length > 0 && <TablePager currentPage={page} totalPages={totalPages} totalItems={shown.length} itemsPerPage={PAGE_SIZE} onPageChange={setPage} />}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title="Delete Wipe Schedule"
        description="You are about to permanently delete this wipe schedule:"
        actionLabel="Delete Schedule"
        busyLabel="Deleting..."
        destructive
        onConfirm={() => (deleting ? remove(deleting) : undefined)}
      >
        {deleting && (
          <div className="wipe-card">
            <p className="small">
              <strong>Profile:</strong> {shownProfile(names, deleting.profile_uuid)}
            </p>
            <p className="small">
              <strong>Schedule Type:</strong> {scheduleTypeText(deleting.schedule_type)}
            </p>
            <p className="small wipe-warning">This action cannot be undone.</p>
          </div>
        )}
      </ConfirmDialog>
      {editing && (
        <WipeScheduleDialog
          open
          onOpenChange={(o) => !o && setEditing(null)}
          profileUuid={editing.profile_uuid}
          schedule={editing}
          onSaved={(saved) => setSchedules((list) => withSchedule(list, saved))}
        />
      )}
    </Card>
  );
}
