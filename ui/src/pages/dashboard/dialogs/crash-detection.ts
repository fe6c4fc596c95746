import type { CrashForm } from "../../../controls/sync-to-servers";
import type { CrashDetectionSettings, CrashEvent as StoredCrashEvent } from "../../../shell/contract";

export const DEFAULT_CRASH_FORM: CrashForm = {
  enabled: false,
  discord_webhook_url: null,
  check_interval_secs: 30,
  auto_restart_enabled: false,
  max_restart_attempts: 3,
  restart_window_minutes: 15,
  grace_period_secs: 300,
  ping_everyone: false,
  ping_role_ids: null,
  detect_terminated: true,
  detect_hung: true,
  offline_restart_enabled: false,
  auto_restart_hung_enabled: false,
};

// The stored record as a form; a missing record is the defaults.
export function crashFormFrom(record: CrashDetectionSettings | null): CrashForm {
  if (!record) return { ...DEFAULT_CRASH_FORM };
  const { id: _id, profile_uuid: _profile, created_at: _created, updated_at: _updated, ...form } = record;
  return form;
}

// A number field's text: anything but a whole number gives the fallback.
export function integerOr(text: string, fallback: number): number {
  const t = text.trim();
  return /^-?\d+$/.test(t) ? Number.parseInt(t, 10) : fallback;
}

export const blankToNull = (text: string): string | null => (text.trim() === "" ? null : text);

// Switching hung detection off also ends restarts of hung servers.
export function setDetectHung(form: CrashForm, on: boolean): CrashForm {
  return on ? { ...form, detect_hung: true } : { ...form, detect_hung: false, auto_restart_hung_enabled: false };
}

export type BadgeStyle = "red" | "default" | "grey" | "outline";
export type BadgeIcon = "cross" | "warning" | "lightning";

const TYPES: Record<string, [string, BadgeStyle, BadgeIcon]> = {
  terminated: ["Terminated (No Crashstack)", "red", "cross"],
  terminated_with_crashstack: ["Terminated (Crashstack)", "red", "cross"],
  hung: ["Hung/Frozen", "default", "warning"],
  dialog: ["Legacy Dialog Crash", "grey", "warning"],
  offline: ["Offline Restart", "outline", "lightning"],
};

export function crashBadge(type: string): { text: string; style: BadgeStyle; icon: BadgeIcon } {
  const [text, style, icon] = TYPES[type] ?? [type, "grey", "warning"];
  return { text, style, icon };
}

// What the dialog's list shows of a crash.
export type CrashEventRow = Pick<StoredCrashEvent, "id" | "crash_type" | "auto_restarted" | "created_at" | "crashstack_file" | "restart_attempt">;

// "YYYY-MM-DD HH:MM:SS" in UTC, shown in the local date and time.
export function localTime(utc: string): string {
  const d = new Date(`${utc.replace(" ", "T")}Z`);
  return Number.isNaN(d.getTime()) ? utc : d.toLocaleString();
}

// The line beneath a crash's badges.
export function crashDetail(e: CrashEventRow): string {
  let text = localTime(e.created_at);
  if (e.crashstack_file) text += ` • ${e.crashstack_file}`;
  if (e.restart_attempt > 0) text += ` • Attempt ${e.restart_attempt}`;
  return text;
}
