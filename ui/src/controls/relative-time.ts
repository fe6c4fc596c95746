import { formatDateTime, fromUnixSeconds } from "./formats";

// How long ago a back-end time (Unix seconds) was: "Just now", minutes, hours and days floored, and
// the full local date and time from a week on.
export function formatRelativeTime(unixSeconds: number, nowMs: number = Date.now()): string {
  const d = Math.floor(nowMs / 1000) - unixSeconds;
  if (d < 60) return "Just now";
  if (d < 3600) return `${Math.floor(d / 60)}m ago`;
  if (d < 86400) return `${Math.floor(d / 3600)}h ago`;
  if (d < 604800) return `${Math.floor(d / 86400)}d ago`;
  return formatDateTime(fromUnixSeconds(unixSeconds));
}
