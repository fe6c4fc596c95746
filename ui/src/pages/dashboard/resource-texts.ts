// Texts of the system resource panel.
import { formatBytes } from "../../controls/formats";
import type { MemoryInfo } from "../../shell/contract";

export function byteSize(bytes: number): string {
  return formatBytes(bytes, { allowTerabytes: true });
}

const RATE_UNITS = ["B/s", "KB/s", "MB/s", "GB/s"];

export function byteRate(bytesPerSecond: number): string {
  if (!Number.isFinite(bytesPerSecond) || bytesPerSecond <= 0) return "0 B/s";
  const i = Math.min(RATE_UNITS.length - 1, Math.floor(Math.log(bytesPerSecond) / Math.log(1024)));
  return `${String(Math.round((bytesPerSecond / 1024 ** i) * 10) / 10)} ${RATE_UNITS[i]}`;
}

export function memoryDetails(info: Partial<Pick<MemoryInfo, "memoryType" | "speedMHz" | "speedIsMixed">> | null): string {
  const parts: string[] = [];
  if (info?.memoryType && info.memoryType !== "Unknown") parts.push(info.memoryType);
  const mhz = info?.speedMHz ?? 0;
  if (mhz > 0) {
    const ghz = (mhz / 1000).toFixed(2).replace(/\.00$/, "");
    parts.push(`${info?.speedIsMixed ? "Up to " : ""}${mhz} MHz (${ghz} GHz)`);
  }
  return parts.length > 0 ? parts.join(" | ") : "RAM details unavailable";
}

export function linkSpeed(bps: number | null | undefined): string {
  if (!bps || bps <= 0) return "Unknown link speed";
  if (bps >= 1e9) return `${String(Math.round((bps / 1e9) * 10) / 10)} Gbps`;
  return `${Math.round(bps / 1e6)} Mbps`;
}

// 10 MiB/s fills a network bar.
export function rateShare(bytesPerSecond: number): number {
  return Math.min((bytesPerSecond / 1048576) * 10, 100);
}
