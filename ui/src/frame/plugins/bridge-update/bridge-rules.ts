// Which servers run an older local-bridge plugin than the latest release, which of them may be
// updated now, and what an update's results say.

import type { BridgeRelease, BridgeServer, BridgeUpdateResult } from "../../../shell/records";

export type { BridgeRelease, BridgeServer, BridgeUpdateResult };

import { isOlderVersion } from "../../../services/version-compare";

// A server in one of these is between states: writing its plugin now would race the change.
export const BLOCKED_STATUSES: readonly string[] = ["Starting", "Updating", "CheckingUpdates", "Verifying", "Stopping"];

export const isBlocked = (s: { server_status: string }): boolean => BLOCKED_STATUSES.includes(s.server_status);

// Whether `installed` is older than `latest` by whole-number parts, a leading "v" ignored; a newer
// installed plugin is never offered a downgrade, and an unknown one is never listed.
export function bridgeOutdated(installed: string | null | undefined, latest: string | null | undefined): boolean {
  if (!installed?.trim() || !latest?.trim()) return false;
  return isOlderVersion(installed, latest);
}

export const outdatedServers = (servers: readonly BridgeServer[], release: BridgeRelease): BridgeServer[] =>
  servers.filter((s) => bridgeOutdated(s.plugin_version, release.tag_name));

// The selected servers the update may take, and the running ones among them (hot-reload names).
export function updateRequest(servers: readonly BridgeServer[], selected: ReadonlySet<string>): { profileUuids: string[]; useArkapiForUuids: string[] } {
  const chosen = servers.filter((s) => selected.has(s.profile_uuid) && !isBlocked(s));
  return { profileUuids: chosen.map((s) => s.profile_uuid), useArkapiForUuids: chosen.filter((s) => s.server_status === "Online").map((s) => s.profile_uuid) };
}

export function resultSummary(results: readonly BridgeUpdateResult[]): { headline: string; counts: string; failed: number } {
  const failed = results.filter((r) => !r.success).length;
  const succeeded = results.length - failed;
  const headline = failed === 0 ? "All servers updated successfully" : succeeded === 0 ? "Failed to update servers" : "Some updates failed";
  return { headline, counts: `${succeeded} succeeded, ${failed} failed`, failed };
}

// The selection with `uuid` put in or taken out.
export function toggled(selected: ReadonlySet<string>, uuid: string, on: boolean): ReadonlySet<string> {
  const next = new Set(selected);
  if (on) next.add(uuid);
  else next.delete(uuid);
  return next;
}
