import type { ArgsOf } from "../../shell";
import type { DatabaseWipeConfig, ServerWipeSchedule, WipeOptions, WipeScheduleType as ScheduleType } from "../../shell/contract";
import { validateCron } from "../cron/cron";

// The wipe schedules as the back end lists them, and the pure rules of the schedule dialog: the
// form, its checks, the save request, the database wipes and the sync plan.

// A stored schedule keeps its type as text (one outside the set is listed, and never runs).
export type { ScheduleType };
export type IntervalUnit = "minutes" | "hours" | "days";

export type DatabaseWipe = DatabaseWipeConfig;
export type { WipeOptions };
export type WipeSchedule = ServerWipeSchedule;

export const withSchedule = (list: readonly WipeSchedule[], s: WipeSchedule) => (list.some((x) => x.id === s.id) ? list.map((x) => (x.id === s.id ? s : x)) : [...list, s]);

// A JSON text or an object as an object; anything else as an empty one.
export function parsedObject(value: unknown): Record<string, unknown> {
  if (value && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
  if (typeof value !== "string") return {};
  try {
    const v = JSON.parse(value);
    return v && typeof v === "object" && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

export const DEFAULT_OPTIONS: WipeOptions = { wipe_logs: true, wipe_saved_arks: true, wipe_cluster: false, wipe_save_games: false, wipe_crashes: false, database_wipes: [] };

export function newDatabaseWipe(position: number): DatabaseWipe {
  return { enabled: true, name: `Database ${position}`, host: "localhost", port: 3306, user: "root", password: "", database: "", tables: [], drop_entire_database: false };
}

export function optionsOf(value: unknown): WipeOptions {
  const o = parsedObject(value) as Partial<WipeOptions>;
  return { ...DEFAULT_OPTIONS, ...o, database_wipes: Array.isArray(o.database_wipes) ? o.database_wipes : [] };
}

// A port field's text: anything but a number is the MySQL default.
export function portOf(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : 3306;
}

export function tablesOf(text: string): string[] {
  return text
    .split(",")
    .map((t) => t.trim())
    .filter(Boolean);
}

export function withTable(text: string, table: string): string {
  const have = tablesOf(text);
  return have.includes(table) ? text : [...have, table].join(", ");
}

export function tablesBadge(d: Pick<DatabaseWipe, "drop_entire_database" | "tables">): string {
  if (d.drop_entire_database) return "Drop All";
  const n = d.tables.length;
  if (n === 0) return "No tables";
  return `${n} ${n === 1 ? "table" : "tables"}`;
}

export interface WipeForm {
  type: ScheduleType;
  value: Record<string, unknown>;
  datetime: Date | null;
  options: WipeOptions;
  shutdownReason: string;
  autoRestart: boolean;
  backupBeforeWipe: boolean;
  changeMap: boolean;
  mapAfterWipe: string;
  enabled: boolean;
}

export const DEFAULT_FORM: WipeForm = {
  type: "one_time",
  value: {},
  datetime: null,
  options: DEFAULT_OPTIONS,
  shutdownReason: "",
  autoRestart: true,
  backupBeforeWipe: false,
  changeMap: false,
  mapAfterWipe: "",
  enabled: false,
};

const TYPES: Record<ScheduleType, true> = { one_time: true, interval: true, daily: true, cron: true };
const isType = (t: string): t is ScheduleType => Object.hasOwn(TYPES, t);

export function formOf(s: WipeSchedule | null | undefined): WipeForm {
  if (!s) return DEFAULT_FORM;
  const value = parsedObject(s.schedule_value);
  const when = typeof value.datetime === "string" ? new Date(value.datetime) : null;
  return {
    type: isType(s.schedule_type) ? s.schedule_type : "one_time",
    value,
    datetime: when && !Number.isNaN(when.getTime()) ? when : null,
    options: optionsOf(s.wipe_options),
    shutdownReason: s.shutdown_reason ?? "",
    autoRestart: s.auto_restart,
    backupBeforeWipe: s.backup_before_wipe,
    changeMap: s.change_map_after_wipe ?? false,
    mapAfterWipe: s.map_after_wipe ?? "",
    enabled: s.enabled,
  };
}

export const DEFAULT_DAILY_TIME = "12:00";
export const DEFAULT_CRON = "0 0 * * *";

export type FieldErrors = Partial<Record<"options" | "datetime" | "interval" | "unit" | "time" | "cron", string>>;

// Every refusal of the form at once, keyed by the field it is shown under.
export function formErrors(f: WipeForm): FieldErrors {
  const e: FieldErrors = {};
  const o = f.options;
  const folder = o.wipe_logs || o.wipe_saved_arks || o.wipe_cluster || o.wipe_save_games || o.wipe_crashes;
  if (!folder && !o.database_wipes.some((d) => d.enabled)) e.options = "At least one wipe option (folder or database) must be selected";
  if (f.type === "one_time" && !f.datetime) e.datetime = "Date and time are required for one-time schedules";
  if (f.type === "interval") {
    const n = f.value.interval;
    if (typeof n !== "number" || !(n > 0)) e.interval = "Interval must be greater than 0";
    if (!f.value.unit) e.unit = "Time unit is required";
  }
  if (f.type === "daily" && !(f.value.time ?? DEFAULT_DAILY_TIME)) e.time = "Time is required for daily schedules";
  if (f.type === "cron") {
    const c = typeof f.value.expression === "string" ? f.value.expression.trim() : "";
    if (!c) e.cron = "Cron expression is required";
    else if (c.split(/\s+/).length !== 5) e.cron = "Invalid format: Expected 5 fields (minute hour day month weekday)";
    else if (!validateCron(c).valid) e.cron = "Invalid cron expression";
  }
  return e;
}

// A one-time wipe must lie ahead of `now`.
export const inThePast = (f: WipeForm, now: Date) => f.type === "one_time" && f.datetime !== null && f.datetime.getTime() <= now.getTime();

export function scheduleValueOf(f: WipeForm): Record<string, unknown> {
  switch (f.type) {
    case "one_time":
      return { datetime: f.datetime ? f.datetime.toISOString() : "" };
    case "interval":
      return { interval: f.value.interval, unit: f.value.unit };
    case "daily":
      return { time: (f.value.time as string | undefined) || DEFAULT_DAILY_TIME };
    case "cron":
      return { expression: typeof f.value.expression === "string" ? f.value.expression.trim() : "" };
  }
}

// A save names the schedule it updates, or the profile whose schedule it creates; the switch state
// is set after, when it differs from what the back end stored.
export type SaveRequest = ArgsOf<"create_server_wipe_schedule"> & Partial<Pick<ServerWipeSchedule, "id" | "enabled">>;

export function saveRequestOf(f: WipeForm, profileUuid: string, id?: number): SaveRequest {
  const reason = f.shutdownReason.trim();
  return {
    ...(id !== undefined ? { id } : {}),
    profile_uuid: profileUuid,
    schedule_type: f.type,
    schedule_value: JSON.stringify(scheduleValueOf(f)),
    wipe_options: f.options,
    shutdown_reason: reason ? f.shutdownReason : null,
    auto_restart: f.autoRestart,
    backup_before_wipe: f.backupBeforeWipe,
    change_map_after_wipe: f.changeMap,
    map_after_wipe: f.changeMap && f.mapAfterWipe ? f.mapAfterWipe : null,
    enabled: f.enabled,
  };
}

// The fields a schedule's copy on another server carries: no map change, the source's switch.
export function syncFieldsOf(source: WipeSchedule): Omit<ArgsOf<"update_server_wipe_schedule">, "id"> {
  return {
    schedule_type: source.schedule_type,
    schedule_value: source.schedule_value,
    wipe_options: optionsOf(source.wipe_options),
    shutdown_reason: source.shutdown_reason ?? null,
    auto_restart: source.auto_restart,
    backup_before_wipe: source.backup_before_wipe,
    change_map_after_wipe: false,
    map_after_wipe: null,
  };
}

export type SyncStep = { kind: "update"; id: number; enabled: boolean } | { kind: "create"; profile_uuid: string; enabled: boolean };

// A target that has a schedule has it replaced, so it never ends with two; the copy is then
// switched to the source's state, as a created one starts enabled.
export function syncStepOf(targetUuid: string, listed: readonly WipeSchedule[], source: WipeSchedule): SyncStep {
  const own = listed.find((s) => s.profile_uuid === targetUuid) ?? listed[0];
  return own ? { kind: "update", id: own.id, enabled: source.enabled } : { kind: "create", profile_uuid: targetUuid, enabled: source.enabled };
}

const servers = (n: number) => `${n} ${n === 1 ? "server" : "servers"}`;
export function syncSummary(done: number, failed: number): { ok: boolean; text: string } {
  return failed === 0 ? { ok: true, text: `Schedule synced to ${servers(done)}` } : { ok: false, text: `Synced to ${servers(done)}, failed for ${failed}` };
}

const UNIT_MS: Record<IntervalUnit, number> = { minutes: 60_000, hours: 3_600_000, days: 86_400_000 };
export function intervalEstimate(value: Record<string, unknown>, now: Date): Date | null {
  const n = value.interval;
  const unit = value.unit as IntervalUnit | undefined;
  if (typeof n !== "number" || !(n > 0) || !unit || !(unit in UNIT_MS)) return null;
  return new Date(now.getTime() + n * UNIT_MS[unit]);
}

export function dailyNext(time: string, now: Date): Date | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(time);
  if (!m) return null;
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), Number(m[1]), Number(m[2]));
  if (at <= now) at.setDate(at.getDate() + 1);
  return at;
}

// The mod ids of a map entry ("123, 456"), or none.
export function modIdsOf(modId: string | null | undefined): string[] {
  return (modId ?? "")
    .split(",")
    .map((m) => m.trim())
    .filter(Boolean);
}

// Where a wipe puts its backup, as the back end decides it: in the backup folder, or without one
// in "Backups" beside the folder that holds the server's own.
export function wipeBackupHint(backupFolder: string): string {
  const folder = backupFolder.trim().replace(/[\\/]+$/, "");
  const sep = folder.includes("\\") && !folder.includes("/") ? "\\" : "/";
  const where = folder
    ? `${folder}${sep}automated_wipe_backups${sep}<wipe id>`
    : "Backups/automated_wipe_backups/<wipe id> beside the folder that holds the server's folder, as no backup folder is set";
  return `Create backup of wipe folders before deletion (stored in ${where})`;
}
