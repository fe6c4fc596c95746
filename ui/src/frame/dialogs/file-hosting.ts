// The file-hosting dialog's rules, apart from the page: group names, the port, the firewall rules'
// protocol and the admin list's ids.
import type { GlobalGroup } from "../../services/global-groups";
import type { ExistingFirewallRule } from "../../shell/contract";

export const DEFAULT_PORT = 8080;
export const FILE_RULE = "ARK Server - File Hosting Server";
export const FILE_RULE_NAMES = [`${FILE_RULE} - TCP`, `${FILE_RULE} - UDP`] as const;

// The back end's own rule for a group name, with its words, so a bad name is refused at "Add"
// before a save has run any of its steps.
export function groupNameError(name: string): string | null {
  if (name.length === 0 || name.length > 64) return "Group name must be between 1 and 64 characters";
  if (name.includes("..") || /[/\\]/.test(name)) return "Group name contains invalid characters";
  if (!/^[A-Za-z0-9_-]+$/.test(name)) return "Group name can only contain letters, numbers, underscores, and hyphens";
  return null;
}

// A name already taken, whatever its letter case, by a stored or a new group.
export function duplicateGroupError(name: string, taken: readonly string[]): string | null {
  const lower = name.toLowerCase();
  return taken.some((t) => t.toLowerCase() === lower) ? `A group named "${name}" already exists` : null;
}

export function portFrom(text: unknown): number {
  const n = typeof text === "number" ? text : Number.parseInt(String(text ?? "").trim(), 10);
  return Number.isInteger(n) && n >= 1 && n <= 65535 ? n : DEFAULT_PORT;
}

export interface GroupRow {
  name: string;
  isNew: boolean;
}

// The groups as shown: stored ones not marked for deletion and the new ones, by name in any case.
export function groupRows(stored: readonly GlobalGroup[], added: readonly string[], deleted: ReadonlySet<string>): GroupRow[] {
  const rows = [...stored.filter((g) => !deleted.has(g.name)).map((g) => ({ name: g.name, isNew: false })), ...added.map((name) => ({ name, isNew: true }))];
  return rows.sort((a, b) => a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
}

export interface RuleState {
  exists: boolean;
  active: boolean;
  protocol: "TCP" | "UDP" | "Both";
}

// The state of the file server's rules from what the firewall lists under their two names.
export function ruleState(rules: readonly Pick<ExistingFirewallRule, "name" | "enabled">[]): RuleState {
  if (rules.length === 0) return { exists: false, active: false, protocol: "Both" };
  const names = rules.map((r) => r.name);
  const tcp = names.some((n) => n.includes("- TCP"));
  const udp = names.some((n) => n.includes("- UDP"));
  return { exists: true, active: rules.some((r) => r.enabled === true), protocol: tcp && udp ? "Both" : udp ? "UDP" : tcp ? "TCP" : "Both" };
}

export function adminIds(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter(Boolean);
}
