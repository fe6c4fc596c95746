// The pure rules of the event scheduler page: an event's state, the form's checks and request,
// and the texts of the tables.
import type { ScheduledEvent } from "../../services/event-scheduler";
import type { CreateScheduledEventRequestInput } from "../../shell/contract";

export type EventState = "disabled" | "ended" | "active" | "pending";

export function eventState(e: Pick<ScheduledEvent, "is_active" | "is_started" | "is_ended">): EventState {
  if (!e.is_active) return "disabled";
  if (e.is_ended) return "ended";
  return e.is_started ? "active" : "pending";
}

export const STATE_LABELS: Record<EventState, string> = { disabled: "Disabled", pending: "Pending", active: "Active", ended: "Ended" };

export function modIdsOf(text: string): string[] {
  return text
    .split(",")
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

export interface EventForm {
  name: string;
  modIds: string;
  target: "all" | "specific";
  servers: string[];
  start: Date | null;
  end: Date | null;
  shutdownOnStart: boolean;
  restartAfterStart: boolean;
  reasonOnStart: string;
  shutdownOnEnd: boolean;
  restartAfterEnd: boolean;
  reasonOnEnd: string;
}

export const DEFAULT_EVENT_FORM: EventForm = {
  name: "",
  modIds: "",
  target: "all",
  servers: [],
  start: null,
  end: null,
  shutdownOnStart: false,
  restartAfterStart: true,
  reasonOnStart: "",
  shutdownOnEnd: false,
  restartAfterEnd: true,
  reasonOnEnd: "",
};

export function eventFormOf(e: ScheduledEvent): EventForm {
  return {
    name: e.name,
    modIds: e.mod_ids.join(", "),
    target: e.profile_uuids !== null ? "specific" : "all",
    servers: e.profile_uuids ?? [],
    start: new Date(e.start_datetime * 1000),
    end: new Date(e.end_datetime * 1000),
    shutdownOnStart: e.graceful_shutdown_on_start,
    restartAfterStart: e.restart_after_start,
    reasonOnStart: e.shutdown_reason_on_start ?? "",
    shutdownOnEnd: e.graceful_shutdown_on_end,
    restartAfterEnd: e.restart_after_end,
    reasonOnEnd: e.shutdown_reason_on_end ?? "",
  };
}

// The first reason the form cannot be saved, or null. The mod ids reach the servers' launch
// arguments, so only whole numbers pass.
export function eventFormError(f: EventForm): string | null {
  if (f.name.trim() === "") return "Event name is required";
  const mods = modIdsOf(f.modIds);
  if (mods.length === 0) return "At least one Mod ID is required";
  const bad = mods.filter((m) => !/^\d+$/.test(m));
  if (bad.length > 0) return `Mod IDs must be whole numbers: ${bad.join(", ")}`;
  if (!f.start) return "Start date/time is required";
  if (!f.end) return "End date/time is required";
  if (f.end.getTime() <= f.start.getTime()) return "End date must be after start date";
  if (f.target === "specific" && f.servers.length === 0) return "Select at least one server or switch to 'All Servers'";
  return null;
}

export function eventRequest(f: EventForm): CreateScheduledEventRequestInput {
  const r: CreateScheduledEventRequestInput = {
    name: f.name.trim(),
    mod_ids: modIdsOf(f.modIds),
    ...(f.target === "specific" ? { profile_uuids: f.servers } : {}),
    start_datetime: Math.floor(f.start!.getTime() / 1000),
    end_datetime: Math.floor(f.end!.getTime() / 1000),
    graceful_shutdown_on_start: f.shutdownOnStart,
    restart_after_start: f.restartAfterStart,
    graceful_shutdown_on_end: f.shutdownOnEnd,
    restart_after_end: f.restartAfterEnd,
  };
  // A blank reason is left out, so the back end words its own.
  if (f.reasonOnStart.trim()) r.shutdown_reason_on_start = f.reasonOnStart.trim();
  if (f.reasonOnEnd.trim()) r.shutdown_reason_on_end = f.reasonOnEnd.trim();
  return r;
}

// "Feb 10, 2026 00:00".
export function eventDate(seconds: number): string {
  const d = new Date(seconds * 1000);
  const day = d.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
  return `${day} ${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

export function shutdownLines(e: Pick<ScheduledEvent, "graceful_shutdown_on_start" | "restart_after_start" | "graceful_shutdown_on_end" | "restart_after_end">): string[] {
  const lines: string[] = [];
  if (e.graceful_shutdown_on_start) lines.push(e.restart_after_start ? "Start + Restart" : "Start");
  if (e.graceful_shutdown_on_end) lines.push(e.restart_after_end ? "End + Restart" : "End");
  return lines;
}

export const HISTORY_ACTIONS: Record<string, [string, string]> = {
  mods_added: ["Mods Added", "cfg-green"],
  mods_removed: ["Mods Removed", "cfg-blue"],
  shutdown_started: ["Shutdown Started", "cfg-amber"],
  failed: ["Failed", "cfg-red"],
};

export function historyServer(uuid: string, names: ReadonlyMap<string, string>): string {
  return names.get(uuid) ?? `${uuid.slice(0, 8)}…`;
}
