// Port use across profiles, as the pages registered it; no back-end call.
export interface RegisteredPorts {
  profileName: string;
  port?: number | string | null;
  rconPort?: number | string | null;
  stagingRconPort?: number | string | null;
}
export interface PortConflict {
  profileName: string;
  profileUuid: string;
  port: number;
  source: "live" | "staging";
}
export type PortKind = "port" | "rconPort";

function asPort(v: number | string | null | undefined): number | undefined {
  if (v === null || v === undefined) return undefined;
  if (typeof v === "number") return Number.isFinite(v) ? v : undefined;
  const t = v.trim();
  if (t === "" || !/^\d+$/.test(t)) return undefined;
  return Number.parseInt(t, 10);
}

export function findPortConflicts(
  registry: ReadonlyMap<string, RegisteredPorts>,
  profileUuid: string,
  kind: PortKind,
  port: number | string | null | undefined,
): PortConflict[] {
  const p = asPort(port);
  if (p === undefined) return [];
  const out: PortConflict[] = [];
  for (const [uuid, other] of registry) {
    if (uuid === profileUuid) continue;
    if (kind === "port") {
      const game = asPort(other.port);
      if (game === undefined) continue;
      if (game === p) out.push({ profileName: other.profileName, profileUuid: uuid, port: game, source: "live" });
      // Each server also uses the port above its game port (the raw socket): P may hit the other's
      // raw port, and P's own raw port may hit the other's game port.
      if (game + 1 === p)
        out.push({ profileName: `${other.profileName} (Raw Port)`, profileUuid: uuid, port: p, source: "live" });
      if (game === p + 1)
        out.push({
          profileName: `${other.profileName} (conflicts with your Raw Port)`,
          profileUuid: uuid,
          port: p + 1,
          source: "live",
        });
    } else {
      const live = asPort(other.rconPort);
      const staged = asPort(other.stagingRconPort);
      if (live === p) out.push({ profileName: other.profileName, profileUuid: uuid, port: p, source: "live" });
      if (staged === p && staged !== live)
        out.push({ profileName: other.profileName, profileUuid: uuid, port: p, source: "staging" });
    }
  }
  return out;
}
