import { ArrowRight, Plus, Trash2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { BusyButton } from "../../controls/ConfirmDialog";
import { CronEditor, DEFAULT_CRON_LABELS, DEFAULT_CRON_MESSAGES, type CronEditorLabels, type CronEditorMessages, type CronExample } from "../../controls/cron/CronEditor";
import { DateTimePicker } from "../../controls/DateTimePicker";
import { Modal } from "../../controls/Modal";
import { SwitchField } from "../../controls/Switch";
import { Tabs, TabPanel } from "../../controls/Tabs";
import { TimePicker } from "../../controls/TimePicker";
import { useGlobalGroups } from "../../services/global-groups";
import { call, errorText } from "../../shell";
import type { InstalledServer, ServerGroup } from "../../services/installed-servers";
import {
  CONFIG_CRON_TEXTS,
  DEFAULT_FORM,
  SCHEDULE_KINDS,
  buildRequest,
  cleanPastedCron,
  configComplete,
  fileName,
  formOf,
  intervalOf,
  pairCount,
  revertComplete,
  scheduleComplete,
  scheduleLabel,
  withConfigType,
  withMultiple,
  withRepeated,
  withTarget,
  type ChangeForm,
  type ConfigType,
  type IntervalUnit,
  type ScheduleForm,
  type ScheduledChange,
  type TargetKind,
} from "./change-rules";
import { ConfigTypeOptions } from "./parts";
import { counted } from "../../controls/counted";

const CRON_LABELS: CronEditorLabels = {
  ...DEFAULT_CRON_LABELS,
  fields: [
    ["Min", "0-59"],
    ["Hour", "0-23"],
    ["Day", "1-31"],
    ["Month", "1-12"],
    ["Wday", "0-6"],
  ],
};
const CRON_MESSAGES: CronEditorMessages = { ...DEFAULT_CRON_MESSAGES, ...CONFIG_CRON_TEXTS, pasteInvalid: "Invalid cron format — " };
const CRON_EXAMPLES: readonly CronExample[] = [
  { expression: "*/5 * * * *", label: "Every 5 minutes" },
  { expression: "0 * * * *", label: "Every hour" },
  { expression: "0 */6 * * *", label: "Every 6 hours" },
  { expression: "0 0 * * *", label: "Daily at midnight" },
  { expression: "0 9 * * 1-5", label: "Weekdays at 9 AM" },
  { expression: "0 18 * * 5", label: "Friday 6 PM" },
  { expression: "0 6 * * 1", label: "Monday 6 AM" },
  { expression: "0 20 * * 0", label: "Sunday 8 PM" },
];
const UNIT_MS: Record<IntervalUnit, number> = { minutes: 60_000, hours: 3_600_000, days: 86_400_000 };

// "Mon, Jan 5 at 2:30 AM".
function shortRun(d: Date): string {
  const h = d.getHours();
  const day = d.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" });
  return `${day} at ${h % 12 || 12}:${String(d.getMinutes()).padStart(2, "0")} ${h < 12 ? "AM" : "PM"}`;
}
const longDate = (d: Date) => d.toLocaleString("en-US", { dateStyle: "medium", timeStyle: "medium" });

function dailyNext(time: string, now: Date): Date | null {
  const m = /^(\d{2}):(\d{2})$/.exec(time);
  if (!m) return null;
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), Number(m[1]), Number(m[2]));
  if (at <= now) at.setDate(at.getDate() + 1);
  return at;
}

function ScheduleSection({ label, value, onChange }: { label: string; value: ScheduleForm; onChange: (s: ScheduleForm) => void }) {
  const set = (patch: Partial<ScheduleForm>) => onChange({ ...value, ...patch });
  const now = new Date();
  const interval = intervalOf(value.interval);
  const daily = dailyNext(value.time, now);
  return (
    <div className="cfg-schedule" role="group" aria-label={label}>
      <div className="cfg-kinds" role="radiogroup" aria-label={`${label} type`}>
        {SCHEDULE_KINDS.map(([kind, text]) => (
          <button
            key={kind}
            type="button"
            role="radio"
            aria-checked={value.type === kind}
            className={`button ${value.type === kind ? "" : "button-ghost"}`}
            onClick={() => set({ type: kind })}
          >
            {text}
          </button>
        ))}
      </div>
      {value.type === "one_time" && (
        <div className="cfg-field">
          <DateTimePicker label={`${label} at`} value={value.datetime} onChange={(datetime) => set({ datetime })} />
          {value.datetime && <p className="muted small">{longDate(value.datetime)}</p>}
        </div>
      )}
      {value.type === "interval" && (
        <div className="cfg-field">
          <div className="cfg-row">
            <input className="input" type="number" min={1} placeholder="30" aria-label={`${label} interval`} value={value.interval} onChange={(e) => set({ interval: e.target.value })} />
            <select className="input" aria-label={`${label} unit`} value={value.unit} onChange={(e) => set({ unit: e.target.value as IntervalUnit })}>
              <option value="minutes">Minutes</option>
              <option value="hours">Hours</option>
              <option value="days">Days</option>
            </select>
          </div>
          <p className={`small ${interval === null ? "cfg-bad" : "muted"}`}>
            {interval === null ? "Enter a valid interval" : `Next: ${longDate(new Date(now.getTime() + interval * UNIT_MS[value.unit]))}`}
          </p>
        </div>
      )}
      {value.type === "daily" && (
        <div className="cfg-field">
          <TimePicker value={value.time} onChange={(time) => set({ time })} />
          <p className="muted small">{daily ? `Next: ${longDate(daily)}` : "Pick a time"}</p>
        </div>
      )}
      {value.type === "cron" && (
        <CronEditor
          value={value.cron}
          onChange={(cron) => set({ cron })}
          runCount={3}
          runListTitle="Next runs"
          labels={CRON_LABELS}
          messages={CRON_MESSAGES}
          examples={CRON_EXAMPLES}
          pasteRule={cleanPastedCron}
          runFormat={shortRun}
          examplesSettable
        />
      )}
    </div>
  );
}

function ServerChecks({ servers, chosen, onChange }: { servers: readonly InstalledServer[]; chosen: readonly string[]; onChange: (uuids: string[]) => void }) {
  const [search, setSearch] = useState("");
  const shown = servers.filter((s) => s.name.toLowerCase().includes(search.trim().toLowerCase()));
  const all = servers.length > 0 && servers.every((s) => chosen.includes(s.uuid));
  return (
    <div className="cfg-servers">
      <div className="cfg-row">
        <input className="input" placeholder="Search..." aria-label="Search servers" value={search} onChange={(e) => setSearch(e.target.value)} />
        <button type="button" className="button button-ghost" onClick={() => onChange(all ? [] : servers.map((s) => s.uuid))}>
          {all ? "Deselect All" : "Select All"}
        </button>
        <span className="badge" data-testid="chosen-count">
          {chosen.length}
        </span>
      </div>
      {shown.length === 0 ? (
        <p className="muted small">{servers.length === 0 ? "No servers available" : "No match"}</p>
      ) : (
        <div className="cfg-server-list">
          {shown.map((s) => (
            <label key={s.uuid} className="cfg-choice">
              <input type="checkbox" checked={chosen.includes(s.uuid)} onChange={(e) => onChange(e.target.checked ? [...chosen, s.uuid] : chosen.filter((u) => u !== s.uuid))} />
              {s.name}
            </label>
          ))}
        </div>
      )}
    </div>
  );
}

function Dot({ done }: { done: boolean }) {
  return <span className={`cfg-dot ${done ? "cfg-dot-done" : ""}`} role="img" aria-label={done ? "complete" : "incomplete"} />;
}

function ConfigPart({ f, set, servers, groups, globalNames }: { f: ChangeForm; set: (next: ChangeForm) => void; servers: readonly InstalledServer[]; groups: readonly ServerGroup[]; globalNames: readonly string[] }) {
  const patch = (p: Partial<ChangeForm>) => set({ ...f, ...p });
  const dynamic = f.configType === "dynamic_config";
  const targets: [TargetKind, string][] = [
    ["all", "All Servers"],
    ["specific", "Specific Servers"],
    ["group", "Server Group"],
    ...(globalNames.length > 0 ? [["global_group", "Global File Hosting Group"] as [TargetKind, string]] : []),
  ];
  const emptyFind = f.pairs.some((p) => p.match.trim() === "" && p.value.trim() !== "");
  return (
    <div className="cfg-part">
      <label className="cfg-field">
        <span className="field-label">Target</span>
        <select className="input" aria-label="Target" value={f.target} onChange={(e) => set(withTarget(f, e.target.value as TargetKind))}>
          {targets.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      {f.target === "specific" && <ServerChecks servers={servers} chosen={f.servers} onChange={(uuids) => patch({ servers: uuids })} />}
      {f.target === "group" && (
        <select className="input" aria-label="Server group" value={f.groupId ?? ""} onChange={(e) => patch({ groupId: e.target.value === "" ? null : Number(e.target.value) })}>
          <option value="">Select a group</option>
          {groups.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name} ({counted(g.members.length, "server")})
            </option>
          ))}
        </select>
      )}
      {f.target === "global_group" && (
        <>
          <select className="input" aria-label="Global group" value={f.globalGroup} onChange={(e) => patch({ globalGroup: e.target.value })}>
            <option value="">Select a global group</option>
            {globalNames.map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
          <p className="muted small">Only DynamicConfig.txt is supported for global groups.</p>
        </>
      )}
      <div className="cfg-field">
        <span className="field-label">Configuration</span>
        <select className="input" aria-label="Config type" value={f.configType} disabled={f.target === "global_group"} onChange={(e) => set(withConfigType(f, e.target.value as ConfigType))}>
          <ConfigTypeOptions />
        </select>
      </div>
      <SwitchField label="Multiple Keys" description="Different key/value pairs" checked={f.multiple} onCheckedChange={(on) => set(withMultiple(f, on))} />
      {!dynamic && !f.multiple && <SwitchField label="Repeated Key" description="Same key, multiple values" checked={f.repeated} onCheckedChange={(on) => set(withRepeated(f, on))} />}
      {!f.multiple && (
        <>
          {!dynamic && (
            <label className="cfg-field">
              <span className="field-label">Section</span>
              <input className="input mono" placeholder="/Script/ShooterGame.ShooterGameMode" value={f.section} onChange={(e) => patch({ section: e.target.value })} />
            </label>
          )}
          <label className="cfg-field">
            <span className="field-label">Key</span>
            <input className="input mono" placeholder="e.g., TamingSpeedMultiplier" value={f.key} onChange={(e) => patch({ key: e.target.value })} />
          </label>
          {f.repeated ? (
            <div className="cfg-field" role="group" aria-label="Find & Replace Pairs">
              <div className="cfg-row cfg-between">
                <span className="field-label">Find &amp; Replace Pairs</span>
                <button type="button" className="button button-ghost" onClick={() => patch({ pairs: [...f.pairs, { match: "", value: "" }] })}>
                  <Plus size={14} aria-hidden /> Add
                </button>
              </div>
              {f.pairs.map((p, i) => (
                <div key={i} className="cfg-row" data-testid="pair-row">
                  <input
                    className="input mono"
                    placeholder="Current value (find)"
                    aria-label={`Find ${i + 1}`}
                    title={`The existing value after ${f.key.trim() || "Key"}= to match`}
                    value={p.match}
                    onChange={(e) => patch({ pairs: f.pairs.map((q, j) => (j === i ? { ...q, match: e.target.value } : q)) })}
                  />
                  <ArrowRight size={14} aria-hidden />
                  <input
                    className="input mono"
                    placeholder="New value (replace)"
                    aria-label={`Replace ${i + 1}`}
                    title="The replacement value"
                    value={p.value}
                    onChange={(e) => patch({ pairs: f.pairs.map((q, j) => (j === i ? { ...q, value: e.target.value } : q)) })}
                  />
                  <button type="button" className="icon-button" aria-label={`Remove pair ${i + 1}`} disabled={f.pairs.length === 1} onClick={() => patch({ pairs: f.pairs.filter((_, j) => j !== i) })}>
                    <Trash2 size={14} aria-hidden />
                  </button>
                </div>
              ))}
              <p className="muted small">Only lines matching &quot;find&quot; are changed. Other {f.key.trim() || "Key"} lines stay untouched.</p>
              {emptyFind && <p className="small cfg-note">Empty &quot;find&quot; = new line added.</p>}
            </div>
          ) : (
            <label className="cfg-field">
              <span className="field-label">Value</span>
              <input className="input mono" placeholder="e.g., 2.0" value={f.value} onChange={(e) => patch({ value: e.target.value })} />
            </label>
          )}
        </>
      )}
      {f.multiple && (
        <div className="cfg-field" role="group" aria-label="Entries">
          <div className="cfg-row cfg-between">
            <span className="badge">{counted(f.entries.length, "entry", "entries")}</span>
            <button type="button" className="button button-ghost" onClick={() => patch({ entries: [...f.entries, { section: "", key: "", value: "" }] })}>
              <Plus size={14} aria-hidden /> Add Entry
            </button>
          </div>
          {f.entries.map((e, i) => {
            const edit = (p: Partial<ChangeForm["entries"][number]>) => patch({ entries: f.entries.map((x, j) => (j === i ? { ...x, ...p } : x)) });
            return (
              <div key={i} className="cfg-row" data-testid="entry-row">
                {!dynamic && <input className="input mono" placeholder="Section" aria-label={`Section ${i + 1}`} value={e.section} onChange={(ev) => edit({ section: ev.target.value })} />}
                <input className="input mono" placeholder="Key" aria-label={`Key ${i + 1}`} value={e.key} onChange={(ev) => edit({ key: ev.target.value })} />
                <input className="input mono" placeholder="Value" aria-label={`Value ${i + 1}`} value={e.value} onChange={(ev) => edit({ value: ev.target.value })} />
                <button type="button" className="icon-button" aria-label={`Remove entry ${i + 1}`} disabled={f.entries.length === 1} onClick={() => patch({ entries: f.entries.filter((_, j) => j !== i) })}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </div>
            );
          })}
        </div>
      )}
      {dynamic && (
        <SwitchField label="Apply immediately via RCON" description="Send ForceUpdateDynamicConfig without server restart" checked={f.applyImmediately} onCheckedChange={(on) => patch({ applyImmediately: on })} />
      )}
    </div>
  );
}

// Creates or edits one scheduled change; hands the stored change to the page, which closes it.
export function ConfigChangeDialog({
  open,
  editing,
  servers,
  groups,
  onSaved,
  onClose,
}: {
  open: boolean;
  editing: ScheduledChange | null;
  servers: readonly InstalledServer[];
  groups: readonly ServerGroup[];
  onSaved: (change: ScheduledChange) => void;
  onClose: () => void;
}) {
  const [f, setF] = useState<ChangeForm>(DEFAULT_FORM);
  const [tab, setTab] = useState("config");
  const [busy, setBusy] = useState(false);
  const { groups: globalGroups } = useGlobalGroups();
  const globalNames = useMemo(() => globalGroups.map((g) => g.name), [globalGroups]);
  useEffect(() => {
    if (!open) return;
    setF(editing ? formOf(editing) : DEFAULT_FORM);
    setTab("config");
  }, [open, editing]);

  const parts = { config: configComplete(f), schedule: scheduleComplete(f.schedule), revert: revertComplete(f) };
  const complete = parts.config && parts.schedule && parts.revert;
  const save = async () => {
    setBusy(true);
    try {
      const request = buildRequest(f);
      const saved = await (editing ? call("update_config_scheduled_change", { request: { ...request, id: editing.id } }) : call("create_config_scheduled_change", { request }));
      toast.success(`${editing ? "Updated" : "Created"} "${f.name}"`);
      onSaved(saved);
    } catch (e) {
      toast.error(`Failed to save: ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const group = groups.find((g) => g.id === f.groupId);
  const targetBadge =
    f.target === "all" ? "All Servers" : f.target === "specific" ? `${f.servers.length} server(s)` : f.target === "group" ? (group?.name ?? "No group") : f.globalGroup || "No group";
  const valueBadge = f.multiple ? `${f.entries.length} entries` : f.repeated ? `${pairCount(f.pairs)} pair${pairCount(f.pairs) === 1 ? "" : "s"}` : f.key.trim();
  const tabs = [
    { value: "config", label: <>Config <Dot done={parts.config} /></> },
    { value: "schedule", label: <>Schedule <Dot done={parts.schedule} /></> },
    { value: "revert", label: <>Auto-Revert {f.autoRevert && <Dot done={parts.revert} />}</> },
  ];
  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && !busy && onClose()}
      title={editing ? "Edit Scheduled Change" : "New Scheduled Change"}
      className="cfg-dialog"
      footer={
        <div className="cfg-footer">
          <div className="cfg-summary" data-testid="change-summary">
            {f.name.trim() && <span className="badge">{f.name.trim()}</span>}
            <span className="badge">{targetBadge}</span>
            <span className="badge">{fileName(f.configType)}</span>
            {valueBadge && <span className="badge">{valueBadge}</span>}
            {parts.schedule && <span className="badge">{scheduleLabel(f.schedule.type)}</span>}
            {f.autoRevert && <span className="badge cfg-amber">Revert</span>}
          </div>
          <div className="cfg-row">
            <button type="button" className="button button-ghost" disabled={busy} onClick={onClose}>
              Cancel
            </button>
            <BusyButton busy={busy} disabled={!complete} label={editing ? "Update" : "Create"} busyLabel="Saving..." onClick={() => void save()} />
          </div>
        </div>
      }
    >
      <input className="input cfg-name" aria-label="Name" placeholder="Give this schedule a name — e.g., Weekend 2x Rates" value={f.name} onChange={(e) => setF({ ...f, name: e.target.value })} />
      <Tabs label="Change parts" idPrefix="cfg-change" items={tabs} value={tab} onChange={setTab} />
      <TabPanel idPrefix="cfg-change" value={tab}>
        {tab === "config" && <ConfigPart f={f} set={setF} servers={servers} groups={groups} globalNames={globalNames} />}
        {tab === "schedule" && (
          <div className="cfg-part">
            <p>When should this config change be applied?</p>
            <ScheduleSection label="Apply" value={f.schedule} onChange={(schedule) => setF({ ...f, schedule })} />
          </div>
        )}
        {tab === "revert" && (
          <div className="cfg-part">
            <SwitchField label="Enable Auto-Revert" description="Restore original values on a schedule" checked={f.autoRevert} onCheckedChange={(autoRevert) => setF({ ...f, autoRevert })} />
            {f.autoRevert && (
              <>
                <p>When should the original values be restored?</p>
                <ScheduleSection label="Revert" value={f.revert} onChange={(revert) => setF({ ...f, revert })} />
              </>
            )}
          </div>
        )}
      </TabPanel>
    </Modal>
  );
}
