// The texts of the configuration page's live status line.
import type { ServerResourceUsage } from "../../services/GlobalServerResourceProvider";
import type { PlayerData } from "../../services/player-data";

const ACTIVE = new Set(["Online", "Starting", "Updating", "Stopping"]);

export function isActiveStatus(status: string): boolean {
  return ACTIVE.has(status);
}

export function statusDotColour(status: string): "green" | "yellow" | "purple" | "red" | "grey" {
  if (status === "Online") return "green";
  if (status === "Starting") return "yellow";
  if (status === "Updating") return "purple";
  if (status === "Stopping") return "red";
  return "grey";
}

export function versionText(version: string | null | undefined): string {
  return version ? `v${version}` : "Version: Unknown";
}

export function cpuText(status: string, usage: ServerResourceUsage | undefined): string {
  if (!usage && isActiveStatus(status)) return "CPU: ...";
  const cpu = usage?.cpuUsage ?? 0;
  return cpu > 0 ? `CPU: ${cpu.toFixed(1)}%` : "CPU: N/A";
}

export function memoryText(status: string, usage: ServerResourceUsage | undefined): string {
  if (!usage && isActiveStatus(status)) return "Mem: ...";
  const mb = usage?.memoryUsageMb ?? 0;
  if (mb <= 0) return "Mem: N/A";
  return mb >= 1024 ? `Mem: ${(mb / 1024).toFixed(1)} GB` : `Mem: ${Math.round(mb)} MB`;
}

export function rconText(status: string, connected: boolean | undefined): string {
  if (!isActiveStatus(status)) return "RCON: Offline";
  if (connected === undefined) return "RCON: Unknown";
  return connected ? "RCON: Connected" : "RCON: Disconnected";
}

export function playersText(status: string, data: PlayerData): string {
  if (!isActiveStatus(status)) return "Players: Offline";
  if (data.isLoading) return "Players: ...";
  return `Players: ${data.playerCount ?? 0}/${data.maxPlayers ?? 120}`;
}
