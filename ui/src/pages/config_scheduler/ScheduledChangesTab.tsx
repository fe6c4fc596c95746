import { Pencil, Play, Plus, Power, RefreshCw, RotateCcw, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { usePagedItems } from "../../controls/pager";
import { call, errorText } from "../../shell";
import type { InstalledServer, ServerGroup } from "../../services/installed-servers";
import { enableRefused, fileName, filterChanges, keyCell, scheduleLabel, tableDate, valueCell, withChange, type ChangeFilters, type ScheduledChange } from "./change-rules";
import { ChangesTable, ConfigTypeOptions } from "./parts";
import { ConfigChangeDialog } from "./ConfigChangeDialog";

const PAGE = 10;
const DISCLAIMER =
  "This feature is intended for small, simple configuration changes (e.g., weekend rate multipliers, event settings). It should not be used for large or complex configuration changes that could significantly impact server stability. Use at your own risk. Always test changes on a non-production server first.";
const FILE_TONE: Record<string, string> = { game_ini: "cfg-orange", game_user_settings: "cfg-purple", dynamic_config: "cfg-cyan" };

function TargetBadge({ c, names, groups }: { c: ScheduledChange; names: ReadonlyMap<string, string>; groups: readonly ServerGroup[] }) {
  if (c.global_group_name) return <span className="badge cfg-yellow">{c.global_group_name}</span>;
  if (c.server_group_id != null) return <span className="badge cfg-blue">{groups.find((g) => g.id === c.server_group_id)?.name ?? "Unknown Group"}</span>;
  const uuids = c.profile_uuids ?? [];
  if (uuids.length === 1) return <span className="badge cfg-teal">{names.get(uuids[0]) ?? "Unknown Server"}</span>;
  if (uuids.length > 1) return <span className="badge cfg-green">{uuids.length} servers</span>;
  return <span className="badge cfg-purple">All Servers</span>;
}

function NextRun({ c }: { c: ScheduledChange }) {
  if (c.is_currently_applied) {
    const lines = ["Currently applied to servers"];
    if (c.auto_revert && c.next_revert_at) lines.push(`Auto-revert scheduled: ${tableDate(c.next_revert_at)}`);
    if (c.schedule_type !== "one_time" && c.next_apply_at) lines.push(`Next apply: ${tableDate(c.next_apply_at)}`);
    return (
      <span title={lines.join("\n")}>
        <span className="badge cfg-green">Applied</span>
        {c.auto_revert && c.next_revert_at && <span className="small muted cfg-block">Revert: {tableDate(c.next_revert_at)}</span>}
      </span>
    );
  }
  const lines = [`Next apply: ${c.next_apply_at ? tableDate(c.next_apply_at) : "Never"}`, ...(c.auto_revert ? ["Auto-revert enabled"] : [])];
  return <span title={lines.join("\n")}>{c.next_apply_at ? tableDate(c.next_apply_at) : "—"}</span>;
}

export function ScheduledChangesTab({ servers, profiles, groups }: { servers: readonly InstalledServer[]; profiles: readonly InstalledServer[]; groups: readonly ServerGroup[] }) {
  const [changes, setChanges] = useState<ScheduledChange[]>([]);
  const [loading, setLoading] = useState(true);
  const [filters, setFilters] = useState<ChangeFilters>({ search: "", status: "all", type: "all" });
  const [editor, setEditor] = useState<{ editing: ScheduledChange | null } | null>(null);
  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);

  // The list as read, or null when the read failed.
  const load = useCallback(async (quiet = false): Promise<ScheduledChange[] | null> => {
    if (!quiet) setLoading(true);
    try {
      const list = await call("get_config_scheduled_changes", { active_only: false });
      setChanges(list);
      return list;
    } catch (e) {
      console.error("Failed to load scheduled changes:", e);
      if (!quiet) toast.error("Failed to load scheduled changes", { description: errorText(e) });
      return null;
    } finally {
      setLoading(false);
    }
  }, []);
  useEffect(() => void load(), [load]);

  const shown = useMemo(() => filterChanges(changes, filters), [changes, filters]);
  const paged = usePagedItems(shown, PAGE, JSON.stringify(filters));
  const now = Date.now() / 1000;

  const act = async (run: () => Promise<void>, failure: string) => {
    try {
      await run();
    } catch (e) {
      toast.error(failure, { description: errorText(e) });
    }
  };
  // A run that no server took fails with the back end's reason; the change read back also tells
  // whether it took (each server's failure is in the history).
  const runNow = (c: ScheduledChange, command: "apply_config_change_now" | "revert_config_change_now", applied: boolean, done: string, failure: string) =>
    act(async () => {
      await call(command, { change_id: c.id });
      const list = await load(true);
      const after = list?.find((x) => x.id === c.id);
      if (after && after.is_currently_applied !== applied) {
        toast.error(failure, { description: "No server took the change; the History tab has each server's error." });
        return;
      }
      toast.success(`${done} ${c.name}`);
    }, failure);
  const applyNow = (c: ScheduledChange) => runNow(c, "apply_config_change_now", true, "Applied", "Failed to apply change");
  const revertNow = (c: ScheduledChange) => runNow(c, "revert_config_change_now", false, "Reverted", "Failed to revert change");
  const toggle = (c: ScheduledChange) =>
    act(async () => {
      const updated = await call("toggle_config_scheduled_change", { id: c.id, is_active: !c.is_active });
      setChanges((list) => withChange(list, updated));
      toast.success(`${c.name} ${updated.is_active ? "enabled" : "disabled"}`);
    }, "Failed to toggle change");
  const remove = (c: ScheduledChange) =>
    act(async () => {
      await call("delete_config_scheduled_change", { id: c.id });
      setChanges((list) => list.filter((x) => x.id !== c.id));
      toast.success(`Deleted ${c.name}`);
    }, "Failed to delete change");

  return (
    <section className="rcon-card cfg-card" data-testid="scheduled-changes-tab">
      <div className="cfg-card-head">
        <div>
          <h2 className="card-title">
            Scheduled Config Changes{" "}
            <span className="badge cfg-amber" title={DISCLAIMER} tabIndex={0}>
              Disclaimer
            </span>
          </h2>
          <p className="muted small">Schedule automated configuration changes for your servers (INI changes apply on restart)</p>
        </div>
        <div className="cfg-row">
          <button type="button" className="button button-ghost" onClick={() => void load()} disabled={loading}>
            <RefreshCw size={14} className={loading ? "spin" : ""} aria-hidden /> Refresh
          </button>
          <button type="button" className="button" onClick={() => setEditor({ editing: null })}>
            <Plus size={14} aria-hidden /> New Schedule
          </button>
        </div>
      </div>
      <div className="cfg-filters">
        <input className="input" aria-label="Search changes" placeholder="Search by name, key, or value..." value={filters.search} onChange={(e) => setFilters({ ...filters, search: e.target.value })} />
        <select className="input" aria-label="Status filter" value={filters.status} onChange={(e) => setFilters({ ...filters, status: e.target.value as ChangeFilters["status"] })}>
          <option value="all">All Status</option>
          <option value="active">Active</option>
          <option value="inactive">Inactive</option>
        </select>
        <select className="input" aria-label="Config type filter" value={filters.type} onChange={(e) => setFilters({ ...filters, type: e.target.value })}>
          <option value="all">All Config Types</option>
          <ConfigTypeOptions />
        </select>
      </div>
      <ChangesTable headers={["Name", "Target", "Config Type", "Key", "Value", "Schedule", "Last Applied", "Next Run", "Status", "Actions"]} empty={paged.pageItems.length === 0 ? (loading ? "Loading..." : "No scheduled changes found") : null} total={shown.length} pageSize={PAGE} paged={paged}>
        {paged.pageItems.map((c) => {
          const key = keyCell(c);
          const value = valueCell(c);
          const refused = enableRefused(c, now);
          return (
            <tr key={c.id} data-testid="change-row">
              <td>
                {c.name}
                {c.auto_revert && <span className="small muted cfg-block">Auto-revert</span>}
              </td>
              <td>
                <TargetBadge c={c} names={names} groups={groups} />
              </td>
              <td>
                <span className={`badge ${FILE_TONE[c.config_type] ?? ""}`}>{fileName(c.config_type)}</span>
              </td>
              <td className="mono" title={key.tooltip}>
                {key.text}
              </td>
              <td className="mono" title={value.tooltip} data-testid="value-cell">
                {value.text}
              </td>
              <td>{scheduleLabel(c.schedule_type)}</td>
              <td title={`Last applied: ${c.last_applied_at ? tableDate(c.last_applied_at) : "Never"}`}>{c.last_applied_at ? tableDate(c.last_applied_at) : "—"}</td>
              <td data-testid="next-run">
                <NextRun c={c} />
              </td>
              <td>
                <span className={`badge ${c.is_active ? "cfg-green" : ""}`}>{c.is_active ? "Active" : "Inactive"}</span>
              </td>
              <td className="cfg-actions">
                {c.is_currently_applied ? (
                  <button type="button" className="icon-button" title="Revert Now" aria-label="Revert Now" onClick={() => void revertNow(c)}>
                    <RotateCcw size={14} aria-hidden />
                  </button>
                ) : (
                  <button type="button" className="icon-button" title="Apply Now" aria-label="Apply Now" onClick={() => void applyNow(c)}>
                    <Play size={14} aria-hidden />
                  </button>
                )}
                <span title={refused ? "Cannot enable - scheduled time is in the past" : c.is_active ? "Disable" : "Enable"}>
                  <button type="button" className="icon-button" aria-label={c.is_active ? "Disable" : "Enable"} disabled={refused} onClick={() => void toggle(c)}>
                    <Power size={14} aria-hidden />
                  </button>
                </span>
                <button type="button" className="icon-button" title="Edit" aria-label="Edit" onClick={() => setEditor({ editing: c })}>
                  <Pencil size={14} aria-hidden />
                </button>
                <button type="button" className="icon-button" title="Delete" aria-label="Delete" onClick={() => void remove(c)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </td>
            </tr>
          );
        })}
      </ChangesTable>
      <ConfigChangeDialog
        open={editor !== null}
        editing={editor?.editing ?? null}
        servers={servers}
        groups={groups}
        onClose={() => setEditor(null)}
        onSaved={(saved) => {
          setChanges((list) => withChange(list, saved));
          setEditor(null);
        }}
      />
    </section>
  );
}
