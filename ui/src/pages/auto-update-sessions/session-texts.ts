// What the automatic-update sessions page shows of a session, worked out without a page.
import { profileName } from "../../services/server-profile-names";
import type { AutoUpdateSession } from "../../shell/contract";

export type UpdateSessionRow = AutoUpdateSession;

export type SessionStatus = "Active" | "Failed" | "Cancelled" | "Interrupted" | "Completed";
export type StatusFilter = "all" | "active" | "completed";

export const MOD_ONLY_HINT = "Mod-only update (no game update)";
export const ERROR_PREVIEW_LENGTH = 20;

export function sessionStatus(s: Pick<UpdateSessionRow, "is_active" | "current_stage" | "error_message">): SessionStatus {
  if (s.is_active) return "Active";
  if (s.current_stage === "failed" || s.error_message) return "Failed";
  if (s.current_stage === "cancelled") return "Cancelled";
  if (s.current_stage === "interrupted") return "Interrupted";
  return "Completed";
}

const STATUS_BADGES: Record<SessionStatus, string> = {
  Active: "badge-blue",
  Failed: "badge-red",
  Cancelled: "badge-yellow",
  Interrupted: "badge-orange",
  Completed: "badge-green",
};

export function statusBadge(status: SessionStatus): string {
  return STATUS_BADGES[status];
}

const TRIGGERS: Record<string, string> = {
  startup_settings: "Startup",
  automated_restart: "Automated Restart",
  auto_update: "Auto Update",
  shutdown_update_check: "Shutdown Update Check",
};

export function triggerText(source: string | null | undefined): string {
  return `Triggered by: ${(source && TRIGGERS[source]) || "Unknown"}`;
}

export function typeText(type: string): string {
  return type ? type[0].toUpperCase() + type.slice(1) : type;
}

export function typeBadge(type: string): string {
  if (type === "game") return "badge-blue";
  if (type === "combined") return "badge-outline";
  return "badge-neutral";
}

export function stageText(stage: string): string {
  return stage
    .split("_")
    .filter((w) => w !== "")
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(" ");
}

// The mods' names, or "-" for none or a value that is no list.
export function updatedModsText(mods: string | null | undefined): string {
  if (!mods) return "-";
  try {
    const list: unknown = JSON.parse(mods);
    if (!Array.isArray(list) || list.length === 0) return "-";
    return list.map((m) => (m && typeof m === "object" && "name" in m ? String((m as { name: unknown }).name) : String(m))).join(", ");
  } catch {
    return "-";
  }
}

// A mods-only session names the build it ran on; a game update its change, "?" for the side unknown.
export function buildIdText(s: Pick<UpdateSessionRow, "update_type" | "previous_build_id" | "new_build_id">): { text: string; hint?: string } {
  if (s.update_type === "mods") return { text: s.previous_build_id || s.new_build_id || "-", hint: MOD_ONLY_HINT };
  if (!s.previous_build_id && !s.new_build_id) return { text: "-" };
  return { text: `${s.previous_build_id || "?"} \u2192 ${s.new_build_id || "?"}` };
}

export function durationText(s: Pick<UpdateSessionRow, "is_active" | "total_duration_seconds">): string {
  if (s.is_active) return "In Progress";
  const total = Math.max(0, Math.floor(s.total_duration_seconds));
  if (total === 0) return "< 1s";
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  return minutes === 0 ? `${seconds}s` : `${minutes}m ${seconds}s`;
}

// The cell keeps its width; the whole message is in its tooltip.
export function errorPreview(error: string): string {
  return `${error.slice(0, ERROR_PREVIEW_LENGTH)}...`;
}

export function filterSessions(
  sessions: readonly UpdateSessionRow[],
  names: ReadonlyMap<string, string>,
  search: string,
  profile: string,
  status: StatusFilter,
  type: string,
): UpdateSessionRow[] {
  const needle = search.trim().toLowerCase();
  return sessions.filter((s) => {
    if (profile !== "all" && s.profile_uuid !== profile) return false;
    if (status === "active" && !s.is_active) return false;
    if (status === "completed" && s.is_active) return false;
    if (type !== "all" && s.update_type !== type) return false;
    if (!needle) return true;
    const texts = [
      profileName(names, s.profile_uuid),
      s.tracking_id,
      s.update_type,
      s.current_stage,
      updatedModsText(s.updated_mods),
      s.error_message ?? "",
      `${s.previous_build_id ?? ""} ${s.new_build_id ?? ""}`,
    ];
    return texts.some((t) => t.toLowerCase().includes(needle));
  });
}
