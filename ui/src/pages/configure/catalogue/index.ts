// The settings the configuration page edits, one record per setting id, read from the nine
// category files in their fixed order. Each record says where its value lives (an INI key, a
// launch argument or the map argument) and what its default is.
import type { CatalogueLookup, IniFileType } from "../ini-model";
import cluster from "./cluster.json";
import dino from "./dino.json";
import environment from "./environment.json";
import general from "./general.json";
import mod from "./mod.json";
import override from "./override.json";
import player from "./player.json";
import rules from "./rules.json";
import structures from "./structures.json";

export type SettingKind = "flag" | "number" | "text" | "list";
export type SettingDefault = boolean | number | string;

interface BaseDefinition {
  id: string;
  kind: SettingKind;
  // Absent only for list-valued keys that have no default.
  defaultValue?: SettingDefault;
  description: string;
}
export interface IniSettingDefinition extends BaseDefinition {
  storageType: "ini";
  fileType: IniFileType;
  section: string;
  key: string;
}
export interface CommandLineSettingDefinition extends BaseDefinition {
  storageType: "commandline";
  argumentName: string;
  argumentType: "dash" | "question";
  hasValue: boolean;
}
export interface MapSettingDefinition extends BaseDefinition {
  storageType: "map";
}
export type SettingDefinition = IniSettingDefinition | CommandLineSettingDefinition | MapSettingDefinition;

// A record as the files hold it, before it is checked.
export interface RawSettingRecord {
  id?: unknown;
  storage?: unknown;
  kind?: unknown;
  fileType?: unknown;
  section?: unknown;
  key?: unknown;
  argumentName?: unknown;
  argumentType?: unknown;
  hasValue?: unknown;
  defaultValue?: unknown;
  description?: unknown;
}

const KINDS: readonly string[] = ["flag", "number", "text", "list"];
const DEFAULT_TYPE: Record<SettingKind, string> = { flag: "boolean", number: "number", text: "string", list: "string" };

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

// One record checked and typed; a record that breaks the layout throws, naming it.
export function parseSettingRecord(raw: RawSettingRecord, where: string): SettingDefinition {
  const fail = (why: string): never => {
    throw new Error(`Setting record ${where} (${String(raw.id)}): ${why}`);
  };
  if (!isText(raw.id)) fail("no id");
  if (typeof raw.kind !== "string" || !KINDS.includes(raw.kind)) fail(`unknown kind ${String(raw.kind)}`);
  if (!isText(raw.description)) fail("no description");
  const kind = raw.kind as SettingKind;
  if (raw.defaultValue === undefined) {
    if (kind !== "list") fail("no default");
  } else if (typeof raw.defaultValue !== DEFAULT_TYPE[kind]) fail(`default of the wrong type for a ${kind}`);
  const base: BaseDefinition = { id: raw.id as string, kind, description: raw.description as string };
  if (raw.defaultValue !== undefined) base.defaultValue = raw.defaultValue as SettingDefault;
  switch (raw.storage) {
    case "ini":
      if (raw.fileType !== "GameUserSettings" && raw.fileType !== "Game") fail("unknown file type");
      if (!isText(raw.section) || !isText(raw.key)) fail("no section or key");
      return { ...base, storageType: "ini", fileType: raw.fileType as IniFileType, section: raw.section as string, key: raw.key as string };
    case "commandline":
      if (!isText(raw.argumentName)) fail("no argument name");
      if (raw.argumentType !== "dash" && raw.argumentType !== "question") fail("unknown argument type");
      if (typeof raw.hasValue !== "boolean") fail("hasValue missing");
      return { ...base, storageType: "commandline", argumentName: raw.argumentName as string, argumentType: raw.argumentType as "dash" | "question", hasValue: raw.hasValue as boolean };
    case "map":
      return { ...base, storageType: "map" };
    default:
      return fail(`unknown storage ${String(raw.storage)}`);
  }
}

// The categories in the page's order; the order is also the order of INI_SETTINGS_MAP.
export const CATEGORY_FILES = {
  GENERAL_SETTINGS: general,
  RULES_SETTINGS: rules,
  PLAYER_SETTINGS: player,
  DINO_SETTINGS: dino,
  ENVIRONMENT_SETTINGS: environment,
  STRUCTURES_SETTINGS: structures,
  CLUSTER_SETTINGS: cluster,
  MOD_SETTINGS: mod,
  OVERRIDE_SETTINGS: override,
} as const satisfies Record<string, readonly RawSettingRecord[]>;
export type SettingCategory = keyof typeof CATEGORY_FILES;

// Every category merged; ids must be unique across all of them.
export function buildSettingsMap(categories: Readonly<Record<string, readonly RawSettingRecord[]>>): Map<string, SettingDefinition> {
  const map = new Map<string, SettingDefinition>();
  for (const [category, records] of Object.entries(categories)) {
    records.forEach((raw, i) => {
      const d = parseSettingRecord(raw, `${category}[${i}]`);
      if (map.has(d.id)) throw new Error(`Setting id ${d.id} appears twice (again in ${category})`);
      map.set(d.id, d);
    });
  }
  return map;
}

export const INI_SETTINGS_MAP: ReadonlyMap<string, SettingDefinition> = buildSettingsMap(CATEGORY_FILES);

export const CATEGORY_SETTINGS: Readonly<Record<SettingCategory, readonly SettingDefinition[]>> = Object.fromEntries(
  Object.entries(CATEGORY_FILES).map(([c, records]) => [c, records.map((r) => INI_SETTINGS_MAP.get(r.id)!)]),
) as Record<SettingCategory, SettingDefinition[]>;

export function getSettingDefinition(id: string): SettingDefinition | undefined {
  return INI_SETTINGS_MAP.get(id);
}

// The definitions are typed, but a record read from elsewhere (a stored search, an import) may
// carry a storage this page does not know: the predicates look at the fields themselves.
type Inspectable = { storageType?: string; fileType?: unknown };
export function isIniSetting(d: Inspectable): d is IniSettingDefinition {
  if (d.storageType === "virtual") return false;
  return d.storageType === undefined || d.storageType === "ini" || d.fileType !== undefined;
}
export function isMapSetting(d: Inspectable): d is MapSettingDefinition {
  return d.storageType === "map";
}
export function isCommandLineSetting(d: Inspectable): d is CommandLineSettingDefinition {
  return d.storageType === "commandline";
}

export function getIniSettings(): Map<string, IniSettingDefinition> {
  const out = new Map<string, IniSettingDefinition>();
  for (const [id, d] of INI_SETTINGS_MAP) if (isIniSetting(d)) out.set(id, d);
  return out;
}

// The INI working copy's view of the catalogue: the kind and default of a known key, so that
// setting an absent key to its default records nothing. Sections match in any letter case.
export function iniCatalogueLookup(): CatalogueLookup {
  const byKey = new Map<string, IniSettingDefinition>();
  for (const d of getIniSettings().values()) byKey.set(`${d.fileType}\n${d.section.toLowerCase()}\n${d.key}`, d);
  return (file, section, key) => {
    const d = byKey.get(`${file}\n${section.toLowerCase()}\n${key}`);
    if (!d || d.defaultValue === undefined || d.kind === "list") return undefined;
    if (d.kind === "flag") return { kind: "flag", default: d.defaultValue as boolean };
    if (d.kind === "number") return { kind: "number", default: d.defaultValue as number };
    return { kind: "text", default: d.defaultValue as string };
  };
}

export const INI_CATALOGUE: CatalogueLookup = iniCatalogueLookup();
