import { AlertTriangle } from "lucide-react";
import { useEffect, useRef } from "react";
import type { ProfileMetadata } from "../../services/metadata";
import type { PortConflict } from "../../services/port-conflicts";
import { usePortConflict } from "../../services/PortConflictProvider";
import type { PageProfile } from "../../services/profile-record";

// The ports of every profile whose configuration the dashboard has read, so that each card can name
// the other profiles on its ports: two servers on one RCON port answer each other's commands.
export function useRegisterProfilePorts(profiles: readonly PageProfile[], metadata: Record<string, ProfileMetadata>) {
  const { registerPorts, unregisterProfile } = usePortConflict();
  const registered = useRef(new Set<string>());
  useEffect(() => {
    const now = new Set<string>();
    for (const p of profiles) {
      const m = metadata[p.uuid];
      if (!m) continue;
      registerPorts(p.uuid, p.name, m.serverPort, m.rconEnabled ? m.rconPort : null);
      now.add(p.uuid);
    }
    for (const uuid of registered.current) if (!now.has(uuid)) unregisterProfile(uuid);
    registered.current = now;
  }, [profiles, metadata, registerPorts, unregisterProfile]);
}

export function portClashText(c: PortConflict, kind: "Port" | "RCON port"): string {
  return `${kind} ${c.port} is also used by ${c.profileName}`;
}

// The clashes of one card's ports with the other profiles', one line each.
export function PortClashNotice({ profile, metadata }: { profile: PageProfile; metadata: ProfileMetadata | undefined }) {
  const { getPortConflicts } = usePortConflict();
  if (!metadata) return null;
  const lines = [
    ...getPortConflicts(profile.uuid, "port", metadata.serverPort).map((c) => portClashText(c, "Port")),
    ...(metadata.rconEnabled
      ? getPortConflicts(profile.uuid, "rconPort", metadata.rconPort).map((c) => portClashText(c, "RCON port"))
      : []),
  ];
  if (lines.length === 0) return null;
  return (
    <div className="port-clash text-yellow small" role="alert" data-testid="port-clash">
      {lines.map((l) => (
        <div key={l}>
          <AlertTriangle size={11} aria-hidden /> {l}
        </div>
      ))}
    </div>
  );
}
