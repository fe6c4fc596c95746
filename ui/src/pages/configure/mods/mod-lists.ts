// The arithmetic of a server's two mod lists: the launch arguments `mods` and `passivemods`, each a
// comma-separated list of mod ids, an id followed by "-dev" asking for the mod's development build.

import type { CachedModData } from "../../../shell/contract";

export type { CachedModData };

import { errorText } from "../../../shell";
import type { ArgumentEdit } from "../commandline/cmdline-model";
import { counted } from "../../../controls/counted";

export type ModListKind = "active" | "passive";
export const ARGUMENT_OF: Record<ModListKind, "mods" | "passivemods"> = { active: "mods", passive: "passivemods" };
export const LIST_LABEL: Record<ModListKind, "Active" | "Passive"> = { active: "Active", passive: "Passive" };
export const other = (k: ModListKind): ModListKind => (k === "active" ? "passive" : "active");

// The plugin framework's support mod.
export const PLUGIN_SUPPORT_MOD = "955333";

export interface ModRow extends CachedModData {
  is_dev: boolean;
  original_id: string;
}

const DEV = "-dev";

export function splitEntries(text: string | null | undefined): string[] {
  return (text ?? "")
    .split(",")
    .map((e) => e.trim())
    .filter((e) => e !== "");
}

export const isDevEntry = (entry: string) => entry.endsWith(DEV);
export const entryId = (entry: string) => (isDevEntry(entry) ? entry.replace(DEV, "") : entry);
export const entryOf = (id: string, dev: boolean) => (dev ? id + DEV : id);
export const isPluginSupportMod = (entry: string) => entry === PLUGIN_SUPPORT_MOD || entry.startsWith(PLUGIN_SUPPORT_MOD + "-");
// Whether an entry names the mod `id`, with or without "-dev".
export const entryNames = (entry: string, id: string) => entry === id || entry === id + DEV;

// The argument written for a list: enabled with its text, or disabled with no value when empty.
export function listEdit(kind: ModListKind, entries: readonly string[]): ArgumentEdit {
  return entries.length > 0
    ? { argumentName: ARGUMENT_OF[kind], enabled: true, value: entries.join(",") }
    : { argumentName: ARGUMENT_OF[kind], enabled: false, value: null };
}

export function placeholderMod(id: string, now: Date, description = "Mod data could not be fetched"): CachedModData {
  return { mod_id: id, name: `Unknown Mod (${id})`, thumbnail_url: "", date_released: "", description, download_count: null, author: null, website_url: null, last_updated: now.toISOString(), file_size_on_disk: null };
}

export interface AddFailure {
  id: string;
  error: string;
}
export interface AddCheck {
  total: number;
  accepted: { id: string; dev: boolean }[];
  failures: AddFailure[];
}

export const MAX_ID_DIGITS = 10;
const DIGITS = /^\d+$/;

// The checks made before any fetch: the form of each id and whether the profile (or an earlier id of
// the same input) holds it already. `known` is every entry of both lists as written.
export function checkAdds(input: string, known: readonly string[]): AddCheck {
  const entries = splitEntries(input);
  const seen = new Set(known);
  const accepted: AddCheck["accepted"] = [];
  const failures: AddFailure[] = [];
  for (const entry of entries) {
    const dev = isDevEntry(entry);
    const id = dev ? entry.slice(0, -DEV.length) : entry;
    if (!DIGITS.test(id) || id.length > MAX_ID_DIGITS) failures.push({ id: entry, error: "Invalid mod ID format" });
    else if (seen.has(id) || seen.has(id + DEV)) failures.push({ id: entry, error: "Mod already exists" });
    else {
      accepted.push({ id, dev });
      seen.add(id);
    }
  }
  return { total: entries.length, accepted, failures };
}

// What typing may put into the id field.
export const idInputFilter = (text: string) => text.replace(/[^0-9,dev-]/g, "");

export const failureMayBeForced = (error: string) => !/already exists/i.test(error);

// Force add of one id to a list: the entries to write, or null when it cannot or need not be added.
export function forcedEntries(target: readonly string[], raw: string): { entries: string[]; id: string } | null {
  const t = raw.trim();
  const dev = isDevEntry(t);
  const id = dev ? t.slice(0, -DEV.length) : t;
  if (!DIGITS.test(id)) return null;
  if (target.some((e) => entryNames(e, id))) return null;
  return { entries: [...target, entryOf(id, dev)], id };
}

export const withoutMod = (entries: readonly string[], id: string) => entries.filter((e) => !entryNames(e, id));

export interface InitialOrder {
  text: string;
  ids: string[];
}
export function initialOrderOf(text: string | null | undefined): InitialOrder {
  const entries = splitEntries(text);
  return { text: entries.join(","), ids: entries.map(entryId) };
}

function sameIdSet(entries: readonly string[], initial: InitialOrder): boolean {
  const ids = new Set(entries.map(entryId));
  const first = new Set(initial.ids);
  return ids.size === first.size && [...ids].every((i) => first.has(i));
}

// A list's text after a move: the text first loaded when the list holds exactly the ids it first
// held (so a mod moved away and back restores the load order), else the list in its current order.
export function movedText(entries: readonly string[], initial: InitialOrder | undefined): string[] {
  if (initial && entries.length > 0 && sameIdSet(entries, initial)) return splitEntries(initial.text);
  return [...entries];
}

export interface MoveResult {
  from: string[];
  to: string[];
}
export function moveBetween(
  from: readonly string[],
  to: readonly string[],
  id: string,
  dev: boolean,
  initialFrom: InitialOrder | undefined,
  initialTo: InitialOrder | undefined,
): MoveResult {
  const rest = withoutMod(from, id);
  const target = to.some((e) => entryNames(e, id)) ? [...to] : [...to, entryOf(id, dev)];
  return { from: movedText(rest, initialFrom), to: movedText(target, initialTo) };
}

// Swaps the entry of `id` with its neighbour; unchanged at the ends.
export function moveWithin(entries: readonly string[], id: string, direction: -1 | 1): string[] {
  const at = entries.findIndex((e) => entryNames(e, id));
  const to = at + direction;
  if (at < 0 || to < 0 || to >= entries.length) return [...entries];
  const out = [...entries];
  [out[at], out[to]] = [out[to], out[at]];
  return out;
}

export const withDev = (entries: readonly string[], id: string, dev: boolean) => entries.map((e) => (entryNames(e, id) ? entryOf(id, dev) : e));

const UNITS = ["KB", "MB", "GB"];
export function sizeText(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return "Unknown";
  if (bytes < 1024) return `${bytes} B`;
  let v = bytes / 1024;
  let unit = 0;
  while (v >= 1024 && unit < UNITS.length - 1) {
    v /= 1024;
    unit++;
  }
  return `${v.toFixed(2)} ${UNITS[unit]}`;
}

export const STOP_TO_DELETE = "Stop the server to delete mod files";
export function deletePermission(trackingId: string | null | undefined, status: string | undefined): { allowed: boolean; reason: string | null } {
  return trackingId && status === "Offline" ? { allowed: true, reason: null } : { allowed: false, reason: STOP_TO_DELETE };
}

export interface AddOutcome {
  total: number;
  successful: number;
  failed: number;
  failures: AddFailure[];
}
export function addTitle(o: AddOutcome | null): string {
  if (!o) return "Adding Mods";
  return o.failed === 0 ? "Mods Added Successfully" : "Mods Added with Errors";
}
export function addDescription(o: AddOutcome | null): string {
  if (!o) return "Adding mods to your profile...";
  if (o.failed === 0) return `Successfully added all ${counted(o.successful, "mod")}!`;
  return `Successfully added ${counted(o.successful, "mod")}. ${o.failed} failed.`;
}

export type DeleteResult = Pick<ModRow, "mod_id" | "name"> & ({ kind: "deleted" } | { kind: "not found" } | { kind: "failed"; error: string });
export interface Notice {
  kind: "success" | "warning";
  title: string;
  description: string;
}
export function deleteAllNotice(results: readonly DeleteResult[]): Notice {
  const deleted = results.filter((r) => r.kind === "deleted").length;
  const missing = results.filter((r) => r.kind === "not found").length;
  const failed = results.filter((r) => r.kind === "failed").length;
  if (failed > 0) return { kind: "warning", title: "Some mod files could not be deleted", description: `Deleted ${deleted}, ${failed} failed` };
  return { kind: "success", title: "Mod files deleted", description: `Deleted ${counted(deleted, "mod")}${missing > 0 ? `, ${missing} not found` : ""}` };
}

export interface AddProgress {
  completed: number;
  total: number;
  current: string | null;
}
export interface AddRun {
  outcome: AddOutcome;
  // The fetched mods, in the order they were asked for, with their entries for the list.
  added: { mod: CachedModData; entry: string }[];
}
export type FetchBatch = (ids: string[]) => Promise<CachedModData[]>;

// The add itself: the checks, one batch fetch of every accepted id, and the outcome per id.
export async function runAdd(input: string, known: readonly string[], fetch: FetchBatch, onProgress: (p: AddProgress) => void = () => undefined): Promise<AddRun> {
  const check = checkAdds(input, known);
  const failures = [...check.failures];
  const done = (added: AddRun["added"]): AddRun => ({
    outcome: { total: check.total, successful: added.length, failed: failures.length, failures },
    added,
  });
  onProgress({ completed: failures.length, total: check.total, current: null });
  if (check.accepted.length === 0) return done([]);
  onProgress({ completed: failures.length, total: check.total, current: check.accepted.map((a) => a.id).join(", ") });
  let fetched: CachedModData[];
  try {
    fetched = await fetch(check.accepted.map((a) => a.id));
  } catch (e) {
    const text = errorText(e);
    for (const a of check.accepted) failures.push({ id: entryOf(a.id, a.dev), error: text });
    onProgress({ completed: check.total, total: check.total, current: null });
    return done([]);
  }
  const byId = new Map(fetched.map((m) => [String(m.mod_id), m]));
  const added: AddRun["added"] = [];
  for (const a of check.accepted) {
    const mod = byId.get(a.id);
    if (mod) added.push({ mod, entry: entryOf(a.id, a.dev) });
    else failures.push({ id: entryOf(a.id, a.dev), error: "Mod not found on CurseForge" });
  }
  onProgress({ completed: check.total, total: check.total, current: null });
  return done(added);
}
