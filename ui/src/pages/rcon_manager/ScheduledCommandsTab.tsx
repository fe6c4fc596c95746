import { CalendarRange, Pause, Pencil, Play, Trash2 } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { toast } from "sonner";
import { usePagedItems } from "../../controls/pager";
import { call, errorText, type ArgsOf } from "../../shell";
import { CommandScheduleDialog, type ScheduleChoice } from "./CommandScheduleDialog";
import type { InstalledServer, ServerGroup } from "../../services/installed-servers";
import type { RconManagerResponse } from "../../shell/contract";
import { dayRangeSeconds } from "./console-rules";
import { DateRangePicker, historyRangeLabel, type DayRange } from "../../controls/DateRangePicker";
import { filterScheduled, nextRunText, scheduleDescription, targetKind, targetTypeOf, type ScheduledCommand, type ScheduledFilters } from "./schedule-rules";
import { usePolledList } from "./use-polled-list";
import "../../controls/rcon-lists.css";
import { ListFilter, ListHead, PagedTable } from "./parts";
import { counted } from "../../controls/counted";

const PAGE = 10;
const NO_RANGE: DayRange = { first: null, last: null };
const spanOf = (r: DayRange) => (r.first ? dayRangeSeconds(r.first, r.last ?? r.first) : null);

interface Target {
  text: string;
  tone: string;
  title?: string;
}

export function ScheduledCommandsTab({ profiles, groups }: { profiles: readonly InstalledServer[]; groups: readonly ServerGroup[] }) {
  const [list, setList, load] = usePolledList("load scheduled commands", () =>
    call("get_rcon_scheduled_commands", { profileUuid: null, activeOnly: false }),
  );
  const [search, setSearch] = useState("");
  const [status, setStatus] = useState<ScheduledFilters["status"]>("all");
  const [type, setType] = useState("all");
  const [target, setTarget] = useState<ScheduledFilters["target"]>("all");
  const [lastRun, setLastRun] = useState<ScheduledFilters["lastRun"]>("all");
  const [lastRange, setLastRange] = useState<DayRange>(NO_RANGE);
  const [nextRange, setNextRange] = useState<DayRange>(NO_RANGE);
  const [editing, setEditing] = useState<ScheduledCommand | null>(null);
  const names = useMemo(() => new Map(profiles.map((p) => [p.uuid, p.name])), [profiles]);


  const targetOf = useCallback(
    (c: ScheduledCommand): Target => {
      const serverName = (u: string) => names.get(u) ?? "Unknown Server";
      switch (targetKind(c)) {
        case "group": {
          const g = groups.find((x) => x.id === c.server_group_id);
          const members = g?.members ?? [];
          return { text: g?.name ?? "Unknown Group", tone: "badge-blue", title: ["Group Members:", ...(members.length ? members.map(serverName) : ["No members"])].join("\n") };
        }
        case "multiple":
          return { text: counted(c.profile_uuids!.length, "server"), tone: "badge-green", title: ["Individual Servers:", ...c.profile_uuids!.map(serverName)].join("\n") };
        case "single":
          return { text: serverName(c.profile_uuids![0]), tone: "badge-teal" };
        default:
          return { text: "Broadcast", tone: "badge-purple" };
      }
    },
    [names, groups],
  );
  const filters: ScheduledFilters = { search, status, type, target, lastRun, lastRange: spanOf(lastRange), nextRange: spanOf(nextRange) };
  const resetKey = JSON.stringify(filters);
  const shown = useMemo(() => filterScheduled(list, JSON.parse(resetKey) as ScheduledFilters, (c) => targetOf(c).text), [list, resetKey, targetOf]);
  const types = useMemo(() => [...new Set(list.map((c) => c.schedule_type))].sort(), [list]);
  const paged = usePagedItems(shown, PAGE, resetKey);

  const act = async (run: () => Promise<RconManagerResponse<unknown>>, removed?: number) => {
    const reply = await run().catch(() => null);
    if (reply?.success !== true) return;
    if (removed !== undefined) setList((old) => old.filter((c) => c.id !== removed));
    void load();
  };
  const update = async (c: ScheduledCommand, choice: ScheduleChoice) => {
    const request = {
      id: c.id,
      command: c.command,
      target_type: targetTypeOf(c),
      profile_uuids: c.profile_uuids,
      server_group_id: c.server_group_id ?? null,
      schedule_type: choice.type,
      schedule_value: choice.value,
      save_world_before_execute: choice.saveWorld,
      command_pool_id: c.command_pool_id ?? null,
    } satisfies ArgsOf<"update_rcon_scheduled_command">["request"];
    // A refusal keeps the editor open with the operator's choice and names the back end's reason.
    let reason: string | undefined;
    const reply = await call("update_rcon_scheduled_command", { request }).catch((e: unknown) => {
      reason = errorText(e);
      return null;
    });
    if (reply?.success === true) {
      toast.success("Scheduled command updated successfully");
      setEditing(null);
      void load();
    } else toast.error("Failed to update scheduled command", { description: reason ?? reply?.message });
  };

  return (
    <div className="rcon-card" data-testid="scheduler-tab">
      <ListHead title="Scheduled Commands" searchLabel="Search scheduled commands" placeholder="Search by command, schedule type, target..." search={search} onSearch={setSearch}>
        <ListFilter
          label="Status filter"
          value={status}
          options={[
            ["all", "All Status"],
            ["active", "Active Only"],
            ["inactive", "Inactive Only"],
          ]}
          onChange={setStatus}
        />
        <ListFilter label="Schedule type filter" value={type} options={[["all", "All Types"], ...types.map((t) => [t, t] as const)]} onChange={setType} />
        <select className="input rcon-select" aria-label="Target filter" value={target} onChange={(e) => setTarget(e.target.value as ScheduledFilters["target"])}>
          <option value="all">All Targets</option>
          <option value="broadcast">Broadcast</option>
          <option value="servers">Servers</option>
          <option value="groups">Groups</option>
        </select>
        <select
          className="input rcon-select"
          aria-label="Last run filter"
          value={lastRun}
          onChange={(e) => {
            setLastRun(e.target.value as ScheduledFilters["lastRun"]);
            if (e.target.value !== "range") setLastRange(NO_RANGE);
          }}
        >
          <option value="all">All Last Run</option>
          <option value="never">Never Run</option>
          <option value="range">Date Range</option>
        </select>
        {lastRun === "range" && (
          <span className={lastRange.first ? "rcon-range-set" : undefined}>
            <DateRangePicker value={lastRange} onChange={setLastRange} label={lastRange.first ? historyRangeLabel(lastRange) : "Pick dates"} icon={<CalendarRange size={14} aria-hidden />} />
          </span>
        )}
        <span className={nextRange.first ? "rcon-range-set" : undefined}>
          <DateRangePicker value={nextRange} onChange={setNextRange} label={nextRange.first ? historyRangeLabel(nextRange) : "Next Run"} icon={<CalendarRange size={14} aria-hidden />} />
        </span>
      </ListHead>
      <PagedTable testId="scheduled-table" headers={["Status", "Command", "Target", "Schedule", "Last Run", "Next Run", "Actions"]} empty={paged.pageItems.length === 0 ? (list.length === 0 ? "No scheduled commands yet. Create one from the Console tab." : "No scheduled commands match your search.") : null} total={shown.length} pageSize={PAGE} paged={paged}>
        {paged.pageItems.map((c) => {
          const t = targetOf(c);
          const details = ["Schedule Details:", scheduleDescription(c.schedule_type, c.schedule_value), ...(c.save_world_before_execute ? ["Save world before execute: Enabled"] : [])];
          return (
            <tr key={c.id} data-testid="scheduled-row">
              <td>
                <span className={`badge ${c.is_active ? "badge-green" : "badge-neutral"}`}>{c.is_active ? "Active" : "Inactive"}</span>
              </td>
              <td>
                {c.command_pool_id != null ? (
                  <>
                    <span className="badge badge-purple">Pool</span> {c.command || "Command Pool"}
                  </>
                ) : (
                  <code className="rcon-code">{c.command}</code>
                )}
              </td>
              <td>
                <span className={`badge ${t.tone}`} title={t.title}>
                  {t.text}
                </span>
              </td>
              <td>
                <span className="badge badge-neutral" title={details.join("\n")}>
                  {c.schedule_type}
                </span>
                <span className="sr-only"> {scheduleDescription(c.schedule_type, c.schedule_value)}</span>
              </td>
              <td>{c.last_run_at ? new Date(c.last_run_at * 1000).toLocaleString() : "Never"}</td>
              <td>{nextRunText(c)}</td>
              <td className="rcon-actions">
                <button type="button" className="icon-button" title="Edit" aria-label={`Edit ${c.command || "pool command"}`} onClick={() => setEditing(c)}>
                  <Pencil size={14} aria-hidden />
                </button>
                <button
                  type="button"
                  className="icon-button"
                  title={c.is_active ? "Pause" : "Resume"}
                  aria-label={`${c.is_active ? "Pause" : "Resume"} ${c.command || "pool command"}`}
                  onClick={() => void act(() => call("toggle_rcon_scheduled_command", { id: c.id, isActive: !c.is_active }))}
                >
                  {c.is_active ? <Pause size={14} aria-hidden /> : <Play size={14} aria-hidden />}
                </button>
                <button
                  type="button"
                  className="icon-button"
                  title="Delete"
                  aria-label={`Delete ${c.command || "pool command"}`}
                  onClick={() => void act(() => call("delete_rcon_scheduled_command", { id: c.id }), c.id)}
                >
                  <Trash2 size={14} aria-hidden />
                </button>
              </td>
            </tr>
          );
        })}
      </PagedTable>
      <CommandScheduleDialog open={editing !== null} command={editing?.command ?? ""} editing={editing} onClose={() => setEditing(null)} onSave={(choice) => (editing ? update(editing, choice) : undefined)} />
    </div>
  );
}
