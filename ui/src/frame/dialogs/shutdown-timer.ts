import type { ServerShutdownSettings as ShutdownTimerSettings } from "../../shell/contract";

export type { ShutdownTimerSettings };

export const DEFAULT_SHUTDOWN_TIMER: ShutdownTimerSettings = {
  check_players_online: true,
  timer_minutes: 10,
  warning_message: "Server shutdown required. Server will shutdown in {time}. Please logout before shutdown to prevent character corruption.\n\n{reason}",
  final_minute_message: "Server shutdown required. Server will shutdown in 1 minute. Please logout before shutdown to prevent character corruption.",
  shutdown_now_message: "Server shutdown required. Server is shutting down now.",
  world_save_message: "Server shutdown required. Server is about to shutdown, performing a world save.",
  cancel_message: "Server shutdown has been cancelled.\n\n{reason}",
  warning_percentages: [100, 75, 50, 25, 10],
  time_label_minute: "minute",
  time_label_minutes: "minutes",
  time_label_second: "second",
  time_label_seconds: "seconds",
  reason_label: "Reason: ",
};

// The stored settings with the warnings from the largest share down, as the dialog lists them.
export function completeShutdownSettings(stored: ShutdownTimerSettings): ShutdownTimerSettings {
  return { ...stored, warning_percentages: [...stored.warning_percentages].sort((a, b) => b - a) };
}

// How much of the countdown is left at a share of it: "7m 30s", "1h", "6s".
export function remainingTime(timerMinutes: number, percentage: number): string {
  const s = Math.floor((timerMinutes * 60 * percentage) / 100);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  const parts: string[] = [];
  if (h > 0) parts.push(`${h}h`);
  if (m > 0) parts.push(`${m}m`);
  if (r > 0 || parts.length === 0) parts.push(`${r}s`);
  return parts.join(" ");
}

export function addPercentage(list: readonly number[], typed: string): { list: number[] } | { error: string } {
  const text = typed.trim();
  const p = /^-?\d+$/.test(text) ? Number(text) : NaN;
  if (!Number.isInteger(p) || p < 1 || p > 100) return { error: "Percentage must be between 1 and 100" };
  if (list.includes(p)) return { error: "This percentage already exists" };
  return { list: [...list, p].sort((a, b) => b - a) };
}
