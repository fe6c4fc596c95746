// What the schedule editor and the scheduler tab decide without the page: the editor's fields from
// a stored schedule and back, the descriptions and next-run texts, and the shutdown box's times.
import type { ScheduledCommand } from "../../shell/contract";

import type { CommandScheduleType as ScheduleType } from "../../shell/contract";
import { tableEntries } from "../../services/value-sets";

// A stored command keeps its type as text: one outside the set is still stored and listed.
export type { ScheduleType };

const TYPE_LABELS: Record<ScheduleType, string> = {
  one_time: "One Time",
  interval: "Interval",
  daily: "Daily",
  cron: "Cron Expression",
  startup: "Start up",
  shutdown: "Shutdown",
};
export const SCHEDULE_TYPES: readonly (readonly [ScheduleType, string])[] = tableEntries(TYPE_LABELS);

export type { ScheduledCommand };

export interface ScheduleFields {
  type: ScheduleType;
  datetime: string | null;
  interval: string;
  unit: "minutes" | "hours" | "days";
  time: string;
  cron: string;
  grace: string;
  graceUnit: "seconds" | "minutes";
  threshold: number;
  early: boolean;
  saveWorld: boolean;
}

export const DEFAULT_FIELDS: ScheduleFields = {
  type: "one_time",
  datetime: null,
  interval: "30",
  unit: "minutes",
  time: "12:00",
  cron: "0 0 * * *",
  grace: "60",
  graceUnit: "seconds",
  threshold: 50,
  early: true,
  saveWorld: false,
};

const isType = (t: string): t is ScheduleType => Object.hasOwn(TYPE_LABELS, t);

// A stored grace opens in minutes only when it is whole minutes, so the field holds the stored
// number exactly and an unchanged save sends the same seconds.
export function graceFields(seconds: number): Pick<ScheduleFields, "grace" | "graceUnit"> {
  if (seconds >= 60 && seconds % 60 === 0) return { grace: String(seconds / 60), graceUnit: "minutes" };
  return { grace: String(seconds), graceUnit: "seconds" };
}

// The editor's fields of a stored command; a value that does not parse leaves the defaults.
export function fieldsOf(c: Pick<ScheduledCommand, "schedule_type" | "schedule_value" | "save_world_before_execute">): ScheduleFields {
  const base: ScheduleFields = { ...DEFAULT_FIELDS, type: isType(c.schedule_type) ? c.schedule_type : "one_time", saveWorld: c.save_world_before_execute };
  let v: Record<string, unknown>;
  try {
    v = JSON.parse(c.schedule_value) as Record<string, unknown>;
    if (typeof v !== "object" || v === null) return base;
  } catch {
    console.warn("Scheduled command value does not parse", c.schedule_value);
    return base;
  }
  switch (base.type) {
    case "one_time":
      return { ...base, datetime: typeof v.datetime === "string" ? v.datetime : null };
    case "interval": {
      const unit = v.unit === "hours" || v.unit === "days" || v.unit === "minutes" ? v.unit : "minutes";
      return { ...base, interval: v.interval != null ? String(v.interval) : "30", unit };
    }
    case "daily":
      return { ...base, time: typeof v.time === "string" ? v.time : "12:00" };
    case "cron":
      return { ...base, cron: typeof v.expression === "string" ? v.expression : "0 0 * * *" };
    case "startup":
      return typeof v.grace_period_seconds === "number" ? { ...base, ...graceFields(v.grace_period_seconds) } : base;
    case "shutdown":
      return {
        ...base,
        threshold: typeof v.percentage_threshold === "number" ? v.percentage_threshold : 50,
        early: v.execute_on_early_termination !== false,
      };
  }
}

const wholeOf = (text: string) => Number.parseInt(text, 10) || 0;

export function graceSeconds(f: Pick<ScheduleFields, "grace" | "graceUnit">): number {
  const n = Math.max(0, wholeOf(f.grace));
  return f.graceUnit === "minutes" ? n * 60 : n;
}

export function scheduleValueOf(f: ScheduleFields): Record<string, unknown> {
  switch (f.type) {
    case "one_time":
      return f.datetime ? { datetime: f.datetime } : {};
    case "interval":
      return { interval: wholeOf(f.interval), unit: f.unit };
    case "daily":
      return { time: f.time };
    case "cron":
      return { expression: f.cron };
    case "startup":
      return { grace_period_seconds: graceSeconds(f) };
    case "shutdown":
      return { percentage_threshold: f.threshold, execute_on_early_termination: f.early };
  }
}

// "45s", "5m 0s", "1h 0m": seconds only below an hour.
export function durationText(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return "0s";
  const total = Math.round(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const parts: string[] = [];
  if (h > 0) parts.push(`${h}h`);
  if (m > 0 || h > 0) parts.push(`${m}m`);
  if (h === 0) parts.push(`${s}s`);
  return parts.join(" ");
}

export function shutdownLine(timerMinutes: number, percent: number): string {
  const whole = timerMinutes * 60;
  return `Executes at ${durationText((whole * percent) / 100)} elapsed (${durationText((whole * (100 - percent)) / 100)} remaining)`;
}

export function scheduleDescription(type: string, valueText: string): string {
  let v: Record<string, unknown>;
  try {
    v = JSON.parse(valueText) as Record<string, unknown>;
    if (typeof v !== "object" || v === null) return "Invalid schedule data";
  } catch {
    return "Invalid schedule data";
  }
  switch (type) {
    case "one_time":
      return `Execute once at: ${String(v.datetime ?? "")}`;
    case "interval":
      return `Every ${String(v.interval ?? "")} ${String(v.unit ?? "")}`;
    case "daily":
      return `Daily at: ${String(v.time ?? "")}`;
    case "cron":
      return `Cron: ${String(v.expression ?? "")}`;
    case "startup": {
      const secs = Number(v.grace_period_seconds ?? 0);
      if (secs === 0) return "On server startup (immediately)";
      if (secs < 60) return `On server startup (${secs} seconds after)`;
      const m = Math.floor(secs / 60);
      const s = secs % 60;
      return s > 0 ? `On server startup (${m}m ${s}s after)` : `On server startup (${m}m after)`;
    }
    case "shutdown":
      return `On graceful shutdown at ${String(v.percentage_threshold ?? "")}% progress${v.execute_on_early_termination === false ? "" : " (also on early shutdown)"}`;
    default:
      return "Unknown schedule type";
  }
}

export function nextRunText(c: Pick<ScheduledCommand, "schedule_type" | "is_active" | "next_run_at">, format: (d: Date) => string = (d) => d.toLocaleString()): string {
  if (c.schedule_type === "startup") return c.is_active ? "On next server startup" : "Inactive";
  if (c.schedule_type === "shutdown") return c.is_active ? "On next graceful shutdown" : "Inactive";
  if (c.next_run_at && c.next_run_at > 0) return format(new Date(c.next_run_at * 1000));
  return c.is_active ? "Pending calculation" : "Inactive";
}

export type TargetKind = "single" | "multiple" | "group" | "broadcast";
type Targets = Pick<ScheduledCommand, "profile_uuids" | "server_group_id">;

export function targetKind(c: Targets): TargetKind {
  const n = c.profile_uuids?.length ?? 0;
  if (n === 1) return "single";
  if (n > 1) return "multiple";
  if (c.server_group_id != null) return "group";
  return "broadcast";
}

// The target type an update sends back.
export function targetTypeOf(c: Targets): "group" | "individual" | "broadcast" {
  if (c.server_group_id != null) return "group";
  if ((c.profile_uuids?.length ?? 0) > 0) return "individual";
  return "broadcast";
}

export interface ScheduledFilters {
  search: string;
  status: "all" | "active" | "inactive";
  type: string;
  target: "all" | "broadcast" | "servers" | "groups";
  lastRun: "all" | "never" | "range";
  lastRange: { start: number; end: number } | null;
  nextRange: { start: number; end: number } | null;
}

// `targetText` is the text of a command's target cell, which the search also reads.
export function filterScheduled(list: readonly ScheduledCommand[], f: ScheduledFilters, targetText: (c: ScheduledCommand) => string): ScheduledCommand[] {
  const needle = f.search.trim().toLowerCase();
  return list.filter((c) => {
    if (f.status === "active" && !c.is_active) return false;
    if (f.status === "inactive" && c.is_active) return false;
    if (f.type !== "all" && c.schedule_type !== f.type) return false;
    const kind = targetKind(c);
    if (f.target === "broadcast" && kind !== "broadcast") return false;
    if (f.target === "servers" && !((c.profile_uuids?.length ?? 0) > 0 && c.server_group_id == null)) return false;
    if (f.target === "groups" && c.server_group_id == null) return false;
    if (f.lastRun === "never" && c.last_run_at) return false;
    if (f.lastRun === "range" && f.lastRange && (!c.last_run_at || c.last_run_at < f.lastRange.start || c.last_run_at > f.lastRange.end)) return false;
    if (f.nextRange && c.next_run_at && c.next_run_at > 0 && (c.next_run_at < f.nextRange.start || c.next_run_at > f.nextRange.end)) return false;
    if (!needle) return true;
    return [c.command, c.schedule_type, targetText(c), c.is_active ? "active" : "inactive"].some((t) => t.toLowerCase().includes(needle));
  });
}
