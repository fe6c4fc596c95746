// The Backup tab's pure rules: the automated schedule as text, how far the service is towards its
// next backup, the row badges and which row actions are open.

import type { BackupInfo } from "../../../shell/contract";

export type { BackupInfo };

import { nextRuns } from "../../../controls/cron/cron";
import type { AutomatedBackupSettings, BackupStatus } from "../../../services/automated-backup";
import { parseJson } from "../../../services/schedule-next-run";
import type { ServerStatusName } from "../../../services/server-status-service";

export type RestoreScope = "all" | "saved_arks" | "config_only";

export const RESTORE_SCOPES: readonly { value: RestoreScope; label: string; hint: string }[] = [
  { value: "all", label: "Everything", hint: "SavedArks and configuration files" },
  { value: "saved_arks", label: "Saved Ark Data only", hint: "World saves, player and tribe files (SavedArks)" },
  { value: "config_only", label: "Configuration files only", hint: "WindowsServer INIs and CommandLineArgs.json" },
];

// Rows of the backup list, in pixels; only a window of them is drawn.
export const BACKUP_ROW_PX = 60;
export const BACKUP_ROW_OVERSCAN = 5;
// A backup younger than this, first in the list while a create runs, is the one being made.
export const IN_PROGRESS_MS = 300_000;

const DEFAULT_DAILY_TIME = "03:00";
const DEFAULT_CRON = "0 * * * *";
const UNIT_MS: Record<string, number> = { minutes: 60_000, hours: 3_600_000, days: 86_400_000 };

function text(v: unknown): string | null {
  return typeof v === "string" && v.trim() !== "" ? v.trim() : null;
}

export function scheduleText(settings: Pick<AutomatedBackupSettings, "schedule_type" | "schedule_value" | "interval_minutes">): string {
  const value = parseJson(settings.schedule_value);
  if (value) {
    if (settings.schedule_type === "interval") {
      const n = typeof value.interval === "number" ? value.interval : 1;
      return `Every ${n} ${text(value.unit) ?? "hours"}`;
    }
    if (settings.schedule_type === "daily") return `Daily at ${text(value.time) ?? DEFAULT_DAILY_TIME}`;
    if (settings.schedule_type === "cron") return `Cron: ${text(value.expression) ?? DEFAULT_CRON}`;
  }
  return `${settings.interval_minutes} minutes`;
}

// The latest run of the expression at or before `now`, searched back over ever longer spans.
export function previousCronRun(expression: string, now: Date): Date | null {
  for (const spanMs of [3_600_000, 86_400_000, 8 * 86_400_000, 32 * 86_400_000, 367 * 86_400_000]) {
    let from = new Date(now.getTime() - spanMs);
    let last: Date | null = null;
    // Runs come in pages; a dense expression over a long span needs several.
    for (let page = 0; page < 50; page++) {
      const runs = nextRuns(expression, 500, from);
      if (runs.length === 0) break;
      const past = runs.filter((r) => r.getTime() <= now.getTime());
      if (past.length > 0) last = past[past.length - 1];
      if (past.length < runs.length) break;
      from = runs[runs.length - 1];
    }
    if (last) return last;
  }
  return null;
}

function parseDaily(value: Record<string, unknown> | null): { h: number; m: number } {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text(value?.time) ?? DEFAULT_DAILY_TIME);
  const h = m ? Number(m[1]) : 3;
  const min = m ? Number(m[2]) : 0;
  return h < 24 && min < 60 ? { h, m: min } : { h: 3, m: 0 };
}

// The run before and after `now` by the schedule; either may be unknown.
function scheduleRuns(settings: AutomatedBackupSettings, status: BackupStatus, now: Date): { previous: Date | null; next: Date | null } {
  const value = parseJson(settings.schedule_value);
  if (settings.schedule_type === "cron") {
    const expression = text(value?.expression) ?? DEFAULT_CRON;
    return { previous: previousCronRun(expression, now), next: nextRuns(expression, 1, now)[0] ?? null };
  }
  if (settings.schedule_type === "daily") {
    const { h, m } = parseDaily(value);
    const today = new Date(now.getFullYear(), now.getMonth(), now.getDate(), h, m, 0, 0);
    const shift = (d: Date, days: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + days, h, m, 0, 0);
    return now.getTime() >= today.getTime() ? { previous: today, next: shift(today, 1) } : { previous: shift(today, -1), next: today };
  }
  if (settings.schedule_type === "interval" && status.nextBackupTime) {
    const n = typeof value?.interval === "number" ? value.interval : 1;
    const unit = UNIT_MS[text(value?.unit) ?? "hours"] ?? UNIT_MS.hours;
    return { previous: new Date(status.nextBackupTime.getTime() - n * unit), next: status.nextBackupTime };
  }
  return { previous: null, next: null };
}

// How far the service is from its last run to its next, in percent (0..100).
export function backupProgress(settings: AutomatedBackupSettings, status: BackupStatus, now: Date): number {
  if (!settings.enabled || !settings.is_running) return 0;
  const { previous, next } = scheduleRuns(settings, status, now);
  let fraction: number;
  if (previous && next) {
    const span = (next.getTime() - previous.getTime()) / 1000;
    if (span <= 0) fraction = 0;
    else if (status.timeUntilNext !== null) fraction = (span - status.timeUntilNext) / span;
    else fraction = (now.getTime() - previous.getTime()) / 1000 / span;
  } else {
    const remaining =
      status.timeUntilNext ?? (status.nextBackupTime ? Math.max(0, (status.nextBackupTime.getTime() - now.getTime()) / 1000) : 0);
    const since = status.intervalStartTime ?? status.lastBackupTime;
    const elapsed = since ? Math.max(0, (now.getTime() - since.getTime()) / 1000) : 0;
    fraction = elapsed + remaining === 0 ? 0 : elapsed / (elapsed + remaining);
  }
  return Math.min(100, Math.max(0, fraction * 100));
}

export function automatedStatusText(settings: AutomatedBackupSettings, status: BackupStatus): string {
  if (status.isBackingUp) return "Backing Up";
  if (settings.is_running) return "Running";
  if (settings.enabled) return "Enabled (Stopped)";
  return "Disabled";
}

export interface RowFlags {
  creating: boolean;
  restoring: boolean;
  deleting: boolean;
  automatedBackingUp: boolean;
  serverStatus: ServerStatusName;
}

// The badge a row shows, if any: the row being restored, the backup being made, or the latest.
export function rowBadge(index: number, backup: BackupInfo, restoringFile: string | null, creating: boolean, now: number): string | null {
  if (restoringFile === backup.filename) return "Restoring";
  if (index !== 0) return null;
  const made = Date.parse(backup.created_at);
  if (creating && Number.isFinite(made) && now - made < IN_PROGRESS_MS) return "In Progress";
  return "Latest";
}

export function rowActions(f: RowFlags): { open: boolean; restore: boolean; remove: boolean; restoreHint: string } {
  const busy = f.creating || f.automatedBackingUp;
  return {
    open: !(f.deleting || busy),
    restore: !(f.restoring || busy) && f.serverStatus === "Offline",
    remove: !(f.deleting || busy),
    restoreHint: f.serverStatus === "Offline" ? "Restore this backup (overwrites current files)" : "Stop the server to restore this backup",
  };
}

// The local date-time of a back-end time text, or the text itself when it cannot be read.
export function createdText(createdAt: string): string {
  const t = Date.parse(createdAt);
  return Number.isFinite(t) ? new Date(t).toLocaleString() : createdAt;
}

// Whether a freshly listed set differs from the shown one enough to replace it.
export function listChanged(shown: readonly BackupInfo[], fresh: readonly BackupInfo[]): boolean {
  if (shown.length !== fresh.length) return true;
  const sizes = new Map(shown.map((b) => [b.filename, b.size_bytes]));
  return fresh.some((b) => sizes.get(b.filename) !== b.size_bytes);
}
