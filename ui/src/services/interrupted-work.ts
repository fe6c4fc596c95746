// Long work that an end of the Server Manager cut short (an installation, a verification, a backup,
// ...), as the back end recorded it, and what a card says of it.
import type { InterruptedWork, LongWorkKind } from "../shell/contract";

export type { InterruptedWork };

// Keyed by every kind, so a kind added on the back end does not compile here until it has its
// advice. A record of a kind the back end does not know (another version wrote it) has none.
const ADVICE: Record<LongWorkKind, string> = {
  install: "Install the server again to finish it.",
  verify: "Verify the server files again.",
  update: "Verify the server files before the next start.",
  steamcmd_install: "Download SteamCMD again.",
  framework_install: "Install the plugin framework again.",
  plugin_install: "Install the plugin again.",
  backup: "Its archive may be incomplete: make the backup again.",
  restore: "The files may be partly restored: restore the backup again.",
  copy: "Check the install path and its files.",
  sync: "Sync it again.",
  wipe: "Its backup folder, if any, is marked .incomplete: check the server's files.",
};

// "The server installation was interrupted: The Server Manager restarted."
export function interruptedText(w: InterruptedWork): string {
  const label = w.label.charAt(0).toUpperCase() + w.label.slice(1);
  return `${label} was interrupted: ${w.reason}.`;
}

export function interruptedAdvice(w: InterruptedWork): string | undefined {
  return w.kind === null ? undefined : ADVICE[w.kind];
}

// The records of each profile, oldest first, the latest of each kind of work only (those of a kind
// this program does not know each stand alone); those of no profile are left out.
export function interruptedByProfile(rows: readonly InterruptedWork[]): [string, InterruptedWork[]][] {
  const latest = new Map<string, Map<string, InterruptedWork>>();
  for (const r of rows) {
    if (!r.profile_uuid) continue;
    const kinds = latest.get(r.profile_uuid) ?? new Map<string, InterruptedWork>();
    const key = r.kind ?? `#${r.id}`;
    const kept = kinds.get(key);
    if (!kept || kept.id < r.id) kinds.set(key, r);
    latest.set(r.profile_uuid, kinds);
  }
  return [...latest].map(([uuid, kinds]) => [uuid, [...kinds.values()].sort((a, b) => a.id - b.id)]);
}
