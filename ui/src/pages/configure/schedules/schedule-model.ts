// The automated restart and shutdown schedules of one profile as the configuration page edits
// them. The two are one editor: everything that differs between them is in their `ScheduleKind`.
import { validateCron } from "../../../controls/cron/cron";
import { call } from "../../../shell";
import type {
  AutomatedRestart,
  AutomatedShutdown,
  CreateAutomatedRestartRequestInput as RestartRequest,
  CreateAutomatedShutdownRequestInput as ShutdownRequest,
  ScheduleType,
} from "../../../shell/contract";
import type { Filled } from "../../../services/record-forms";
import { nextRun, parseJson as parseValue } from "../../../services/schedule-next-run";

export { parseValue };
import type { PendingChange } from "../pending-changes";

export type { ScheduleType };
export type Day = "monday" | "tuesday" | "wednesday" | "thursday" | "friday" | "saturday" | "sunday";
export const DAYS: readonly (readonly [Day, string])[] = [
  ["monday", "Mon"],
  ["tuesday", "Tue"],
  ["wednesday", "Wed"],
  ["thursday", "Thu"],
  ["friday", "Fri"],
  ["saturday", "Sat"],
  ["sunday", "Sun"],
];

// The fields one kind's row has and the other's lacks, named through the rows' records.
export type TimeField = keyof Pick<AutomatedRestart, "restart_time"> | keyof Pick<AutomatedShutdown, "shutdown_time">;
export type FlagField = keyof Pick<AutomatedRestart, "skip_if_offline" | "update_before_start"> | keyof Pick<AutomatedShutdown, "check_for_updates">;

// A stored schedule row as the back end replies with it.
export type ScheduleRow = AutomatedRestart | AutomatedShutdown;

type Shared = keyof RestartRequest & keyof ShutdownRequest;
// The editor's copy of either kind's request: the fields both share, each set (a reason left empty
// is ""), and the fields of the kind it edits.
export type ScheduleConfig = Filled<Pick<RestartRequest, Shared>> & Partial<Filled<Omit<RestartRequest, Shared>> & Filled<Omit<ShutdownRequest, Shared>>>;

// One of a kind's own switches below the reason, with its line in the review dialog.
export interface ScheduleFlag {
  field: FlagField;
  label: string;
  description: string;
  pendingId: string;
  pendingLabel: string;
  on: string;
  off: string;
  // Turning it on first asks the back end whether another setting already does the same.
  conflictSource?: string;
}

export interface ScheduleKind {
  noun: "restart" | "shutdown";
  timeField: TimeField;
  commands: {
    get: "get_automated_restart_config" | "get_automated_shutdown_config";
    running: "is_restart_scheduler_running" | "is_shutdown_scheduler_running";
    start: "start_restart_scheduler" | "start_shutdown_scheduler";
  };
  // Stores the copy as the kind's request.
  save: (profileUuid: string, c: ScheduleConfig) => Promise<ScheduleRow>;
  loadFailed: string;
  saveFailed: string;
  pending: { enabledId: string; enabledLabel: string; scheduleId: string; scheduleLabel: string; reasonId: string; reasonLabel: string };
  flags: readonly ScheduleFlag[];
  texts: {
    title: string;
    description: string;
    otherSection: string;
    enableLabel: string;
    enableDescription: string;
    typeHints: Record<ScheduleType, string>;
    timeLabel: string;
    timeHint: string;
    daysLabel: string;
    daysHint: string;
    nextLabel: string;
    anchorHint: string;
    repeatHint: string;
    runListTitle: string;
    reasonLabel: string;
    reasonPlaceholder: string;
    closingNext: string;
    howTitle: string;
    howText: string;
  };
}

const CRON_HINT = "Advanced scheduling using cron syntax.";
const REASON_HINT = "This reason will be included in shutdown warning messages and Discord alerts";

export const RESTART_KIND: ScheduleKind = {
  noun: "restart",
  timeField: "restart_time",
  commands: { get: "get_automated_restart_config", running: "is_restart_scheduler_running", start: "start_restart_scheduler" },
  save: (profileUuid, c) => call("set_automated_restart_config", { profileUuid, config: restartRequest(c) }),
  loadFailed: "Failed to load automated restart configuration",
  saveFailed: "Failed to save automated restart configuration",
  pending: {
    enabledId: "auto-enabled",
    enabledLabel: "Automated restarts",
    scheduleId: "auto-schedule",
    scheduleLabel: "Schedule",
    reasonId: "auto-reason",
    reasonLabel: "Restart reason",
  },
  flags: [
    {
      field: "skip_if_offline",
      label: "Skip Restart if Server is Offline",
      description: "When enabled, scheduled restarts will be skipped if the server is already offline (won't auto-start the server)",
      pendingId: "auto-skip-if-offline",
      pendingLabel: "Skip if server is offline",
      on: "Yes",
      off: "No",
    },
    {
      field: "update_before_start",
      label: "Update Before Start",
      description: "When enabled, the server will check for game and mod updates before starting after a scheduled restart",
      pendingId: "auto-update-before-start",
      pendingLabel: "Update before start",
      on: "Enabled",
      off: "Disabled",
      conflictSource: "automated_restarts",
    },
  ],
  texts: {
    title: "Automated Restarts",
    description: "Schedule automatic server restarts to maintain optimal performance. Restarts use graceful shutdown with player checks.",
    otherSection: "Automated Shutdowns",
    enableLabel: "Enable Automated Restarts",
    enableDescription: "Automatically restart the server at scheduled times",
    typeHints: {
      weekly: "Select specific days and a time for restarts.",
      daily: "Restart every day at a specific time.",
      interval: "Restart at a fixed interval (e.g., every 6 hours).",
      cron: CRON_HINT,
    },
    timeLabel: "Restart Time",
    timeHint: "Time when the automated restart should occur (24-hour format)",
    daysLabel: "Restart Days",
    daysHint: "Select which days the server should automatically restart",
    nextLabel: "Next Restart:",
    anchorHint: "Choose the time of day the interval starts. Restarts repeat every interval from this anchor.",
    repeatHint: "How often the server should restart.",
    runListTitle: "Next 5 scheduled restarts:",
    reasonLabel: "Restart Reason (Optional)",
    reasonPlaceholder: "e.g., Daily Restart",
    closingNext: "Next scheduled restart:",
    howTitle: "How Automated Restarts Work:",
    howText:
      " When your scheduled restart time arrives, your server joins a queue for restarting. Only one server restarts at a time to prevent system overload. If multiple servers are scheduled at the same time, they'll wait their turn in line. Each restart uses graceful shutdown with player warnings and safety checks before proceeding.",
  },
};

export const SHUTDOWN_KIND: ScheduleKind = {
  noun: "shutdown",
  timeField: "shutdown_time",
  commands: { get: "get_automated_shutdown_config", running: "is_shutdown_scheduler_running", start: "start_shutdown_scheduler" },
  save: (profileUuid, c) => call("set_automated_shutdown_config", { profileUuid, config: shutdownRequest(c) }),
  loadFailed: "Failed to load automated shutdown configuration",
  saveFailed: "Failed to save automated shutdown configuration",
  pending: {
    enabledId: "auto-shutdown-enabled",
    enabledLabel: "Automated shutdowns",
    scheduleId: "auto-shutdown-schedule",
    scheduleLabel: "Shutdown schedule",
    reasonId: "auto-shutdown-reason",
    reasonLabel: "Shutdown reason",
  },
  flags: [
    {
      field: "check_for_updates",
      label: "Check for Game Updates",
      description: "When enabled, the server will check for and apply game updates after shutdown so they are ready for the next manual start",
      pendingId: "auto-shutdown-check-for-updates",
      pendingLabel: "Check for game updates",
      on: "Enabled",
      off: "Disabled",
    },
  ],
  texts: {
    title: "Automated Shutdowns",
    description: "Schedule automatic server shutdowns. The server will remain offline after shutdown.",
    otherSection: "Automated Restarts",
    enableLabel: "Enable Automated Shutdowns",
    enableDescription: "Automatically shut down the server at scheduled times (server stays offline)",
    typeHints: {
      weekly: "Select specific days and a time for shutdowns.",
      daily: "Shut down every day at a specific time.",
      interval: "Shut down at a fixed interval (e.g., every 6 hours).",
      cron: CRON_HINT,
    },
    timeLabel: "Shutdown Time",
    timeHint: "Time when the automated shutdown should occur (24-hour format)",
    daysLabel: "Shutdown Days",
    daysHint: "Select which days the server should automatically shut down",
    nextLabel: "Next Shutdown:",
    anchorHint: "Choose the time of day the interval starts. Shutdowns repeat every interval from this anchor.",
    repeatHint: "How often the server should shut down.",
    runListTitle: "Next 5 scheduled shutdowns:",
    reasonLabel: "Shutdown Reason (Optional)",
    reasonPlaceholder: "e.g., Scheduled Maintenance",
    closingNext: "Next scheduled shutdown:",
    howTitle: "How Automated Shutdowns Work:",
    howText:
      " When your scheduled shutdown time arrives, the server performs a graceful shutdown with player warnings and safety checks. Unlike automated restarts, the server will remain offline after shutdown. If 'Check for Game Updates' is enabled, updates will be downloaded so they are ready for the next manual start.",
  },
};

export const REASON_HINT_TEXT = REASON_HINT;
export const DEFAULT_TIME = "03:00";
export const DEFAULT_CRON = "0 3 * * *";

const timeOf = (kind: ScheduleKind, c: ScheduleConfig) => c[kind.timeField] ?? DEFAULT_TIME;

export function defaultConfig(kind: ScheduleKind, profileUuid: string): ScheduleConfig {
  const c: ScheduleConfig = {
    profile_uuid: profileUuid,
    enabled: false,
    schedule_type: "weekly",
    schedule_value: "{}",
    [kind.timeField]: DEFAULT_TIME,
    reason: "",
    monday: false,
    tuesday: false,
    wednesday: false,
    thursday: false,
    friday: false,
    saturday: false,
    sunday: false,
  };
  for (const f of kind.flags) c[f.field] = false;
  return c;
}

// The kind's fields of a stored row (a null row is the defaults), always for the page's profile.
export function fromRow(kind: ScheduleKind, r: ScheduleRow | ScheduleConfig | null, profileUuid: string): ScheduleConfig {
  const c = defaultConfig(kind, profileUuid);
  if (!r) return c;
  const own: Partial<Record<TimeField, string> & Record<FlagField, boolean>> = r;
  c.enabled = r.enabled;
  c.schedule_type = r.schedule_type;
  c.schedule_value = r.schedule_value;
  c[kind.timeField] = own[kind.timeField] ?? DEFAULT_TIME;
  c.reason = r.reason ?? "";
  for (const [d] of DAYS) c[d] = r[d];
  for (const f of kind.flags) c[f.field] = own[f.field] === true;
  return c;
}

function sharedRequest(c: ScheduleConfig): Pick<RestartRequest, Shared> {
  const { profile_uuid, enabled, schedule_type, schedule_value, monday, tuesday, wednesday, thursday, friday, saturday, sunday } = c;
  return { profile_uuid, enabled, schedule_type, schedule_value, monday, tuesday, wednesday, thursday, friday, saturday, sunday, reason: c.reason === "" ? null : c.reason };
}

// What is sent: the kind's fields, an empty reason as null (blanks are sent as they are).
export function restartRequest(c: ScheduleConfig): RestartRequest {
  return { ...sharedRequest(c), restart_time: c.restart_time ?? DEFAULT_TIME, skip_if_offline: c.skip_if_offline === true, update_before_start: c.update_before_start === true };
}

export function shutdownRequest(c: ScheduleConfig): ShutdownRequest {
  return { ...sharedRequest(c), shutdown_time: c.shutdown_time ?? DEFAULT_TIME, check_for_updates: c.check_for_updates === true };
}

function fitsType(type: string, value: Record<string, unknown> | null): boolean {
  if (!value) return false;
  if (type === "interval") return "interval" in value && "unit" in value;
  if (type === "daily") return typeof value.time === "string";
  if (type === "cron") return typeof value.expression === "string";
  return false;
}

// A new type keeps a value that fits it, else gets its own default value.
export function changeType(kind: ScheduleKind, c: ScheduleConfig, type: ScheduleType, nowSeconds: number): ScheduleConfig {
  const current = parseValue(c.schedule_value);
  let value: string;
  if (fitsType(type, current)) value = c.schedule_value;
  else if (type === "interval") value = JSON.stringify({ interval: 6, unit: "hours", start_time: nowSeconds });
  else if (type === "daily") value = JSON.stringify({ time: c[kind.timeField] || DEFAULT_TIME });
  else if (type === "cron") value = JSON.stringify({ expression: DEFAULT_CRON });
  else value = "{}";
  return { ...c, schedule_type: type, schedule_value: value };
}

const sameReason = (a: string | null, b: string | null) => (a ?? "") === (b ?? "");

export function isDirty(kind: ScheduleKind, a: ScheduleConfig, b: ScheduleConfig): boolean {
  return (
    a.enabled !== b.enabled ||
    a.schedule_type !== b.schedule_type ||
    a.schedule_value !== b.schedule_value ||
    timeOf(kind, a) !== timeOf(kind, b) ||
    DAYS.some(([d]) => a[d] !== b[d]) ||
    !sameReason(a.reason, b.reason) ||
    kind.flags.some((f) => Boolean(a[f.field]) !== Boolean(b[f.field]))
  );
}

export function scheduleText(kind: ScheduleKind, c: ScheduleConfig): string {
  const value = parseValue(c.schedule_value);
  switch (c.schedule_type) {
    case "weekly": {
      const days = DAYS.filter(([d]) => c[d]).map(([, short]) => short);
      return `Weekly at ${timeOf(kind, c)} (${days.length ? days.join(", ") : "No days selected"})`;
    }
    case "daily":
      return `Daily at ${value && typeof value.time === "string" ? value.time : timeOf(kind, c)}`;
    case "interval":
      return value && typeof value.interval === "number" && typeof value.unit === "string" ? `Every ${value.interval} ${value.unit}` : "Interval (invalid configuration)";
    case "cron":
      return `Cron: ${value && typeof value.expression === "string" ? value.expression : c.schedule_value || "(empty)"}`;
    default:
      return c.schedule_type;
  }
}

const reasonText = (r: string | null) => (r ?? "").trim() || "(empty)";

export function pendingChanges(kind: ScheduleKind, before: ScheduleConfig, after: ScheduleConfig): PendingChange[] {
  const out: PendingChange[] = [];
  const add = (id: string, label: string, b: string, a: string) => {
    if (b !== a) out.push({ id, action: "updated", label, before: b, after: a });
  };
  const onOff = (v: boolean | undefined) => (v ? "Enabled" : "Disabled");
  add(kind.pending.enabledId, kind.pending.enabledLabel, onOff(before.enabled), onOff(after.enabled));
  add(kind.pending.scheduleId, kind.pending.scheduleLabel, scheduleText(kind, before), scheduleText(kind, after));
  if (!sameReason(before.reason, after.reason)) out.push({ id: kind.pending.reasonId, action: "updated", label: kind.pending.reasonLabel, before: reasonText(before.reason), after: reasonText(after.reason) });
  for (const f of kind.flags) add(f.pendingId, f.pendingLabel, before[f.field] ? f.on : f.off, after[f.field] ? f.on : f.off);
  return out;
}

// Why an enabled schedule cannot be stored: a cron text the scheduler could never run.
export function saveRefusal(c: ScheduleConfig): string | null {
  if (!c.enabled || c.schedule_type !== "cron") return null;
  const value = parseValue(c.schedule_value);
  const check = validateCron(value && typeof value.expression === "string" ? value.expression : "");
  return check.valid ? null : check.error;
}

// The next run while enabled; the weekly time falls back to the default time.
export function nextRunOf(kind: ScheduleKind, c: ScheduleConfig, now: Date): Date | null {
  return nextRun({ ...c, [kind.timeField]: timeOf(kind, c) }, now);
}

// The section's own editing state of the typed values, and the value it wrote last.
export interface EditorState {
  interval: number;
  unit: string;
  anchor: number | null;
  dailyTime: string;
  cron: string;
  lastWritten: string | null;
}

export const INITIAL_EDITOR: EditorState = { interval: 1, unit: "hours", anchor: null, dailyTime: DEFAULT_TIME, cron: DEFAULT_CRON, lastWritten: null };

// A value the section did not write itself (loaded, reset, saved) is read back into its fields.
export function readBack(s: EditorState, value: string): EditorState {
  if (!value || value === "{}" || value === s.lastWritten) return s;
  const v = parseValue(value);
  if (!v) return s;
  const next = { ...s, lastWritten: value };
  if (typeof v.interval === "number") next.interval = v.interval;
  if (typeof v.unit === "string") next.unit = v.unit;
  if ("interval" in v) next.anchor = typeof v.start_time === "number" ? v.start_time * 1000 : null;
  if (typeof v.time === "string") next.dailyTime = v.time;
  if (typeof v.expression === "string") next.cron = v.expression;
  return next;
}

// The interval input takes whole numbers of at least 1; anything else is 1.
export function intervalInput(text: string): number {
  const n = Number(text);
  return Number.isInteger(n) && n >= 1 ? n : 1;
}

export function intervalValue(s: Pick<EditorState, "interval" | "unit">, anchorMs: number): string {
  return JSON.stringify({ interval: s.interval, unit: s.unit, start_time: Math.floor(anchorMs / 1000) });
}

// Today at "HH:MM", seconds 0.
export function todayAt(time: string, now: Date): number {
  const [h, m] = time.split(":").map(Number);
  return new Date(now.getFullYear(), now.getMonth(), now.getDate(), h || 0, m || 0, 0, 0).getTime();
}

// "Sunday, January 11, 2026 at 15:00"
export function longDateTime(d: Date): string {
  return d.toLocaleString("en-US", { weekday: "long", year: "numeric", month: "long", day: "numeric", hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
}
