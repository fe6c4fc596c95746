// The backup settings dialog's values and the rules that do not need the page.

import type { ReplyOf } from "../../shell";
import type { AutomatedBackupSettings, BackupCleanupSettings, BackupScheduleType as ScheduleType, BackupScopeSettings } from "../../shell/contract";

// The stored type is text, since the back end still runs one outside the set (on the stored
// minutes); the editor shows such a one as the interval.
export type { ScheduleType };
export type IntervalUnit = "minutes" | "hours" | "days";

export interface ScheduleEditor {
  type: ScheduleType;
  amount: number;
  unit: IntervalUnit;
  time: string;
  expression: string;
}

export const DEFAULT_SCHEDULE: ScheduleEditor = { type: "interval", amount: 1, unit: "hours", time: "03:00", expression: "0 3 * * *" };

export type { AutomatedBackupSettings };
export type BackupScope = BackupScopeSettings;
export type CleanupSettings = BackupCleanupSettings;

export const DEFAULT_AUTOMATED: AutomatedBackupSettings = {
  enabled: false,
  schedule_type: "interval",
  schedule_value: '{"interval":1,"unit":"hours"}',
  interval_minutes: 60,
  is_running: false,
};
export const DEFAULT_SCOPE: BackupScope = { config_files: true, saved_arks: true, save_games: false };
export const DEFAULT_CLEANUP: CleanupSettings = { enabled: false, retention_days: 30, max_backup_count_enabled: false, max_backup_count: 50 };

const UNITS: readonly IntervalUnit[] = ["minutes", "hours", "days"];

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text);
    return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// The interval that `interval_minutes` stands for: whole days, else whole hours, else minutes;
// nothing positive gives 1 hour.
export function intervalFromMinutes(minutes: number): Pick<ScheduleEditor, "amount" | "unit"> {
  if (!Number.isFinite(minutes) || minutes <= 0) return { amount: 1, unit: "hours" };
  if (minutes % 1440 === 0) return { amount: minutes / 1440, unit: "days" };
  if (minutes % 60 === 0) return { amount: minutes / 60, unit: "hours" };
  return { amount: Math.floor(minutes), unit: "minutes" };
}

// The editor filled from what is stored: the schedule value where it reads, else the interval.
export function editorFromSettings(s: AutomatedBackupSettings): ScheduleEditor {
  const value = parseObject(s.schedule_value ?? "");
  const type: ScheduleType = s.schedule_type === "daily" || s.schedule_type === "cron" ? s.schedule_type : "interval";
  const editor: ScheduleEditor = { ...DEFAULT_SCHEDULE, type, ...intervalFromMinutes(s.interval_minutes) };
  if (value === null) return editor;
  if (type === "interval" && typeof value.interval === "number" && UNITS.includes(value.unit as IntervalUnit)) {
    return { ...editor, amount: value.interval, unit: value.unit as IntervalUnit };
  }
  if (type === "daily" && typeof value.time === "string") return { ...editor, time: value.time };
  if (type === "cron" && typeof value.expression === "string") return { ...editor, expression: value.expression };
  return editor;
}

// The stored form of the editor's schedule.
export function scheduleValue(e: ScheduleEditor): string {
  if (e.type === "interval") return JSON.stringify({ interval: e.amount, unit: e.unit });
  if (e.type === "daily") return JSON.stringify({ time: e.time });
  return JSON.stringify({ expression: e.expression.trim() });
}

// What the interval field keeps of a typed text: below 1 or not a number becomes 1.
export function intervalAmount(text: string): number {
  const n = Math.floor(Number(text));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

const UNIT_MS: Record<IntervalUnit, number> = { minutes: 60_000, hours: 3_600_000, days: 86_400_000 };

function longDateTime(d: Date, locale?: string): string {
  return d.toLocaleString(locale, { dateStyle: "full", timeStyle: "short" });
}

// "Next Backup Estimate:" for an interval: now plus the interval.
export function intervalEstimate(amount: number, unit: IntervalUnit, now: Date, locale?: string): string {
  if (!(amount > 0)) return "Invalid interval";
  return `${longDateTime(new Date(now.getTime() + amount * UNIT_MS[unit]), locale)} (starting from now)`;
}

// "Next Backup:" for a daily time: today at that time, or tomorrow once it has passed.
export function dailyEstimate(time: string, now: Date, locale?: string): string {
  const m = /^(\d{1,2}):(\d{2})$/.exec(time.trim());
  if (!m) return "Invalid time";
  const next = new Date(now);
  next.setHours(Number(m[1]), Number(m[2]), 0, 0);
  if (next.getTime() <= now.getTime()) next.setDate(next.getDate() + 1);
  return longDateTime(next, locale);
}

export type StateMark = { text: "Running"; colour: "green" } | { text: "Enabled (Stopped)"; colour: "yellow" } | { text: "Disabled"; colour: "grey" };

export function stateMark(running: boolean, enabled: boolean): StateMark {
  if (running) return { text: "Running", colour: "green" };
  if (enabled) return { text: "Enabled (Stopped)", colour: "yellow" };
  return { text: "Disabled", colour: "grey" };
}

// The contents with one switch changed, or null when that would leave none on.
export function toggleScope(scope: BackupScope, key: keyof BackupScope, on: boolean): BackupScope | null {
  const next = { ...scope, [key]: on };
  return next.config_files || next.saved_arks || next.save_games ? next : null;
}

// The answer of a manual clean-up: removed count and bytes freed.
export function cleanupResult([count, bytes]: ReplyOf<"run_manual_backup_cleanup">): { count: number; bytes: number } {
  return { count, bytes };
}

export function cleanupMessage(count: number, bytes: number): string {
  return `Removed ${count} old backups, freed ${(bytes / 1_048_576).toFixed(1)} MB`;
}
