import { useEffect, useState } from "react";
import { toast } from "sonner";
import { CronEditor, DEFAULT_CRON_EXAMPLES, DEFAULT_CRON_LABELS, type CronEditorLabels, type CronExample } from "../../controls/cron/CronEditor";
import { validateCron } from "../../controls/cron/cron";
import { DateTimePicker } from "../../controls/DateTimePicker";
import { Modal } from "../../controls/Modal";
import { Slider } from "../../controls/Slider";
import { TimePicker } from "../../controls/TimePicker";
import { tryInvoke } from "../../services/try-invoke";
import { call } from "../../shell";
import { DEFAULT_FIELDS, SCHEDULE_TYPES, fieldsOf, graceSeconds, scheduleValueOf, shutdownLine, type ScheduleFields, type ScheduledCommand, type ScheduleType } from "./schedule-rules";

// This editor's examples: the shared ones with 2:30 AM in place of 3 AM, and the first of the month.
const EXAMPLES: readonly CronExample[] = [
  ...DEFAULT_CRON_EXAMPLES.map((e) => (e.expression === "0 3 * * *" ? { expression: "30 2 * * *", label: "Daily at 2:30 AM" } : e)),
  { expression: "0 0 1 * *", label: "1st of month" },
];

// This editor's reference names each field with a colon.
const CRON_LABELS: CronEditorLabels = {
  ...DEFAULT_CRON_LABELS,
  ranges: ["minute: 0-59", "hour: 0-23", "day: 1-31", "month: 1-12", "weekday: 0-6 (Sun-Sat)"],
};

const two = (n: number) => String(n).padStart(2, "0");
const localText = (d: Date) => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
function localDate(text: string | null): Date | null {
  const m = text ? /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(text) : null;
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5])) : null;
}
const longDate = (d: Date) => d.toLocaleString("en-US", { dateStyle: "medium", timeStyle: "medium" });

function dailyNext(time: string, now: Date): Date | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(time);
  if (!m) return null;
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), Number(m[1]), Number(m[2]));
  if (at <= now) at.setDate(at.getDate() + 1);
  return at;
}
const UNIT_MS = { minutes: 60_000, hours: 3_600_000, days: 86_400_000 } as const;

export interface ScheduleChoice {
  type: ScheduleType;
  value: Record<string, unknown>;
  saveWorld: boolean;
}

// Picks how and when a command runs; the caller saves the choice and closes the dialog.
export function CommandScheduleDialog({
  open,
  command,
  editing,
  onSave,
  onClose,
}: {
  open: boolean;
  command: string;
  editing?: ScheduledCommand | null;
  onSave: (choice: ScheduleChoice) => void | Promise<void>;
  onClose: () => void;
}) {
  const [f, setF] = useState<ScheduleFields>(DEFAULT_FIELDS);
  const [timer, setTimer] = useState(10);
  const set = (patch: Partial<ScheduleFields>) => setF((old) => ({ ...old, ...patch }));
  useEffect(() => {
    if (!open) {
      setF(DEFAULT_FIELDS);
      return;
    }
    setF(editing ? fieldsOf(editing) : DEFAULT_FIELDS);
    void tryInvoke("load shutdown settings", () => call("get_app_server_shutdown_settings", {}), null).then((s) => {
      if (s) setTimer(s.timer_minutes > 0 ? s.timer_minutes : 10);
    });
  }, [open, editing]);

  const cronBad = f.type === "cron" && !validateCron(f.cron).valid;
  const save = () => {
    if (!command.trim()) {
      toast.error("No command to schedule");
      return;
    }
    if (cronBad) {
      toast.error("Invalid cron expression");
      return;
    }
    void onSave({ type: f.type, value: scheduleValueOf(f), saveWorld: f.saveWorld });
  };
  const now = new Date();
  const interval = Number.parseInt(f.interval, 10);
  const picked = localDate(f.datetime);
  const daily = dailyNext(f.time, now);
  return (
    <Modal
      open={open}
      onOpenChange={(o) => !o && onClose()}
      title={editing ? "Edit Scheduled Command" : "Schedule Command"}
      className="rcon-schedule-dialog"
      description={
        <>
          Configure how and when to run: {command.trim() ? <code className="rcon-code">{command}</code> : "No command set"}
        </>
      }
      footer={
        <>
          <button type="button" className="button button-ghost" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="button" disabled={!command.trim() || cronBad} onClick={save}>
            {editing ? "Update Schedule" : "Save Schedule"}
          </button>
        </>
      }
    >
      <div className="rcon-form">
        <label className="rcon-field">
          <span className="field-label">Schedule Type</span>
          <select className="input" value={SCHEDULE_TYPES.some(([v]) => v === f.type) ? f.type : ""} onChange={(e) => set({ type: e.target.value as ScheduleType })}>
            <option value="" disabled hidden>
              Select schedule type
            </option>
            {SCHEDULE_TYPES.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        </label>
        {f.type === "one_time" && (
          <div className="rcon-field">
            <DateTimePicker label="Run at" value={picked} onChange={(d) => set({ datetime: d ? localText(d) : null })} />
            {picked && <p className="muted small">Scheduled for: {longDate(picked)}</p>}
          </div>
        )}
        {f.type === "interval" && (
          <div className="rcon-field">
            <div className="rcon-form-row">
              <input className="input" type="number" aria-label="Interval" placeholder="Interval" value={f.interval} onChange={(e) => set({ interval: e.target.value })} />
              <select className="input" aria-label="Interval unit" value={f.unit} onChange={(e) => set({ unit: e.target.value as ScheduleFields["unit"] })}>
                <option value="minutes">Minutes</option>
                <option value="hours">Hours</option>
                <option value="days">Days</option>
              </select>
            </div>
            <p className="muted small">
              Next Run Estimate:{" "}
              {Number.isFinite(interval) && interval > 0 ? `${longDate(new Date(now.getTime() + interval * UNIT_MS[f.unit]))} (starting from now)` : "Invalid interval"}
            </p>
          </div>
        )}
        {f.type === "daily" && (
          <div className="rcon-field">
            <TimePicker value={f.time} onChange={(time) => set({ time })} />
            <p className="muted small">Next Run: {daily ? longDate(daily) : "Invalid time"}</p>
          </div>
        )}
        {f.type === "cron" && <CronEditor value={f.cron} onChange={(cron) => set({ cron })} runCount={5} runListTitle="Next 5 scheduled runs:" labels={CRON_LABELS} examples={EXAMPLES} />}
        {f.type === "startup" && (
          <div className="rcon-field">
            <div className="rcon-form-row">
              <input className="input" type="number" min={0} aria-label="Grace period" placeholder="Grace period" value={f.grace} onChange={(e) => set({ grace: e.target.value })} />
              <select className="input" aria-label="Grace period unit" value={f.graceUnit} onChange={(e) => set({ graceUnit: e.target.value as ScheduleFields["graceUnit"] })}>
                <option value="seconds">Seconds</option>
                <option value="minutes">Minutes</option>
              </select>
            </div>
            <div className="rcon-note-box" data-testid="startup-box">
              <strong>Startup Command:</strong>
              <p>
                This command will execute {f.graceUnit === "minutes" ? graceSeconds(f) / 60 : graceSeconds(f)} {f.graceUnit} after the server comes online.
              </p>
              <p className="muted small">The grace period allows the server to fully initialize before executing the command.</p>
            </div>
          </div>
        )}
        {f.type === "shutdown" && (
          <div className="rcon-field">
            <span className="field-label">Execute at countdown progress: {f.threshold}%</span>
            <Slider label="Countdown progress" value={f.threshold} min={0} max={100} step={1} onChange={(threshold) => set({ threshold })} minLabel="Start (0%)" maxLabel="End (100%)" />
            <label className="rcon-choice">
              <input type="checkbox" checked={f.early} onChange={(e) => set({ early: e.target.checked })} />
              Execute before early shutdown (when no players are online)
            </label>
            <div className="rcon-note-box" data-testid="shutdown-box">
              <strong>Shutdown Command:</strong>
              <p>This command will execute when {f.threshold}% of the shutdown countdown has elapsed.</p>
              <p>With your current {timer}-minute shutdown timer:</p>
              <p>{shutdownLine(timer, f.threshold)}</p>
              {f.early && (
                <p className="muted small">
                  If shutdown triggers early (no players), this command will execute before the server shuts down, even if the percentage threshold hasn&apos;t been reached.
                </p>
              )}
            </div>
          </div>
        )}
        <label className="rcon-choice">
          <input type="checkbox" checked={f.saveWorld} onChange={(e) => set({ saveWorld: e.target.checked })} />
          <span>
            Save world before executing command
            <span className="muted small rcon-format-hint">If SaveWorld fails on a target server, this scheduled command will be skipped for that server.</span>
          </span>
        </label>
      </div>
    </Modal>
  );
}
