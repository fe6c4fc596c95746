// What the crash events page shows of a recorded crash, worked out without a page.

import type { CrashEvent } from "../../shell/contract";

export type { CrashEvent };

import { profileName } from "../../services/server-profile-names";

export type RestartFilter = "all" | "restarted" | "not_restarted";

const TYPE_LABELS: Record<string, string> = {
  terminated: "Terminated (No Crashstack)",
  terminated_with_crashstack: "Terminated (Crashstack)",
  hung: "Hung/Frozen",
  offline: "Offline Restart",
  dialog: "Legacy Dialog Crash",
};

const TYPE_BADGES: Record<string, string> = {
  terminated: "badge-red",
  terminated_with_crashstack: "badge-red",
  hung: "badge-blue",
  offline: "badge-outline",
};

// A type this page does not know is shown as stored.
export function crashTypeLabel(type: string): string {
  return TYPE_LABELS[type] ?? type;
}

export function crashTypeBadge(type: string): string {
  return TYPE_BADGES[type] ?? "badge-neutral";
}

// The back end stores UTC without a zone mark; read as UTC, shown in the viewer's zone.
export function crashTime(createdAt: string): Date {
  return new Date(`${createdAt.trim().replace(" ", "T")}Z`);
}

export function formatCrashTime(createdAt: string): string {
  const d = crashTime(createdAt);
  return Number.isNaN(d.getTime()) ? createdAt : d.toLocaleString();
}

export function typeOptions(events: readonly CrashEvent[]): string[] {
  return [...new Set(events.map((e) => e.crash_type))].sort();
}

export function filterCrashEvents(
  events: readonly CrashEvent[],
  names: ReadonlyMap<string, string>,
  search: string,
  profile: string,
  type: string,
  restart: RestartFilter,
): CrashEvent[] {
  const needle = search.trim().toLowerCase();
  return events.filter((e) => {
    if (profile !== "all" && e.profile_uuid !== profile) return false;
    if (type !== "all" && e.crash_type !== type) return false;
    if (restart === "restarted" && !e.auto_restarted) return false;
    if (restart === "not_restarted" && e.auto_restarted) return false;
    if (!needle) return true;
    return [profileName(names, e.profile_uuid), e.crash_type, e.crashstack_file ?? ""].some((t) => t.toLowerCase().includes(needle));
  });
}
