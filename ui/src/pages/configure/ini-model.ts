// The working copy of a profile's two INI files and the edits recorded against the copy loaded
// from disk. Every function here is pure: it takes a state and returns the next one.
import type { IniFile, IniFilesRaw, IniSection } from "../../services/metadata";
import type { ConfigEntry, KeyValueUpdate } from "../../shell/contract";
import type { PendingChange } from "./pending-changes";

export type { IniFile, IniSection };
export type IniFileType = "GameUserSettings" | "Game";

// Both files, each null when it could not be read.
export type IniContent = Required<IniFilesRaw>;

// One key's line of a configuration file: the back end's entry without its section.
export type IniLine = Pick<ConfigEntry, "key" | "value">;

export interface PendingIniUpdate {
  fileType: IniFileType;
  section: string;
  key: string;
  value: string;
  isMultiple?: boolean;
  // The value's position among the key's lines, or -1 when every line of the key goes.
  index?: number;
}

export interface IniEditState {
  content: IniContent;
  snapshot: IniContent;
  // Insertion order is recording order, which the save keeps.
  pending: ReadonlyArray<readonly [string, PendingIniUpdate]>;
  // "<file>.<section>", in the order deleted.
  deleted: readonly string[];
}

// What the settings catalogue knows of one INI key: its kind and default.
export type CatalogueDefault =
  | { kind: "flag"; default: boolean }
  | { kind: "number"; default: number }
  | { kind: "text"; default: string };
export type CatalogueLookup = (file: IniFileType, section: string, key: string) => CatalogueDefault | undefined;
export const NO_CATALOGUE: CatalogueLookup = () => undefined;

export const FILE_NAMES: Record<IniFileType, string> = { GameUserSettings: "GameUserSettings.ini", Game: "Game.ini" };
const BADGES: Record<IniFileType, string> = { GameUserSettings: "GUS", Game: "Game" };
const SLOT: Record<IniFileType, keyof IniContent> = { GameUserSettings: "game_user_settings", Game: "game_ini" };

export const EMPTY_CONTENT: IniContent = { game_user_settings: null, game_ini: null };

export function emptyState(content: IniContent = EMPTY_CONTENT): IniEditState {
  return { content, snapshot: cloneContent(content), pending: [], deleted: [] };
}

export function cloneContent(c: IniContent): IniContent {
  return structuredClone(c);
}

// The back end's reply, with a missing file as null and each file's sections kept in file order.
export function contentFromReply(reply: Partial<Record<keyof IniContent, IniFile | null>> | null | undefined): IniContent {
  const r = reply ?? {};
  const file = (f: IniFile | null | undefined): IniFile | null =>
    f ? { content: f.content ?? "", sections: (f.sections ?? []).map((s) => ({ name: s.name, settings: { ...s.settings } })) } : null;
  return { game_user_settings: file(r.game_user_settings), game_ini: file(r.game_ini) };
}

export function fileOf(content: IniContent, file: IniFileType): IniFile | null {
  return content[SLOT[file]];
}

function withFile(content: IniContent, file: IniFileType, f: IniFile | null): IniContent {
  return { ...content, [SLOT[file]]: f };
}

const lower = (s: string) => s.toLowerCase();

export function findSection(f: IniFile | null, section: string): IniSection | undefined {
  return f?.sections.find((s) => lower(s.name) === lower(section));
}

function findKeyIgnoringCase(settings: Record<string, string[]>, key: string): string | undefined {
  return Object.keys(settings).find((k) => lower(k) === lower(key));
}

// The values of a key, the section and the key matched without regard to letter case.
export function valuesIgnoringCase(content: IniContent, file: IniFileType, section: string, key: string): string[] {
  const s = findSection(fileOf(content, file), section);
  if (!s) return [];
  const k = findKeyIgnoringCase(s.settings, key);
  return k === undefined ? [] : s.settings[k];
}

export function getSetting(content: IniContent, file: IniFileType, section: string, key: string, fallback = ""): string {
  const v = valuesIgnoringCase(content, file, section, key);
  return v.length > 0 ? v[0] : fallback;
}

export function getBooleanSetting(content: IniContent, file: IniFileType, section: string, key: string, fallback = false): boolean {
  const v = getSetting(content, file, section, key, "");
  return v === "" ? fallback : lower(v.trim()) === "true";
}

// The values of a key matched exactly (repeated keys keep their letter case).
export function getMultipleKeys(content: IniContent, file: IniFileType, section: string, key: string): string[] {
  const s = findSection(fileOf(content, file), section);
  return s?.settings[key] ? [...s.settings[key]] : [];
}

export function singleKey(file: IniFileType, section: string, key: string): string {
  return `${file}.${section}.${key}`;
}

function isFlagWord(v: string): boolean {
  const t = lower(v.trim());
  return t === "true" || t === "false";
}
function flagMeaning(v: string): boolean {
  const t = lower(v.trim());
  return t === "true" || t === "1";
}
function asNumber(v: string): number | undefined {
  const t = v.trim();
  if (t === "") return undefined;
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

export function equalsDefault(entry: CatalogueDefault, value: string): boolean {
  if (entry.kind === "flag") return flagMeaning(value) === entry.default;
  if (entry.kind === "number") return asNumber(value) === entry.default;
  return value.trim() === entry.default.trim();
}

// Whether a new value says what the loaded one said: flags by meaning, numbers by value, other
// texts trimmed, so "True" over "true" or "1" over "1.000000" is no change.
export function sameValue(loaded: string, next: string): boolean {
  const t = lower(next.trim());
  if (isFlagWord(loaded) && (isFlagWord(next) || t === "1" || t === "0")) return flagMeaning(loaded) === flagMeaning(next);
  const a = asNumber(loaded);
  const b = asNumber(next);
  if (a !== undefined && b !== undefined) return a === b;
  return loaded.trim() === next.trim();
}

// Sets or drops the single-value edit of a key; the section and key match without regard to
// letter case, so typing a key in another case replaces its edit.
function setPending(state: IniEditState, key: string, target: PendingIniUpdate, keep: boolean): IniEditState["pending"] {
  const rest = state.pending.filter(
    ([k, u]) => k !== key && !(!u.isMultiple && u.fileType === target.fileType && lower(u.section) === lower(target.section) && lower(u.key) === lower(target.key)),
  );
  return keep ? [...rest, [key, target]] : rest;
}

function sameTarget(u: PendingIniUpdate, file: IniFileType, section: string, key: string): boolean {
  return u.fileType === file && lower(u.section) === lower(section) && u.key === key;
}

// A single value written into the working copy, recorded unless it returns to what was loaded or
// to the catalogue's default of a key the file did not hold.
export function applySingleEdit(
  state: IniEditState,
  file: IniFileType,
  section: string,
  key: string,
  value: string,
  catalogue: CatalogueLookup = NO_CATALOGUE,
): IniEditState {
  let content = writeSingle(state.content, file, section, key, value);
  const loaded = valuesIgnoringCase(state.snapshot, file, section, key);
  const pk = singleKey(file, section, key);
  const entry = loaded.length === 0 ? catalogue(file, section, key) : undefined;
  const update: PendingIniUpdate = { fileType: file, section, key, value };
  let pending: IniEditState["pending"];
  if (entry && equalsDefault(entry, value)) {
    pending = setPending(state, pk, update, false);
    content = removeKey(content, file, section, key);
  } else if (loaded.length > 0 && sameValue(loaded[0], value)) {
    pending = setPending(state, pk, update, false);
  } else {
    pending = setPending(state, pk, update, true);
  }
  return { ...state, content, pending };
}

function writeSingle(content: IniContent, file: IniFileType, section: string, key: string, value: string): IniContent {
  const f = fileOf(content, file);
  if (!f) {
    return withFile(content, file, { content: `[${section}]\n${key}=${value}\n`, sections: [{ name: section, settings: { [key]: [value] } }] });
  }
  const at = f.sections.findIndex((s) => lower(s.name) === lower(section));
  const sections = [...f.sections];
  if (at < 0) sections.push({ name: section, settings: { [key]: [value] } });
  else {
    const s = sections[at];
    const existing = findKeyIgnoringCase(s.settings, key) ?? key;
    sections[at] = { ...s, settings: { ...s.settings, [existing]: [value] } };
  }
  return withFile(content, file, { ...f, sections });
}

// Drops a key (any letter case) and every section of the file left without keys.
function removeKey(content: IniContent, file: IniFileType, section: string, key: string): IniContent {
  const f = fileOf(content, file);
  if (!f) return content;
  const sections = f.sections
    .map((s) => {
      if (lower(s.name) !== lower(section)) return s;
      const settings = { ...s.settings };
      const k = findKeyIgnoringCase(settings, key);
      if (k !== undefined) delete settings[k];
      return { ...s, settings };
    })
    .filter((s) => Object.keys(s.settings).length > 0);
  return withFile(content, file, { ...f, sections });
}

// The whole value list of a repeated key; an empty list removes the key.
export function applyMultipleEdit(state: IniEditState, file: IniFileType, section: string, key: string, values: readonly string[]): IniEditState {
  let deleted = state.deleted;
  if (values.length > 0) deleted = deleted.filter((d) => d !== `${file}.${section}`);
  let pending = state.pending.filter(([, u]) => !sameTarget(u, file, section, key));
  const base = singleKey(file, section, key);
  const loaded = findSection(fileOf(state.snapshot, file), section)?.settings[key];
  const unchanged = loaded !== undefined && loaded.length === values.length && loaded.every((v, i) => v === values[i]);
  if (!unchanged) {
    if (values.length === 0) pending = [...pending, [`${base}_CLEAR_ALL`, { fileType: file, section, key, value: "", isMultiple: true, index: -1 }]];
    else pending = [...pending, ...values.map((value, index) => [`${base}_${index}`, { fileType: file, section, key, value, isMultiple: true, index }] as const)];
  }
  return { ...state, deleted, pending, content: writeMultiple(state.content, file, section, key, values) };
}

function writeMultiple(content: IniContent, file: IniFileType, section: string, key: string, values: readonly string[]): IniContent {
  const f = fileOf(content, file);
  if (!f) {
    if (values.length === 0) return content;
    const text = `[${section}]\n${values.map((v) => `${key}=${v}`).join("\n")}\n`;
    return withFile(content, file, { content: text, sections: [{ name: section, settings: { [key]: [...values] } }] });
  }
  const at = f.sections.findIndex((s) => lower(s.name) === lower(section));
  const sections = [...f.sections];
  if (at < 0) {
    if (values.length === 0) return content;
    sections.push({ name: section, settings: { [key]: [...values] } });
  } else {
    const settings = { ...sections[at].settings };
    if (values.length === 0) delete settings[key];
    else settings[key] = [...values];
    sections[at] = { ...sections[at], settings };
  }
  return withFile(content, file, { ...f, sections });
}

export function applySectionDelete(state: IniEditState, file: IniFileType, section: string): IniEditState {
  const pending = state.pending.filter(([, u]) => !(u.fileType === file && u.section === section));
  const entry = `${file}.${section}`;
  const deleted = state.deleted.includes(entry) ? state.deleted : [...state.deleted, entry];
  const f = fileOf(state.content, file);
  const content = f ? withFile(state.content, file, { ...f, sections: f.sections.filter((s) => lower(s.name) !== lower(section)) }) : state.content;
  return { ...state, pending, deleted, content };
}

export function hasUnsaved(state: IniEditState): boolean {
  return state.pending.length > 0 || state.deleted.length > 0;
}

export interface DuplicateKeyGroup {
  fileType: IniFileType;
  section: string;
  updates: KeyValueUpdate[];
}

export interface SavePlan {
  deletions: { fileType: IniFileType; section: string }[];
  singles: [IniFileType, string, string, string][];
  groups: DuplicateKeyGroup[];
}

// The commands a save sends, in order: section deletions, one batch of single values, then one
// call per section of repeated keys.
export function savePlan(state: IniEditState): SavePlan {
  const deletions = state.deleted.map((d) => {
    const dot = d.indexOf(".");
    return { fileType: d.slice(0, dot) as IniFileType, section: d.slice(dot + 1) };
  });
  const singles: SavePlan["singles"] = state.pending.filter(([, u]) => !u.isMultiple).map(([, u]) => [u.fileType, u.section, u.key, u.value]);
  const groups = new Map<string, { fileType: IniFileType; section: string; keys: Map<string, { cleared: boolean; at: [number, string][] }> }>();
  for (const [, u] of state.pending) {
    if (!u.isMultiple) continue;
    const gk = `${u.fileType}\u0000${u.section}`;
    let g = groups.get(gk);
    if (!g) groups.set(gk, (g = { fileType: u.fileType, section: u.section, keys: new Map() }));
    let k = g.keys.get(u.key);
    if (!k) g.keys.set(u.key, (k = { cleared: false, at: [] }));
    if ((u.index ?? -1) < 0) k.cleared = true;
    else k.at.push([u.index ?? 0, u.value]);
  }
  return {
    deletions,
    singles,
    groups: [...groups.values()].map((g) => ({
      fileType: g.fileType,
      section: g.section,
      updates: [...g.keys.entries()].map(([key, k]) => ({ key, values: k.at.sort((a, b) => a[0] - b[0]).map(([, v]) => v) })),
    })),
  };
}

function lines(key: string, values: readonly string[]): string {
  return values.map((v) => `${key}=${v}`).join("\n");
}

function changeOf(id: string, file: IniFileType, section: string, key: string, loaded: string[], next: string[]): PendingChange {
  const action = loaded.length === 0 && next.length > 0 ? "added" : loaded.length > 0 && next.length === 0 ? "removed" : "updated";
  return {
    id,
    action,
    label: key,
    context: `[${section}]`,
    badges: [BADGES[file]],
    before: action === "added" ? "" : loaded.length === 0 ? "(setting removed)" : lines(key, loaded),
    after: next.length === 0 ? "(setting removed)" : lines(key, next),
  };
}

// The review records of every pending edit: deleted sections, single values, repeated keys.
export function pendingChangesOf(state: IniEditState): PendingChange[] {
  const out: PendingChange[] = state.deleted.map((d) => {
    const dot = d.indexOf(".");
    const file = d.slice(0, dot) as IniFileType;
    const section = d.slice(dot + 1);
    return { id: `ini-section-${d}`, action: "removed", label: "Delete Section", context: `[${section}]`, before: `[${section}]`, after: "(section removed)", badges: [BADGES[file]] };
  });
  const multi = new Map<string, PendingIniUpdate[]>();
  for (const [pk, u] of state.pending) {
    if (!u.isMultiple) {
      const loaded = valuesIgnoringCase(state.snapshot, u.fileType, u.section, u.key);
      out.push(changeOf(`ini-setting-${pk}`, u.fileType, u.section, u.key, loaded, u.value === "" ? [] : [u.value]));
      continue;
    }
    const id = singleKey(u.fileType, u.section, u.key);
    multi.set(id, [...(multi.get(id) ?? []), u]);
  }
  for (const [id, entries] of multi) {
    const { fileType, section, key } = entries[0];
    const indexed = entries.filter((e) => (e.index ?? -1) >= 0).sort((a, b) => (a.index ?? 0) - (b.index ?? 0));
    const next = indexed.map((e) => e.value);
    const loaded = valuesIgnoringCase(state.snapshot, fileType, section, key);
    out.push(changeOf(`ini-multi-${id}`, fileType, section, key, loaded, next));
  }
  return out;
}

// Records the edits of `from` again on a freshly loaded state (after a staged file was recreated).
export function replayEdits(from: IniEditState, onto: IniEditState, catalogue: CatalogueLookup = NO_CATALOGUE): IniEditState {
  let s = onto;
  for (const d of from.deleted) {
    const dot = d.indexOf(".");
    s = applySectionDelete(s, d.slice(0, dot) as IniFileType, d.slice(dot + 1));
  }
  const plan = savePlan({ ...from, deleted: [] });
  for (const [file, section, key, value] of plan.singles) s = applySingleEdit(s, file, section, key, value, catalogue);
  for (const g of plan.groups) for (const u of g.updates) s = applyMultipleEdit(s, g.fileType, g.section, u.key, u.values);
  return s;
}

// The status line's reading of [ServerSettings]: PvE, and whether RCON is set up for management.
export function serverFlags(content: IniContent): { pve: boolean; rconWarning: boolean } {
  const s = findSection(content.game_user_settings, "ServerSettings");
  if (!s) return { pve: false, rconWarning: false };
  const first = (key: string) => {
    const k = findKeyIgnoringCase(s.settings, key);
    return k === undefined ? undefined : s.settings[k][0];
  };
  const pve = lower((first("ServerPVE") ?? "").trim()) === "true";
  const rconOn = lower((first("RCONEnabled") ?? "").trim()) === "true";
  const admin = (first("ServerAdminPassword") ?? "").trim();
  return { pve, rconWarning: !rconOn || admin === "" };
}

// A save failure the page words apart: a staged file that is missing, or no right to write.
export function classifySaveError(text: string): "missing" | "permission" | "other" {
  const t = lower(text);
  if (t.includes("permission") || t.includes("access is denied") || t.includes("access denied")) return "permission";
  if (t.includes("no such file") || t.includes("file not found") || t.includes("cannot find the")) return "missing";
  return "other";
}
