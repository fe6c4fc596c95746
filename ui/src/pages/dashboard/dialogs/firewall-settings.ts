// The firewall dialog's rules, apart from the page: the stored record, the port comparison and
// the questions asked before the rules are removed or switched.
import { protocolOf, type FirewallProtocol } from "../../../controls/firewall-protocol";
import type { FirewallSettings } from "../../../shell/contract";
import type { ProfileName } from "../../../services/profile-record";

export type ButtonResult = "idle" | "success" | "error";

// The stored row with its protocol read as one the dialog offers.
export type FirewallRecord = Omit<FirewallSettings, "protocol"> & { protocol: FirewallProtocol };

export const RULE_PREFIX = "ARK Server - ";
export const PORT_MISMATCH = "⚠️ Port mismatch detected - rules will be updated on next server start.";

// The back end's row, or null for none.
export function firewallRecordFrom(row: FirewallSettings | null): FirewallRecord | null {
  return row ? { ...row, protocol: protocolOf(row.protocol) } : null;
}

// The record a first save with management on stands for, until the dialog reads it again.
export function firstRecord(profile: ProfileName, protocol: FirewallProtocol, now: string): FirewallRecord {
  return {
    profile_uuid: profile.uuid,
    enabled: true,
    profile_name: profile.name,
    protocol,
    rule_name: RULE_PREFIX + profile.name,
    created_at: now,
    updated_at: now,
  };
}

function portSet(text: string): string[] {
  return [
    ...new Set(
      text
        .split(",")
        .map((p) => p.trim())
        .filter(Boolean),
    ),
  ].sort();
}

// The detection lists the game port first and the rules list theirs sorted, so the same ports in
// another order are no mismatch. Either side unknown (empty) is no mismatch either.
export function portsDiffer(detected: string | null, rules: string | null): boolean {
  if (!detected || !rules) return false;
  const a = portSet(detected);
  const b = portSet(rules);
  if (a.length === 0 || b.length === 0) return false;
  return a.length !== b.length || a.some((p, i) => p !== b[i]);
}

export function removeQuestion(profileName: string): string {
  return `Are you sure you want to remove firewall settings for "${profileName}"? This will delete the Windows Firewall rules as well.`;
}

export function toggleQuestion(active: boolean, profileName: string): string {
  const verb = active ? "disable" : "enable";
  return `Are you sure you want to ${verb} the firewall rules for "${profileName}"? This will ${verb} the Windows Firewall rules but keep the firewall settings.`;
}

export type FirewallButton = "save" | "remove" | "toggle";

const CAPTIONS: Record<FirewallButton, { idle: string; busy: string; success: string }> = {
  save: { idle: "Save", busy: "Saving...", success: "Saved!" },
  remove: { idle: "Remove", busy: "Removing...", success: "Removed!" },
  toggle: { idle: "", busy: "", success: "Success!" },
};

// A button's caption: its progressive form while busy, then its result for a moment.
export function buttonCaption(button: FirewallButton, busy: boolean, result: ButtonResult, active = false): string {
  const c = CAPTIONS[button];
  if (busy) return button === "toggle" ? (active ? "Disabling..." : "Enabling...") : c.busy;
  if (result === "success") return c.success;
  if (result === "error") return "Failed";
  return button === "toggle" ? (active ? "Disable Rules" : "Enable Rules") : c.idle;
}
