// The next automated restart or shutdown of a server, computed in local time from its stored
// configuration (the dashboard card and the configuration page both show it), and the countdown
// texts its card shows.
import { nextRuns } from "../controls/cron/cron";
import type { AutomatedRestart, AutomatedShutdown } from "../shell/contract";

const WEEKDAYS = ["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"] as const;
type Weekday = (typeof WEEKDAYS)[number];

// What the next run is computed from: a stored restart or shutdown row, or the configuration
// page's copy of one, which holds its own kind's time.
export type AutomatedScheduleConfig = Pick<AutomatedRestart | AutomatedShutdown, "enabled" | "schedule_type" | "schedule_value" | Weekday> &
  Partial<Pick<AutomatedRestart, "restart_time"> & Pick<AutomatedShutdown, "shutdown_time">>;

const UNIT_MS: Record<string, number> = { minutes: 60_000, hours: 3_600_000, days: 86_400_000 };

function parseTime(text: string | null | undefined): { h: number; m: number } | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec((text ?? "").trim());
  if (!match) return null;
  const h = Number(match[1]);
  const m = Number(match[2]);
  return h < 24 && m < 60 ? { h, m } : null;
}

// A stored schedule value as an object, or null when it is not one.
export function parseJson(text: string | null | undefined): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const v: unknown = JSON.parse(text);
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function atTime(day: Date, offsetDays: number, h: number, m: number): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate() + offsetDays, h, m, 0, 0);
}

function weekly(config: AutomatedScheduleConfig, time: string | null | undefined, now: Date): Date | null {
  const t = parseTime(time);
  if (!t || !WEEKDAYS.some((d) => config[d] === true)) return null;
  // Today and the seven days after it: a schedule whose only day is today, with today's time gone,
  // runs on the same weekday next week.
  for (let offset = 0; offset <= 7; offset++) {
    const candidate = atTime(now, offset, t.h, t.m);
    if (config[WEEKDAYS[candidate.getDay()]] === true && candidate > now) return candidate;
  }
  return null;
}

function daily(config: AutomatedScheduleConfig, time: string | null | undefined, now: Date): Date | null {
  let text = time || "03:00";
  if (config.schedule_value && config.schedule_value !== "{}") {
    const value = parseJson(config.schedule_value);
    if (value && typeof value.time === "string") text = value.time;
  }
  const t = parseTime(text);
  if (!t) return null;
  const today = atTime(now, 0, t.h, t.m);
  return today > now ? today : atTime(now, 1, t.h, t.m);
}

function interval(config: AutomatedScheduleConfig, now: Date): Date | null {
  const value = parseJson(config.schedule_value);
  if (!value) return null;
  const every = value.interval;
  const unit = UNIT_MS[typeof value.unit === "string" ? value.unit : ""];
  if (typeof every !== "number" || !(every > 0) || !unit) return null;
  const period = every * unit;
  const start = typeof value.start_time === "number" ? value.start_time * 1000 : 0;
  if (start <= 0) return new Date(now.getTime() + period);
  if (start >= now.getTime()) return new Date(start);
  return new Date(start + Math.ceil((now.getTime() - start) / period) * period);
}

// Every field of the five counts, as the back end reads them.
function cron(config: AutomatedScheduleConfig, now: Date): Date | null {
  const value = parseJson(config.schedule_value);
  const expression = value && typeof value.expression === "string" ? value.expression : "";
  return nextRuns(expression, 1, now)[0] ?? null;
}

// The next run after `now`, or null for a disabled, missing or unreadable schedule.
export function nextRun(config: AutomatedScheduleConfig | null | undefined, now: Date = new Date()): Date | null {
  if (!config || !config.enabled) return null;
  const time = config.restart_time ?? config.shutdown_time;
  switch (config.schedule_type || "weekly") {
    case "weekly":
      return weekly(config, time, now);
    case "daily":
      return daily(config, time, now);
    case "interval":
      return interval(config, now);
    case "cron":
      return cron(config, now);
    default:
      return null;
  }
}

export interface CountdownContext {
  // Restarts of a server that skips offline servers read "Skipping" once due while it is off.
  skipsOffline?: boolean;
  running?: boolean;
}

// "N/A" without a next time, "<h>h <m>m" or "<m>m" ahead, and "Due now" (or "Skipping") once the
// time has come, until the next time is computed again.
export function countdownText(next: Date | null, now: Date, ctx: CountdownContext = {}): string {
  if (!next) return "N/A";
  const t = next.getTime() - now.getTime();
  if (t <= 0) return ctx.skipsOffline && !ctx.running ? "Skipping" : "Due now";
  const h = Math.floor(t / 3_600_000);
  const m = Math.floor((t % 3_600_000) / 60_000);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

export interface ScheduleTileInput {
  enabled: boolean;
  next: Date | null;
  countdown: string;
  skipsOffline?: boolean;
}

// The tooltip of the Restarts or Shutdowns tile.
export function scheduleTooltip(kind: "restart" | "shutdown", s: ScheduleTileInput): string {
  const lines = [`Automated ${kind}s: ${s.enabled ? "Enabled" : "Disabled"}`];
  if (s.enabled && s.next) {
    lines.push(`Next ${kind}: ${s.next.toLocaleString()}`);
    if (kind === "restart") {
      if (s.countdown === "Skipping") lines.push("Will be skipped (server offline)");
      else if (s.skipsOffline) lines.push("Skip if offline: enabled");
    }
  }
  return lines.join("\n");
}
