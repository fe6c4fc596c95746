import type { PluginRemovalResult as RemovalResult } from "../../shell/contract";

export type { RemovalResult };

import { statusLabel } from "./StatusDot";
import { counted } from "../../controls/counted";
import type { PluginSummary, ServerWithPlugin } from "../../shell/contract";

export type InstalledPlugin = PluginSummary;

export type { ServerWithPlugin };

export const TRANSITIONAL = new Set(["Starting", "Stopping", "Updating", "CheckingUpdates", "Verifying"]);

export const isTransitional = (status: string): boolean => TRANSITIONAL.has(status);

// "Name (Status)" for each server, joined as the notes list them.
export const namedWithStatus = (servers: readonly ServerWithPlugin[]): string => servers.map((s) => `${s.profile_name} (${statusLabel(s.server_status)})`).join(", ");

export const names = (servers: readonly { profile_name: string }[]): string => servers.map((s) => s.profile_name).join(", ");

// The DLL of the first selected server that names one, else of any listed server.
export function presetUnloadDll(selected: readonly ServerWithPlugin[], listed: readonly ServerWithPlugin[]): string | null {
  const from = (list: readonly ServerWithPlugin[]) => list.find((s) => s.plugin_dll_name)?.plugin_dll_name ?? null;
  return selected.length > 0 ? from(selected) : from(listed);
}

export type RemovalBadge = "Blocked" | "Unload + Remove" | "Remove";

export interface RemoverPreview {
  transitional: ServerWithPlugin[];
  online: ServerWithPlugin[];
  offline: number;
  needsCommand: boolean;
  onlineFlow: boolean;
  badge: (s: ServerWithPlugin) => RemovalBadge;
  removeLabel: string;
  removeEnabled: boolean;
}

export function removerPreview(selected: readonly ServerWithPlugin[], unloadCommand: string): RemoverPreview {
  const command = unloadCommand.trim();
  const transitional = selected.filter((s) => isTransitional(s.server_status));
  const online = selected.filter((s) => s.server_status === "Online");
  const needsCommand = online.length > 0 && command === "";
  return {
    transitional,
    online,
    offline: selected.length - transitional.length - online.length,
    needsCommand,
    onlineFlow: online.length > 0 && command !== "",
    // An online server without a command is not removable yet: it shows the plain "Remove" it will get once stopped.
    badge: (s) => (isTransitional(s.server_status) ? "Blocked" : s.server_status === "Online" && command !== "" ? "Unload + Remove" : "Remove"),
    removeLabel: `Remove from ${counted(selected.length, "server")}`,
    removeEnabled: selected.length > 0 && transitional.length === 0 && !needsCommand,
  };
}

export function removalSummary(results: readonly RemovalResult[]): { headline: string; counts: string; failed: number } {
  const removed = results.filter((r) => r.success && r.removed).length;
  const skipped = results.filter((r) => r.skipped).length;
  const failed = results.filter((r) => !r.success).length;
  const headline = failed === 0 ? "Plugin removal completed" : removed === 0 ? "Plugin removal failed" : "Some removals failed";
  return { headline, counts: `${removed} removed, ${skipped} skipped, ${failed} failed`, failed };
}
