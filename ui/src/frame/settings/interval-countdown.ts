// The countdown texts and progress of the periodic player backups and the update checks.
import { counted } from "../../controls/counted";

export const COUNTDOWN_TICK_MS = 1_000;
// While the next time is unknown or past, it is read again at most this often.
export const COUNTDOWN_REREAD_MS = 5_000;

// "45 minutes", "1 hour", "2 hours", "1h 30m"; a day or more reads "24 hours".
export function intervalText(minutes: number): string {
  if (minutes < 60) return counted(minutes, "minute");
  if (minutes >= 1440) return "24 hours";
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? counted(hours, "hour") : `${hours}h ${rest}m`;
}

function parts(ms: number): { d: number; h: number; m: number; s: number } {
  const total = Math.max(0, Math.floor(ms / 1000));
  return { d: Math.floor(total / 86_400), h: Math.floor((total % 86_400) / 3600), m: Math.floor((total % 3600) / 60), s: total % 60 };
}

// Time left as "1h 2m 3s"; the hours are left out when there are none. Days count as hours.
export function timeLeftHours(ms: number): string {
  const { d, h, m, s } = parts(ms);
  const hours = d * 24 + h;
  return `${hours > 0 ? `${hours}h ` : ""}${m}m ${s}s`;
}

// Time left as "2d 3h 0m 0s": days only when there are some, hours when days or hours are.
export function timeLeftDays(ms: number): string {
  const { d, h, m, s } = parts(ms);
  return `${d > 0 ? `${d}d ` : ""}${d > 0 || h > 0 ? `${h}h ` : ""}${m}m ${s}s`;
}

// Whole percentage of the current interval gone: the interval ends at `next`, so it began one
// interval earlier; the elapsed part is kept between 0 and the interval (at least `floorMs`).
export function intervalProgress(now: number, next: number, intervalMs: number, floorMs: number): number {
  const interval = Math.max(floorMs, intervalMs);
  const elapsed = Math.min(interval, Math.max(0, now - next + interval));
  return Math.round((elapsed / interval) * 100);
}

// Whether a next time should be read again now: unknown or passed, and the last read long enough ago.
export function rereadDue(next: number | null, now: number, lastRead: number): boolean {
  return (next === null || next <= now) && now - lastRead >= COUNTDOWN_REREAD_MS;
}
