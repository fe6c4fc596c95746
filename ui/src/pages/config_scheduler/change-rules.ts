// The pure rules of the config scheduler page: the table's cells, what may be enabled, the editor's
// form with its completeness and request, the history's target names, filters and export records.

import type { ConfigScheduledChange as ScheduledChange } from "../../shell/contract";

export type { ScheduledChange };

import { counted } from "../../controls/counted";
import { splitFields, validateCron, type CronTexts } from "../../controls/cron/cron";
import type { DayRange } from "../../controls/DateRangePicker";
import type { ConfigEntryInput, ConfigSchedulerHistoryEntry, CreateConfigScheduledChangeRequestInput } from "../../shell/contract";
import type { Filled } from "../../services/record-forms";

export type ConfigType = "game_ini" | "game_user_settings" | "dynamic_config";
export type ScheduleKind = "one_time" | "interval" | "daily" | "cron";
export type IntervalUnit = "minutes" | "hours" | "days";

export const CONFIG_TYPES: readonly (readonly [ConfigType, string])[] = [
  ["game_ini", "Game.ini"],
  ["game_user_settings", "GameUserSettings.ini"],
  ["dynamic_config", "DynamicConfig.txt"],
];

export const SCHEDULE_KINDS: readonly (readonly [ScheduleKind, string])[] = [
  ["one_time", "One Time"],
  ["interval", "Interval"],
  ["daily", "Daily"],
  ["cron", "Cron"],
];

export function fileName(type: string): string {
  return CONFIG_TYPES.find(([t]) => t === type)?.[1] ?? type;
}

export function scheduleLabel(type: string): string {
  return SCHEDULE_KINDS.find(([t]) => t === type)?.[1] ?? type;
}

export type HistoryEntry = Omit<ConfigSchedulerHistoryEntry, "scheduled_change_id">;

// A find-and-replace pair of a repeated key: an empty `match` adds a line, an empty `value` removes
// the matched one.
export interface Pair {
  match: string;
  value: string;
}

export function parsePairs(text: string): Pair[] | null {
  try {
    const list: unknown = JSON.parse(text);
    if (!Array.isArray(list)) return null;
    return list.map((p) => ({ match: String((p as Pair)?.match ?? ""), value: String((p as Pair)?.value ?? "") }));
  } catch {
    return null;
  }
}

// ---- Table cells

export function keyCell(c: Pick<ScheduledChange, "key" | "section" | "is_multikey" | "config_entries">): { text: string; tooltip: string } {
  const entries = c.config_entries ?? [];
  if (entries.length > 0) {
    const lines = entries.map((e) => `${e.section ? `[${e.section}] ` : ""}${e.key}=${e.is_multikey ? pairsSummary(e.value) : e.value}`);
    return { text: counted(entries.length, "entry", "entries"), tooltip: lines.join("\n") };
  }
  return { text: c.is_multikey ? `${c.key} (multi)` : c.key, tooltip: `${c.section ? `[${c.section}] ` : ""}${c.key}` };
}

function pairsSummary(value: string): string {
  const pairs = parsePairs(value);
  return pairs ? pairs.map((p) => (p.value === "" ? `(remove ${p.match})` : p.value)).join(", ") : value;
}

export const VALUE_CELL_LENGTH = 15;

export function valueCell(c: Pick<ScheduledChange, "key" | "value" | "is_multikey" | "config_entries">): { text: string; tooltip: string } {
  const entries = c.config_entries ?? [];
  let full: string;
  let tooltip: string;
  if (entries.length > 0) {
    full = entries.map((e) => e.value).join(", ");
    tooltip = entries.map((e) => `${e.key}=${e.value}`).join("\n");
  } else if (c.is_multikey && parsePairs(c.value)) {
    const pairs = parsePairs(c.value)!;
    full = pairsSummary(c.value);
    tooltip = pairs
      .map((p) => (p.match === "" ? `${c.key}=${p.value} (new)` : p.value === "" ? `${c.key}=${p.match} (remove)` : `${c.key}=${p.match} → ${p.value}`))
      .join("\n");
  } else {
    full = c.value;
    tooltip = c.value;
  }
  return { text: full.length > VALUE_CELL_LENGTH ? `${full.slice(0, VALUE_CELL_LENGTH)}...` : full, tooltip };
}

const two = (n: number) => String(n).padStart(2, "0");

// "MM/dd/yyyy HH:mm:ss", local.
export function tableDate(seconds: number): string {
  const d = new Date(seconds * 1000);
  return `${two(d.getMonth() + 1)}/${two(d.getDate())}/${d.getFullYear()} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

// An inactive one-time change that waits for no future time would never run: it cannot be enabled.
export function enableRefused(c: Pick<ScheduledChange, "is_active" | "schedule_type" | "is_currently_applied" | "next_apply_at">, nowSeconds: number): boolean {
  return !c.is_active && c.schedule_type === "one_time" && !c.is_currently_applied && (c.next_apply_at == null || c.next_apply_at <= nowSeconds);
}

export interface ChangeFilters {
  search: string;
  status: "all" | "active" | "inactive";
  type: string;
}

export function filterChanges(list: readonly ScheduledChange[], f: ChangeFilters): ScheduledChange[] {
  const q = f.search.trim().toLowerCase();
  return list.filter((c) => {
    if (f.status === "active" && !c.is_active) return false;
    if (f.status === "inactive" && c.is_active) return false;
    if (f.type !== "all" && c.config_type !== f.type) return false;
    if (!q) return true;
    const texts = [c.name, c.key, c.value, c.global_group_name ?? "", ...(c.config_entries ?? []).flatMap((e) => [e.key, e.value])];
    return texts.some((t) => t.toLowerCase().includes(q));
  });
}

// The returned change takes its row's place, or goes first.
export function withChange(list: readonly ScheduledChange[], change: ScheduledChange): ScheduledChange[] {
  return list.some((c) => c.id === change.id) ? list.map((c) => (c.id === change.id ? change : c)) : [change, ...list];
}

// ---- The editor's form

export interface ScheduleForm {
  type: ScheduleKind;
  datetime: Date | null;
  interval: string;
  unit: IntervalUnit;
  time: string;
  cron: string;
}

export type TargetKind = "all" | "specific" | "group" | "global_group";

export interface ChangeForm {
  name: string;
  target: TargetKind;
  servers: string[];
  groupId: number | null;
  globalGroup: string;
  configType: ConfigType;
  section: string;
  key: string;
  value: string;
  repeated: boolean;
  pairs: Pair[];
  multiple: boolean;
  entries: Filled<Pick<ConfigEntryInput, "section" | "key" | "value">>[];
  applyImmediately: boolean;
  schedule: ScheduleForm;
  autoRevert: boolean;
  revert: ScheduleForm;
}

export const DEFAULT_SCHEDULE: ScheduleForm = { type: "one_time", datetime: null, interval: "30", unit: "minutes", time: "12:00", cron: "0 0 * * *" };
export const DEFAULT_REVERT: ScheduleForm = { type: "interval", datetime: null, interval: "24", unit: "hours", time: "03:00", cron: "0 3 * * 1" };
const EMPTY_PAIR: Pair = { match: "", value: "" };
const EMPTY_ENTRY = { section: "", key: "", value: "" };

export const DEFAULT_FORM: ChangeForm = {
  name: "",
  target: "all",
  servers: [],
  groupId: null,
  globalGroup: "",
  configType: "game_ini",
  section: "",
  key: "",
  value: "",
  repeated: false,
  pairs: [EMPTY_PAIR],
  multiple: false,
  entries: [EMPTY_ENTRY],
  applyImmediately: false,
  schedule: DEFAULT_SCHEDULE,
  autoRevert: false,
  revert: DEFAULT_REVERT,
};

export const CONFIG_CRON_TEXTS: CronTexts = {
  fieldCount: "Expected 5 fields (minute hour day month weekday)",
  weekdaySeven: "Weekday must be 0-6 (Sun=0, Sat=6)",
  fallback: "Invalid expression",
};

// The form's coupled switches: a global group works on DynamicConfig.txt only, which has no
// repeated keys; multiple keys rule out a repeated key; a repeated key starts from one empty pair.
export function withTarget(f: ChangeForm, target: TargetKind): ChangeForm {
  return target === "global_group" ? { ...f, target, configType: "dynamic_config", repeated: false } : { ...f, target };
}
export function withConfigType(f: ChangeForm, configType: ConfigType): ChangeForm {
  return { ...f, configType, repeated: configType === "dynamic_config" ? false : f.repeated };
}
export function withMultiple(f: ChangeForm, multiple: boolean): ChangeForm {
  return { ...f, multiple, repeated: multiple ? false : f.repeated };
}
export function withRepeated(f: ChangeForm, repeated: boolean): ChangeForm {
  return repeated ? { ...f, repeated, value: "", pairs: [EMPTY_PAIR] } : { ...f, repeated };
}

const blank = (s: string) => s.trim() === "";

// The whole number typed in an interval field, or null when it is not one above 0.
export function intervalOf(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return n > 0 ? n : null;
}

export function configComplete(f: ChangeForm): boolean {
  if (blank(f.name)) return false;
  if (f.target === "specific" && f.servers.length === 0) return false;
  if (f.target === "group" && f.groupId == null) return false;
  if (f.target === "global_group" && (blank(f.globalGroup) || f.configType !== "dynamic_config")) return false;
  const needsSection = f.configType !== "dynamic_config";
  if (f.multiple) return f.entries.length > 0 && f.entries.every((e) => !blank(e.key) && !blank(e.value) && (!needsSection || !blank(e.section)));
  if (blank(f.key) || (needsSection && blank(f.section))) return false;
  return f.repeated ? f.pairs.some((p) => !blank(p.value)) : !blank(f.value);
}

// One rule for both schedule sections: a date for one time, a whole interval above 0, a valid cron.
export function scheduleComplete(s: ScheduleForm): boolean {
  if (s.type === "one_time") return s.datetime !== null;
  if (s.type === "interval") return intervalOf(s.interval) !== null;
  if (s.type === "daily") return /^\d{2}:\d{2}$/.test(s.time);
  return validateCron(s.cron, CONFIG_CRON_TEXTS).valid;
}

export function revertComplete(f: ChangeForm): boolean {
  return !f.autoRevert || scheduleComplete(f.revert);
}

export function formComplete(f: ChangeForm): boolean {
  return configComplete(f) && scheduleComplete(f.schedule) && revertComplete(f);
}

// Local "yyyy-MM-ddTHH:mm".
export function localDateTime(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function scheduleValue(s: ScheduleForm): string {
  switch (s.type) {
    case "one_time":
      return JSON.stringify(s.datetime ? { datetime: localDateTime(s.datetime) } : {});
    case "interval":
      return JSON.stringify({ interval: intervalOf(s.interval) ?? 30, unit: s.unit });
    case "daily":
      return JSON.stringify({ time: s.time });
    case "cron":
      return JSON.stringify({ expression: s.cron.trim() });
  }
}

export function buildRequest(f: ChangeForm): CreateConfigScheduledChangeRequestInput {
  const dynamic = f.configType === "dynamic_config";
  const r: CreateConfigScheduledChangeRequestInput = { name: f.name.trim(), config_type: f.configType, schedule_type: f.schedule.type, schedule_value: scheduleValue(f.schedule) };
  if (f.target === "specific") r.profile_uuids = f.servers;
  if (f.target === "group") r.server_group_id = f.groupId;
  if (f.target === "global_group") r.global_group_name = f.globalGroup;
  if (f.multiple) {
    r.config_entries = f.entries.map((e) => ({ ...(dynamic ? {} : { section: e.section.trim() }), key: e.key.trim(), value: e.value, is_multikey: false }));
  } else {
    if (!dynamic) r.section = f.section.trim();
    r.key = f.key.trim();
    r.value = f.repeated ? JSON.stringify(f.pairs.filter((p) => !blank(p.match) || !blank(p.value)).map((p) => ({ match: p.match.trim(), value: p.value.trim() }))) : f.value;
    r.is_multikey = f.repeated;
  }
  if (dynamic) r.apply_immediately = f.applyImmediately;
  r.auto_revert = f.autoRevert;
  if (f.autoRevert) {
    r.revert_schedule_type = f.revert.type;
    r.revert_schedule_value = scheduleValue(f.revert);
  }
  return r;
}

function parseLocal(text: unknown): Date | null {
  const m = typeof text === "string" ? /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(text) : null;
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5])) : null;
}

export function scheduleFormOf(type: string, valueText: string, defaults: ScheduleForm): ScheduleForm {
  let v: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(valueText);
    if (parsed && typeof parsed === "object") v = parsed as Record<string, unknown>;
  } catch {
    // Defaults stand in for a value that does not parse.
  }
  const kind = SCHEDULE_KINDS.some(([k]) => k === type) ? (type as ScheduleKind) : defaults.type;
  const unit = v.unit === "minutes" || v.unit === "hours" || v.unit === "days" ? v.unit : defaults.unit;
  return {
    type: kind,
    datetime: parseLocal(v.datetime),
    interval: v.interval != null ? String(v.interval) : defaults.interval,
    unit,
    time: typeof v.time === "string" ? v.time : defaults.time,
    cron: typeof v.expression === "string" ? v.expression : defaults.cron,
  };
}

export function formOf(c: ScheduledChange): ChangeForm {
  const entries = c.config_entries ?? [];
  const target: TargetKind = c.global_group_name ? "global_group" : c.server_group_id != null ? "group" : c.profile_uuids && c.profile_uuids.length > 0 ? "specific" : "all";
  const configType = (CONFIG_TYPES.some(([t]) => t === c.config_type) ? c.config_type : "game_ini") as ConfigType;
  return {
    ...DEFAULT_FORM,
    name: c.name,
    target,
    servers: c.profile_uuids ?? [],
    groupId: c.server_group_id,
    globalGroup: c.global_group_name ?? "",
    configType,
    section: c.section ?? "",
    key: c.key,
    value: c.is_multikey ? "" : c.value,
    repeated: c.is_multikey,
    pairs: c.is_multikey ? (parsePairs(c.value) ?? [EMPTY_PAIR]) : [EMPTY_PAIR],
    multiple: entries.length > 0,
    entries: entries.length > 0 ? entries.map((e) => ({ section: e.section ?? "", key: e.key, value: e.value })) : [EMPTY_ENTRY],
    applyImmediately: c.apply_immediately,
    schedule: scheduleFormOf(c.schedule_type, c.schedule_value, DEFAULT_SCHEDULE),
    autoRevert: c.auto_revert,
    revert: c.auto_revert && c.revert_schedule_type && c.revert_schedule_value ? scheduleFormOf(c.revert_schedule_type, c.revert_schedule_value, DEFAULT_REVERT) : DEFAULT_REVERT,
  };
}

// A pasted expression as the editor takes it: odd blanks made plain, white space collapsed, a
// leading seconds field dropped.
export function cleanPastedCron(text: string): string {
  const plain = text
    .replace(/[\u00a0\u2007\u202f\u200b\u200c\u200d\u2060\ufeff]/g, " ")
    .trim()
    .replace(/\s+/g, " ");
  const fields = splitFields(plain);
  return fields.length === 6 ? fields.slice(1).join(" ") : plain;
}

export function pairCount(pairs: readonly Pair[]): number {
  return pairs.filter((p) => !blank(p.match) || !blank(p.value)).length;
}

// ---- History

export function historyTarget(profileUuid: string, names: ReadonlyMap<string, string>): string {
  if (profileUuid.startsWith("global:")) return `Global: ${profileUuid.slice("global:".length)}`;
  return names.get(profileUuid) ?? "Unknown Server";
}

export interface HistoryFilters {
  search: string;
  action: string;
  type: string;
  target: string;
  range: DayRange;
}

export function filterHistory(list: readonly HistoryEntry[], f: HistoryFilters, names: ReadonlyMap<string, string>): HistoryEntry[] {
  const q = f.search.trim().toLowerCase();
  const start = f.range.first ? new Date(f.range.first.getFullYear(), f.range.first.getMonth(), f.range.first.getDate()).getTime() : null;
  const lastDay = f.range.last ?? f.range.first;
  const end = lastDay ? new Date(lastDay.getFullYear(), lastDay.getMonth(), lastDay.getDate(), 23, 59, 59, 999).getTime() : null;
  return list.filter((e) => {
    if (f.action !== "all" && e.action !== f.action) return false;
    if (f.type !== "all" && e.config_type !== f.type) return false;
    const target = historyTarget(e.profile_uuid, names);
    if (f.target !== "all" && target !== f.target) return false;
    if (start !== null && end !== null && (e.timestamp * 1000 < start || e.timestamp * 1000 > end)) return false;
    if (!q) return true;
    return [e.scheduled_change_name, e.key, target, e.section ?? "", e.new_value ?? "", e.old_value ?? ""].some((t) => t.toLowerCase().includes(q));
  });
}

export function historyTargets(list: readonly HistoryEntry[], names: ReadonlyMap<string, string>): string[] {
  return [...new Set(list.map((e) => historyTarget(e.profile_uuid, names)))].sort((a, b) => a.localeCompare(b));
}

export const CUT = 30;
export function cut(text: string): string {
  return text.length > CUT ? `${text.slice(0, CUT)}...` : text;
}

export const HISTORY_FIELDS = [
  "id",
  "scheduled_change_name",
  "action",
  "server_name",
  "profile_uuid",
  "config_type",
  "section",
  "key",
  "old_value",
  "new_value",
  "error_message",
  "timestamp",
  "formatted_timestamp",
] as const;

export function exportRecord(e: HistoryEntry, names: ReadonlyMap<string, string>, forExport: boolean): Record<(typeof HISTORY_FIELDS)[number], unknown> {
  const orEmpty = (v: string | null) => (forExport ? (v ?? "") : v);
  return {
    id: e.id,
    scheduled_change_name: e.scheduled_change_name,
    action: e.action,
    server_name: historyTarget(e.profile_uuid, names),
    profile_uuid: e.profile_uuid,
    config_type: e.config_type,
    section: orEmpty(e.section),
    key: e.key,
    old_value: orEmpty(e.old_value),
    new_value: orEmpty(e.new_value),
    error_message: orEmpty(e.error_message),
    timestamp: e.timestamp,
    formatted_timestamp: new Date(e.timestamp * 1000).toLocaleString(),
  };
}

export function historyExportName(now: Date, format: string): string {
  return `config_scheduler_history_${now.toISOString().slice(0, 10)}.${format}`;
}

export function entriesText(n: number): string {
  return `${n} ${n === 1 ? "entry" : "entries"}`;
}
