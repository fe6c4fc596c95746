import type { ServerGroup } from "../../services/installed-servers";

type Names = ReadonlyMap<string, string>;

export const DEFAULT_GROUP_COLOR = "#3B82F6";

export function filterGroups(groups: readonly ServerGroup[], search: string, names: Names): ServerGroup[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return [...groups];
  return groups.filter((g) => [g.name, g.description ?? "", ...g.members.map((m) => names.get(m) ?? "")].some((t) => t.toLowerCase().includes(needle)));
}

// The first two members by name, then "+<n> more".
export function groupServersText(members: readonly string[], names: Names): string {
  const shown = members.slice(0, 2).map((m) => names.get(m) ?? "Unknown Server");
  return members.length > 2 ? `${shown.join(", ")} +${members.length - 2} more` : shown.join(", ");
}

// The edit dialog lists only installed servers: members it does not list stay in the group.
export function editedMembers(stored: readonly string[], installed: readonly string[], checked: readonly string[]): string[] {
  const listed = new Set(installed);
  return [...stored.filter((m) => !listed.has(m)), ...checked.filter((m) => listed.has(m))];
}
