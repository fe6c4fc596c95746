import type { PlayerData } from "../services/player-data";

export interface ServerForCount {
  name: string;
  status: string;
  player?: PlayerData;
}

export function playerCountSummary(servers: readonly ServerForCount[]): { total: number; text: string; hint: string } {
  const online = servers.filter((s) => s.status === "Online");
  const total = online.reduce((n, s) => n + (s.player?.playerCount ?? 0), 0);
  const lines = online.map((s) => {
    const count = s.player?.playerCount ?? 0;
    const max = s.player?.maxPlayers;
    return `${s.name}: ${count}${max !== undefined && max !== null ? `/${max}` : ""} players`;
  });
  const hint = [`Players Online (${total} total)`, ...(lines.length > 0 ? lines : ["No servers online"])].join("\n");
  return { total, text: `${total} Online`, hint };
}
