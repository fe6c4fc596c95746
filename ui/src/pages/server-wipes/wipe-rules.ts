import type { WipeSchedule } from "../../controls/wipe-schedule/wipe-schedule-rules";
import type { ServerWipeSession } from "../../shell/contract";

// The wipe sessions as the back end lists them, and the pure rules of the page's two tabs: the
// stage and time texts and the filters.

export type WipeSessionRow = ServerWipeSession;

export const STAGE_LABELS: Record<string, string> = {
  preparing_shutdown: "Preparing Shutdown",
  shutting_down: "Shutting Down",
  deleting: "Deleting",
  restarting: "Restarting",
  completed: "Completed",
  failed: "Failed",
  staged_awaiting_confirmation: "Awaiting Confirmation",
};

export const stageText = (stage: string) => STAGE_LABELS[stage] ?? stage;

export type StageIcon = "done" | "failed" | "waiting" | "clock";
export function stageIcon(stage: string): StageIcon {
  if (stage === "completed") return "done";
  if (stage === "failed") return "failed";
  if (stage === "staged_awaiting_confirmation") return "waiting";
  return "clock";
}

// "one_time" reads "One Time".
export const scheduleTypeText = (type: string) =>
  type
    .split("_")
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");

// A profile the store no longer holds is named by the start of its uuid.
export function shownProfile(names: ReadonlyMap<string, string>, uuid: string): string {
  return names.get(uuid) ?? `${uuid.slice(0, 8)}...`;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const two = (n: number) => String(n).padStart(2, "0");

// "Jan 05, 2026 03:00:00" in the local zone, or "Never".
export function wipeTime(seconds: number | null | undefined): string {
  if (seconds == null) return "Never";
  const d = new Date(seconds * 1000);
  return `${MONTHS[d.getMonth()]} ${two(d.getDate())}, ${d.getFullYear()} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function durationText(s: Pick<WipeSessionRow, "started_at" | "completed_at">): string {
  if (s.completed_at == null) return "In progress...";
  const total = Math.max(0, Math.floor(s.completed_at - s.started_at));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const sec = total % 60;
  if (h > 0) return `${h}h ${m}m`;
  if (m > 0) return `${m}m ${sec}s`;
  return `${sec}s`;
}

export function filterSchedules(list: readonly WipeSchedule[], names: ReadonlyMap<string, string>, search: string): WipeSchedule[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((s) => shownProfile(names, s.profile_uuid).toLowerCase().includes(q) || scheduleTypeText(s.schedule_type).toLowerCase().includes(q));
}

export function filterSessions(list: readonly WipeSessionRow[], names: ReadonlyMap<string, string>, search: string): WipeSessionRow[] {
  const q = search.trim().toLowerCase();
  if (!q) return [...list];
  return list.filter((s) => (s.schedule_name ?? "").toLowerCase().includes(q) || shownProfile(names, s.profile_uuid).toLowerCase().includes(q));
}
