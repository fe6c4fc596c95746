import { useEffect, useId, useState } from "react";
import { toast } from "sonner";
import { CronEditor, DEFAULT_CRON_EXAMPLES } from "../../../controls/cron/CronEditor";
import { OptionSelect } from "../../../controls/OptionSelect";
import { SwitchField } from "../../../controls/Switch";
import { TimePicker } from "../../../controls/TimePicker";
import { call } from "../../../shell";
import {
  DAYS,
  DEFAULT_TIME,
  INITIAL_EDITOR,
  intervalInput,
  intervalValue,
  longDateTime,
  nextRunOf,
  parseValue,
  readBack,
  REASON_HINT_TEXT,
  todayAt,
  type EditorState,
  type ScheduleConfig,
  type ScheduleFlag,
  type ScheduleType,
} from "./schedule-model";
import { useAutomatedRestarts, useAutomatedShutdowns, type ScheduleService } from "./ScheduleProviders";
import { tableEntries } from "../../../services/value-sets";
import "./schedules.css";

const TYPES = tableEntries<ScheduleType, string>({
  weekly: "Weekly",
  daily: "Daily",
  interval: "Interval",
  cron: "Cron Expression",
});
const UNITS = [
  ["minutes", "Minutes"],
  ["hours", "Hours"],
  ["days", "Days"],
] as const;
// The shared list without its two every-minute rows, and two more of a week and a month.
const EXAMPLES = [
  ...DEFAULT_CRON_EXAMPLES.slice(2),
  { expression: "0 6 * * 1", label: "Every Monday at 6 AM" },
  { expression: "0 0 1 * *", label: "1st of month at midnight" },
];
const SCHEDULER_POLL_MS = 30_000;
const pad = (n: number) => String(n).padStart(2, "0");
const hhmm = (ms: number) => {
  const d = new Date(ms);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

// Whether the kind's scheduler loop runs, asked on display and every 30 s.
function useSchedulerRunning(command: "is_restart_scheduler_running" | "is_shutdown_scheduler_running"): boolean | null {
  const [running, setRunning] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    const ask = () =>
      call(command).then(
        (r) => live && setRunning(r === true),
        (e: unknown) => console.error(`[CONFIG] ${command} failed:`, e),
      );
    void ask();
    const timer = window.setInterval(() => void ask(), SCHEDULER_POLL_MS);
    return () => {
      live = false;
      window.clearInterval(timer);
    };
  }, [command]);
  return running;
}

function FlagSwitch({ s, flag }: { s: ScheduleService; flag: ScheduleFlag }) {
  const on = Boolean(s.config[flag.field]);
  const change = async (next: boolean) => {
    if (next && flag.conflictSource) {
      try {
        const conflict = await call("check_update_before_start_conflict", { profileUuid: s.profileUuid, source: flag.conflictSource });
        if (typeof conflict === "string" && conflict !== "") {
          toast.error(conflict);
          return;
        }
      } catch (e) {
        console.error("[CONFIG] update-before-start conflict check failed:", e);
      }
    }
    s.update({ [flag.field]: next });
  };
  return <SwitchField label={flag.label} description={flag.description} checked={on} disabled={s.isSaving} onCheckedChange={(v) => void change(v)} />;
}

// The editor of one kind of schedule; the restart and shutdown sections are this, given their kind.
function ScheduleSection({ s }: { s: ScheduleService }) {
  const { kind, config } = s;
  const t = kind.texts;
  const id = useId();
  const running = useSchedulerRunning(kind.commands.running);
  const [opened] = useState(() => Date.now());
  const [ed, setEd] = useState<EditorState>(INITIAL_EDITOR);
  useEffect(() => setEd((e) => readBack(e, config.schedule_value)), [config.schedule_value]);

  const header = (
    <div className="schedule-head">
      <div>
        <h4 className="schedule-title">{t.title}</h4>
        <p className="muted small">{t.description}</p>
      </div>
      {running !== null && (
        <span className={`schedule-indicator ${running ? "running" : "stopped"}`} data-testid={`${kind.noun}-scheduler`}>
          Scheduler {running ? "Running" : "Stopped"}
        </span>
      )}
    </div>
  );
  if (!s.profileUuid)
    return (
      <section className="schedule-section">
        {header}
        <p className="muted">No profile selected or profile not found</p>
      </section>
    );
  if (s.isLoading)
    return (
      <section className="schedule-section">
        {header}
        <p className="muted">Loading configuration...</p>
      </section>
    );

  const type = config.schedule_type;
  const disabled = s.isSaving;
  // The section's own fields change first, so that reading the value back leaves them be.
  const write = (value: string, patch: Partial<EditorState> = {}, configPatch: Partial<ScheduleConfig> = {}) => {
    setEd((e) => ({ ...e, ...patch, lastWritten: value }));
    s.update({ ...configPatch, schedule_value: value });
  };
  const writeInterval = (interval: number, unit: string) => {
    const anchor = ed.anchor ?? Date.now();
    write(intervalValue({ interval, unit }, anchor), { interval, unit, anchor });
  };
  const now = new Date();
  const next = nextRunOf(kind, config, now);
  const nextLine = (invalid: string, extra?: string) => (
    <div className="notice notice-blue" data-testid={`${kind.noun}-next`}>
      <span className="note-title">{t.nextLabel}</span> {next ? longDateTime(next) : invalid}
      {next && extra}
    </div>
  );
  const value = parseValue(config.schedule_value);
  const anchorMs = value && typeof value.start_time === "number" ? value.start_time * 1000 : null;

  return (
    <section className="schedule-section">
      {header}
      <div className="notice notice-amber small">
        If you are also using <strong>{t.otherSection}</strong>, make sure the schedules do not overlap or occur too close together to avoid unexpected behavior.
      </div>
      <SwitchField label={t.enableLabel} description={t.enableDescription} checked={config.enabled} disabled={disabled} onCheckedChange={(enabled) => s.update({ enabled })} />
      {config.enabled && (
        <div className="schedule-body">
          <span className="switch-label" id={`${id}-types`}>
            Schedule Type
          </span>
          <div role="radiogroup" aria-labelledby={`${id}-types`} className="schedule-types">
            {TYPES.map(([ty, label]) => (
              <button
                key={ty}
                type="button"
                role="radio"
                aria-checked={type === ty}
                className={`schedule-type${type === ty ? " chosen" : ""}`}
                disabled={disabled}
                onClick={() => s.updateScheduleType(ty)}
              >
                <span className="schedule-type-name">{label}</span>
                <span className="small muted">{t.typeHints[ty]}</span>
              </button>
            ))}
          </div>

          {type === "weekly" && (
            <>
              <div className="setup-field">
                <span className="switch-label">{t.timeLabel}</span>
                <TimePicker value={config[kind.timeField] ?? DEFAULT_TIME} disabled={disabled} onChange={(v) => s.update({ [kind.timeField]: v })} />
                <p className="small muted">{t.timeHint}</p>
              </div>
              <fieldset className="schedule-days">
                <legend className="switch-label">{t.daysLabel}</legend>
                {DAYS.map(([day, short]) => (
                  <label key={day} className="schedule-day">
                    <input type="checkbox" checked={config[day]} disabled={disabled} onChange={(e) => s.setDay(day, e.target.checked)} />
                    <span>{short}</span>
                  </label>
                ))}
                <p className="small muted">{t.daysHint}</p>
              </fieldset>
            </>
          )}

          {type === "daily" && (
            <>
              <div className="setup-field">
                <span className="switch-label">Time of Day</span>
                <TimePicker
                  value={ed.dailyTime}
                  disabled={disabled}
                  onChange={(time) => write(JSON.stringify({ time }), { dailyTime: time }, { [kind.timeField]: time })}
                />
              </div>
              {nextLine("Invalid time")}
            </>
          )}

          {type === "interval" && (
            <>
              <div className="setup-field">
                <span className="switch-label">Interval Start Time</span>
                <TimePicker
                  value={hhmm(ed.anchor ?? opened)}
                  disabled={disabled}
                  onChange={(time) => {
                    const anchor = todayAt(time, new Date());
                    write(intervalValue(ed, anchor), { anchor });
                  }}
                />
                <p className="small muted">{t.anchorHint}</p>
              </div>
              <div className="setup-field">
                <label htmlFor={`${id}-every`}>Repeat Every</label>
                <div className="setup-field-row">
                  <input
                    id={`${id}-every`}
                    className="input schedule-every"
                    type="number"
                    min={1}
                    step={1}
                    value={ed.interval}
                    disabled={disabled}
                    onChange={(e) => writeInterval(intervalInput(e.target.value), ed.unit)}
                  />
                  <OptionSelect label="Interval unit" options={UNITS} value={ed.unit} disabled={disabled} onChange={(unit) => writeInterval(ed.interval, unit)} />
                </div>
                <p className="small muted">{t.repeatHint}</p>
              </div>
              {nextLine("Invalid interval", ` (start time ${anchorMs !== null ? longDateTime(new Date(anchorMs)) : "now"})`)}
            </>
          )}

          {type === "cron" && (
            <CronEditor
              value={ed.cron}
              disabled={disabled}
              runCount={5}
              runListTitle={t.runListTitle}
              examples={EXAMPLES}
              onChange={(expression) => write(JSON.stringify({ expression }), { cron: expression })}
            />
          )}

          <div className="setup-field">
            <label htmlFor={`${id}-reason`}>{t.reasonLabel}</label>
            <input id={`${id}-reason`} className="input" placeholder={t.reasonPlaceholder} value={config.reason ?? ""} disabled={disabled} onChange={(e) => s.update({ reason: e.target.value })} />
            <p className="small muted">{REASON_HINT_TEXT}</p>
          </div>
          {kind.flags.map((f) => (
            <FlagSwitch key={f.field} s={s} flag={f} />
          ))}
          <div className="notice notice-blue small">
            {next && (
              <p data-testid={`${kind.noun}-closing-next`}>
                <strong>{t.closingNext}</strong> {next.toLocaleString()}
              </p>
            )}
            <p>
              <strong>{t.howTitle}</strong>
              {t.howText}
            </p>
          </div>
        </div>
      )}
    </section>
  );
}

export function AutomatedRestartsSection() {
  return <ScheduleSection s={useAutomatedRestarts()} />;
}

export function AutomatedShutdownsSection() {
  return <ScheduleSection s={useAutomatedShutdowns()} />;
}
