// The CPU affinity dialog's rules, apart from the page: the priority classes, the chosen cores and
// how many other servers each core is pinned to.
import type { ProfileCpuAffinity } from "../../../shell/contract";
import type { ProfileName } from "../../../services/profile-record";

export const PRIORITY_OPTIONS = [
  ["low", "Low"],
  ["below normal", "Below Normal"],
  ["normal", "Normal"],
  ["above normal", "Above Normal"],
  ["high", "High"],
] as const;

export type Priority = (typeof PRIORITY_OPTIONS)[number][0];

// A stored priority in any letter case; "normal" for none or an unknown one.
export function priorityOf(stored: string | null): Priority {
  const text = (stored ?? "").trim().toLowerCase().replace(/\s+/g, " ");
  return PRIORITY_OPTIONS.find(([v]) => v === text)?.[0] ?? "normal";
}

export type ProfileCores = ProfileCpuAffinity;

export type CoreUser = ProfileName;

// For each core, the other profiles pinned to it, by name. A core listed twice counts once; with a
// known core count, cores the machine does not have are ignored.
export function coreUsage(profiles: readonly ProfileCores[], selfUuid: string, coreCount: number): Map<number, CoreUser[]> {
  const usage = new Map<number, CoreUser[]>();
  for (const p of profiles) {
    if (p.uuid === selfUuid) continue;
    for (const core of new Set(p.cpu_affinity_cores ?? [])) {
      if (!Number.isInteger(core) || core < 0 || (coreCount > 0 && core >= coreCount)) continue;
      const users = usage.get(core) ?? [];
      users.push({ uuid: p.uuid, name: p.name });
      usage.set(core, users);
    }
  }
  for (const users of usage.values()) users.sort((a, b) => a.name.localeCompare(b.name));
  return usage;
}

export function allCores(count: number): Set<number> {
  return new Set(Array.from({ length: Math.max(0, count) }, (_, i) => i));
}

export function invertCores(selected: ReadonlySet<number>, count: number): Set<number> {
  return new Set([...allCores(count)].filter((c) => !selected.has(c)));
}

export function sortedCores(selected: ReadonlySet<number>): number[] {
  return [...selected].sort((a, b) => a - b);
}

export function coreTooltip(users: readonly CoreUser[]): string {
  return ["Core in use", "This core is already used by:", ...users.map((u) => `• ${u.name}`)].join("\n");
}

// The toast after a save: its title and description.
export function savedToast(cores: readonly number[]): [string, string | undefined] {
  if (cores.length === 0) return ["Affinity disabled", undefined];
  return ["CPU affinity saved", `${cores.length} core(s) selected`];
}
