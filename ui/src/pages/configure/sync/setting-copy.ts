// Copy one setting out of a profile's saved files and paste it into another's, by kind of
// setting: one table of handlers, each kind with its read and its write.
import { call } from "../../../shell";
import type { SettingDefinition } from "../catalogue";
import type { IniFile, IniFileType } from "../ini-model";
import type { IniFilesRaw } from "../../../shell/records";
import type { CommandLineConfig, CustomArguments, KeyValueUpdate } from "../../../shell/contract";
import { overDefaults } from "../../../services/record-forms";
import { defaultConfig, RESTART_KIND, SHUTDOWN_KIND } from "../schedules/schedule-model";
import { findSection } from "../ini-model";

export const GAME_MODE_SECTION = "/Script/ShooterGame.ShooterGameMode";
export const CUSTOM_SECTION_PREFIX = "custom-ini-section|";

export interface VirtualDefinition {
  id: string;
  storageType: "virtual";
  defaultValue: "";
  description?: string;
  fileType?: IniFileType;
  section?: string;
  key?: string;
}
export type SyncDefinition = SettingDefinition | VirtualDefinition;

export interface SyncTarget {
  uuid: string;
  name: string;
  installPath: string;
}

export type SettingKind =
  | "multihome"
  | "whitelist-list"
  | "cosmetic"
  | "dynamic-config"
  | "custom-section"
  | "level-progression"
  | "entry-list"
  | "map-spawner"
  | "engram"
  | "dino-class"
  | "ini"
  | "custom-arguments"
  | "schedule"
  | "mods"
  | "cmdline"
  | "map";

type WhitelistList = "allowed_cheaters" | "players_no_check_win64" | "players_exclusive_join_win64";
const WHITELIST_LISTS: Readonly<Record<string, WhitelistList>> = {
  "whitelist.allowed_cheaters": "allowed_cheaters",
  "whitelist.players_no_check": "players_no_check_win64",
  "whitelist.players_exclusive_join": "players_exclusive_join_win64",
};

// The single key of each list-valued override kept as one list.
const ENTRY_LIST_KEYS: Readonly<Record<string, string | null>> = {
  craftingCostOverrides: null,
  stackSizeOverrides: null,
  harvestAmountClassMultipliers: null,
  excludeCrateItemIds: "ExcludeItemIndices",
  supplyCrateOverrides: "ConfigOverrideSupplyCrateItems",
  dinoSpawnWeightMultipliers: "DinoSpawnWeightMultipliers",
  npcReplacements: "NPCReplacements",
};

export const MAP_SPAWNER_KEYS = { add: "ConfigAddNPCSpawnEntriesContainer", subtract: "ConfigSubtractNPCSpawnEntriesContainer", override: "ConfigOverrideNPCSpawnEntriesContainer" } as const;
export const DINO_CLASS_KEYS = {
  preventTame: "PreventDinoTameClassNames",
  preventBreed: "PreventBreedingForClassNames",
  wildDamage: "DinoClassDamageMultipliers",
  wildResistance: "DinoClassResistanceMultipliers",
  tamedDamage: "TamedDinoClassDamageMultipliers",
  tamedResistance: "TamedDinoClassResistanceMultipliers",
  tamedSpeed: "TamedDinoClassSpeedMultipliers",
  tamedStamina: "TamedDinoClassStaminaMultipliers",
} as const;
export const ENGRAM_KEYS = { namedEntries: "OverrideNamedEngramEntries", autoUnlocks: "EngramEntryAutoUnlocks" } as const;

// Ids of settings the dialogs know without a catalogue record.
export function isVirtualSettingId(id: string): boolean {
  return id.startsWith("whitelist.") || ["automatedRestartConfig", "customCommandLineArguments", "modIDs", "passiveModIDs", "multiHomeConfig"].includes(id) || id.startsWith(CUSTOM_SECTION_PREFIX);
}

// "custom-ini-section|<file>|<section>".
export function customSectionOf(id: string): { fileType: IniFileType; section: string } | null {
  if (!id.startsWith(CUSTOM_SECTION_PREFIX)) return null;
  const rest = id.slice(CUSTOM_SECTION_PREFIX.length);
  const bar = rest.indexOf("|");
  if (bar < 0) return null;
  const fileType = rest.slice(0, bar);
  if (fileType !== "GameUserSettings" && fileType !== "Game") return null;
  return { fileType, section: rest.slice(bar + 1) };
}

export function settingKindOf(id: string, def: SyncDefinition | undefined): SettingKind | null {
  if (id === "multiHomeConfig") return "multihome";
  if (id in WHITELIST_LISTS) return "whitelist-list";
  if (id === "whitelist.cosmetic") return "cosmetic";
  if (id === "whitelist.dynamic_config") return "dynamic-config";
  if (customSectionOf(id)) return "custom-section";
  if (!def) return null;
  if (def.storageType === "map") return "map";
  if (def.storageType === "commandline") {
    if (def.argumentName === "custom_arguments") return "custom-arguments";
    if (def.argumentName === "automated_restart" || def.argumentName === "automated_shutdown") return "schedule";
    if (def.argumentName === "mods" || def.argumentName === "passivemods") return "mods";
    return "cmdline";
  }
  if (def.storageType === "ini") {
    if (id === "levelProgressionOverrides") return "level-progression";
    if (id in ENTRY_LIST_KEYS) return "entry-list";
    if (id === "mapSpawnerOverrides") return "map-spawner";
    if (id === "engramOverrides") return "engram";
    if (id === "dinoClassCustomisation") return "dino-class";
    return "ini";
  }
  return null;
}

// The INI files a write of the setting touches (what "Create backup before overwriting" covers).
export function iniFilesOf(id: string, def: SyncDefinition | undefined): IniFileType[] {
  const kind = settingKindOf(id, def);
  if (kind === "multihome") return ["GameUserSettings"];
  if (kind === "custom-section") return [customSectionOf(id)!.fileType];
  if (def && def.storageType === "ini") return [def.fileType];
  return [];
}

// Settings kept outside the INI files and the launch arguments: nothing to back up for them.
export function storedOutsideFiles(id: string): boolean {
  return id.startsWith("whitelist.") || ["automatedRestartConfig", "automatedShutdownConfig", "modIDs", "passiveModIDs"].includes(id);
}

type IniReply = IniFilesRaw;
const fileOfReply = (r: IniReply, f: IniFileType) => (f === "Game" ? r.game_ini : r.game_user_settings) ?? null;

async function readIni(installPath: string): Promise<IniReply> {
  return await call("read_ini_files_raw", { installPath });
}

// Values of a key (exact key) in a section found ignoring case.
function valuesIn(file: IniFile | null, section: string, key: string): string[] {
  const s = findSection(file, section);
  const v = s?.settings[key];
  return Array.isArray(v) ? v.map(String) : [];
}

type IniDef = Extract<SettingDefinition, { storageType: "ini" }>;
const iniDef = (d: SyncDefinition | undefined) => d as IniDef;

async function iniValues(installPath: string, def: IniDef, keys: readonly string[]): Promise<string[][]> {
  const r = await readIni(installPath);
  const f = fileOfReply(r, def.fileType);
  return keys.map((k) => valuesIn(f, def.section, k));
}

async function writeKeys(installPath: string, fileType: IniFileType, section: string, updates: KeyValueUpdate[]): Promise<void> {
  await call("update_ini_with_duplicate_keys", { installPath, fileType, section, updates });
}

async function readArguments(installPath: string): Promise<CommandLineConfig> {
  return await call("read_cmdline_config", { installPath });
}

async function readArgument(installPath: string, name: string, hasValue: boolean): Promise<string> {
  const r = await readArguments(installPath);
  const a = r.arguments.find((x) => x.name === name);
  if (name === "mods" || name === "passivemods") return a?.value ?? "";
  if (a?.enabled) return a.value ?? "true";
  return hasValue ? "" : "false";
}

async function writeArgument(installPath: string, name: string, text: string): Promise<void> {
  const enabled = text !== "" && text !== "false";
  await call("update_cmdline_argument", { installPath, argumentName: name, enabled, value: enabled && text !== "true" ? text : null });
}

function parseJson<T>(text: string): T {
  return JSON.parse(text) as T;
}

// Values of a custom-section copy grouped by key, in order of first appearance: a key written
// on several lines keeps every line.
export function groupSectionLines(text: string): KeyValueUpdate[] {
  const out = new Map<string, string[]>();
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line || line.startsWith(";") || line.startsWith("#") || (line.startsWith("[") && line.endsWith("]"))) continue;
    const eq = line.indexOf("=");
    const key = (eq < 0 ? line : line.slice(0, eq)).trim();
    if (!key) continue;
    const value = eq < 0 ? "" : line.slice(eq + 1);
    const list = out.get(key);
    if (list) list.push(value);
    else out.set(key, [value]);
  }
  return [...out].map(([key, values]) => ({ key, values }));
}

export function sectionText(section: string, settings: Readonly<Record<string, readonly string[]>>): string {
  const lines = [`[${section}]`];
  for (const [k, vs] of Object.entries(settings)) for (const v of vs) lines.push(`${k}=${v}`);
  return lines.join("\n");
}

const scheduleOf = (def: SyncDefinition) => (def.storageType === "commandline" && def.argumentName === "automated_restart" ? RESTART_KIND : SHUTDOWN_KIND);

interface Handler {
  copy: (source: SyncTarget, id: string, def: SyncDefinition | undefined) => Promise<string>;
  paste: (target: SyncTarget, id: string, def: SyncDefinition | undefined, text: string) => Promise<void>;
}

const MULTIHOME_IP = { argumentName: "MULTIHOME" };
const MULTIHOME_ENABLED = { fileType: "GameUserSettings" as const, section: "/MultiHome", key: "MultiHome" };

export const SETTING_HANDLERS: Readonly<Record<SettingKind, Handler>> = {
  multihome: {
    copy: async (s) => {
      const ipValue = await readArgument(s.installPath, MULTIHOME_IP.argumentName, true);
      const r = await readIni(s.installPath);
      const enabledValue = valuesIn(fileOfReply(r, "GameUserSettings"), MULTIHOME_ENABLED.section, MULTIHOME_ENABLED.key).join(",");
      return JSON.stringify({ ipValue, enabledValue });
    },
    paste: async (t, _id, _def, text) => {
      const v = parseJson<{ ipValue?: string; enabledValue?: string }>(text);
      await writeArgument(t.installPath, MULTIHOME_IP.argumentName, v.ipValue ?? "");
      await call("update_multiple_ini_settings", { installPath: t.installPath, updates: [[MULTIHOME_ENABLED.fileType, MULTIHOME_ENABLED.section, MULTIHOME_ENABLED.key, v.enabledValue ?? ""]] });
    },
  },
  "whitelist-list": {
    copy: async (s, id) => {
      const lists = await call("read_whitelist_data", { installPath: s.installPath });
      return JSON.stringify({ entries: lists?.[WHITELIST_LISTS[id]] ?? [] });
    },
    paste: async (t, id, _def, text) => {
      const lists = await call("read_whitelist_data", { installPath: t.installPath });
      const data: Record<WhitelistList, string[]> = {
        allowed_cheaters: lists?.allowed_cheaters ?? [],
        players_no_check_win64: lists?.players_no_check_win64 ?? [],
        players_exclusive_join_win64: lists?.players_exclusive_join_win64 ?? [],
      };
      data[WHITELIST_LISTS[id]] = parseJson<{ entries: string[] }>(text).entries ?? [];
      await call("save_whitelist_data", { installPath: t.installPath, data });
    },
  },
  cosmetic: {
    copy: async (s) => {
      const r = await call("read_cosmetic_whitelist", { installPath: s.installPath });
      return JSON.stringify({ content: r.content, exists: r.exists });
    },
    paste: async (t, _id, _def, text) => {
      await call("save_cosmetic_whitelist", { installPath: t.installPath, content: parseJson<{ content: string }>(text).content ?? "" });
    },
  },
  "dynamic-config": {
    copy: async (s) => {
      const r = await call("read_dynamic_config", { installPath: s.installPath });
      return JSON.stringify({ content: r.content, exists: r.exists });
    },
    paste: async (t, _id, _def, text) => {
      await call("save_dynamic_config", { installPath: t.installPath, content: parseJson<{ content: string }>(text).content ?? "" });
    },
  },
  "custom-section": {
    copy: async (s, id) => {
      const { fileType, section } = customSectionOf(id)!;
      const found = findSection(fileOfReply(await readIni(s.installPath), fileType), section);
      return sectionText(found?.name ?? section, found?.settings ?? {});
    },
    paste: async (t, id, _def, text) => {
      const { fileType, section } = customSectionOf(id)!;
      const updates = groupSectionLines(text);
      if (updates.length > 0) await writeKeys(t.installPath, fileType, section, updates);
    },
  },
  "level-progression": {
    copy: async (s, _id, def) => {
      const [ramps, points] = await iniValues(s.installPath, iniDef(def), ["LevelExperienceRampOverrides", "OverridePlayerLevelEngramPoints"]);
      return JSON.stringify({ playerLevelOverride: ramps[0] ?? "", dinoLevelOverride: ramps[1] ?? "", engramPoints: points });
    },
    paste: async (t, _id, def, text) => {
      const v = parseJson<{ playerLevelOverride?: string; dinoLevelOverride?: string; engramPoints?: string[] }>(text);
      const d = iniDef(def);
      await writeKeys(t.installPath, d.fileType, d.section, [
        { key: "LevelExperienceRampOverrides", values: [v.playerLevelOverride ?? "", v.dinoLevelOverride ?? ""].filter((x) => x !== "") },
        { key: "OverridePlayerLevelEngramPoints", values: v.engramPoints ?? [] },
      ]);
    },
  },
  "entry-list": {
    copy: async (s, id, def) => {
      const d = iniDef(def);
      const [entries] = await iniValues(s.installPath, d, [ENTRY_LIST_KEYS[id] ?? d.key]);
      return JSON.stringify({ entries });
    },
    paste: async (t, id, def, text) => {
      const d = iniDef(def);
      await writeKeys(t.installPath, d.fileType, d.section, [{ key: ENTRY_LIST_KEYS[id] ?? d.key, values: parseJson<{ entries: string[] }>(text).entries ?? [] }]);
    },
  },
  "map-spawner": {
    copy: async (s, _id, def) => {
      const [add, subtract, override] = await iniValues(s.installPath, iniDef(def), [MAP_SPAWNER_KEYS.add, MAP_SPAWNER_KEYS.subtract, MAP_SPAWNER_KEYS.override]);
      return JSON.stringify({ add, subtract, override });
    },
    paste: async (t, _id, def, text) => {
      const v = parseJson<Record<"add" | "subtract" | "override", string[]>>(text);
      const d = iniDef(def);
      for (const part of ["add", "subtract", "override"] as const) await writeKeys(t.installPath, d.fileType, d.section, [{ key: MAP_SPAWNER_KEYS[part], values: v[part] ?? [] }]);
    },
  },
  engram: {
    copy: async (s, _id, def) => {
      const [namedEntries, autoUnlocks] = await iniValues(s.installPath, iniDef(def), [ENGRAM_KEYS.namedEntries, ENGRAM_KEYS.autoUnlocks]);
      return JSON.stringify({ namedEntries, autoUnlocks });
    },
    paste: async (t, _id, def, text) => {
      const v = parseJson<{ namedEntries?: string[]; autoUnlocks?: string[] }>(text);
      const d = iniDef(def);
      await writeKeys(t.installPath, d.fileType, d.section, [
        { key: ENGRAM_KEYS.namedEntries, values: v.namedEntries ?? [] },
        { key: ENGRAM_KEYS.autoUnlocks, values: v.autoUnlocks ?? [] },
      ]);
    },
  },
  "dino-class": {
    copy: async (s, _id, def) => {
      const names = Object.keys(DINO_CLASS_KEYS) as (keyof typeof DINO_CLASS_KEYS)[];
      const values = await iniValues(s.installPath, iniDef(def), names.map((n) => DINO_CLASS_KEYS[n]));
      return JSON.stringify(Object.fromEntries(names.map((n, i) => [n, values[i]])));
    },
    paste: async (t, _id, def, text) => {
      const v = parseJson<Record<string, string[]>>(text);
      const d = iniDef(def);
      await writeKeys(
        t.installPath,
        d.fileType,
        d.section,
        (Object.keys(DINO_CLASS_KEYS) as (keyof typeof DINO_CLASS_KEYS)[]).map((n) => ({ key: DINO_CLASS_KEYS[n], values: v[n] ?? [] })),
      );
    },
  },
  ini: {
    copy: async (s, _id, def) => {
      const d = iniDef(def);
      const [values] = await iniValues(s.installPath, d, [d.key]);
      return values.join(",");
    },
    paste: async (t, _id, def, text) => {
      const d = iniDef(def);
      await call("update_multiple_ini_settings", { installPath: t.installPath, updates: [[d.fileType, d.section, d.key, text]] });
    },
  },
  "custom-arguments": {
    copy: async (s) => {
      try {
        const r = await readArguments(s.installPath);
        return JSON.stringify({ question_mark_commands: r.custom_arguments.question_mark_commands, dash_commands: r.custom_arguments.dash_commands });
      } catch {
        return JSON.stringify({ question_mark_commands: [], dash_commands: [] });
      }
    },
    paste: async (t, _id, _def, text) => {
      const copied = parseJson<Partial<CustomArguments>>(text);
      const own = (await readArguments(t.installPath)).custom_arguments;
      const lists: [string[] | undefined, string[], "question" | "dash"][] = [
        [copied.question_mark_commands, own.question_mark_commands, "question"],
        [copied.dash_commands, own.dash_commands, "dash"],
      ];
      for (const [from, has, argType] of lists)
        for (const customArg of from ?? []) if (!has.includes(customArg)) await call("add_custom_cmdline_argument", { installPath: t.installPath, customArg, argType });
    },
  },
  schedule: {
    copy: async (s, _id, def) => {
      try {
        const r = await call(scheduleOf(def!).commands.get, { profileUuid: s.uuid });
        return JSON.stringify(r ?? {});
      } catch {
        return "{}";
      }
    },
    paste: async (t, _id, def, text) => {
      const copied = parseJson<Record<string, unknown>>(text);
      if (Object.keys(copied).length === 0) return;
      const kind = scheduleOf(def!);
      // The copied fields of one schedule over the defaults of its kind, for the target's profile.
      const { profile_uuid: _source, ...fields } = copied;
      await kind.save(t.uuid, overDefaults(defaultConfig(kind, t.uuid), fields));
    },
  },
  mods: {
    copy: async (s, _id, def) => readArgument(s.installPath, (def as { argumentName: string }).argumentName, true),
    paste: async (t, _id, def, text) => {
      const enabled = text.trim() !== "";
      await call("update_cmdline_argument", { installPath: t.installPath, argumentName: (def as { argumentName: string }).argumentName, enabled, value: enabled ? text : "" });
    },
  },
  cmdline: {
    copy: async (s, _id, def) => {
      const d = def as Extract<SettingDefinition, { storageType: "commandline" }>;
      return readArgument(s.installPath, d.argumentName, d.hasValue);
    },
    paste: async (t, _id, def, text) => writeArgument(t.installPath, (def as { argumentName: string }).argumentName, text),
  },
  map: {
    copy: async (s) => {
      const r = await call("read_cmdline_config", { installPath: s.installPath });
      return r?.map_argument ?? "";
    },
    paste: async (t, _id, _def, text) => {
      await call("update_map_argument", { installPath: t.installPath, mapName: text });
    },
  },
};

const typeText = (def: SyncDefinition | undefined) => `"${def?.storageType ?? "undefined"}"`;

// One per page life: copies are kept by setting id until pasted.
export class SettingCopyService {
  private readonly copied = new Map<string, string>();

  async copy(source: SyncTarget, id: string, def: SyncDefinition | undefined): Promise<string> {
    const kind = settingKindOf(id, def);
    if (!kind) throw new Error(`No handler found for setting "${id}" with storageType ${typeText(def)}`);
    const text = await SETTING_HANDLERS[kind].copy(source, id, def);
    this.copied.set(id, text);
    return text;
  }

  async paste(target: SyncTarget, id: string, def: SyncDefinition | undefined): Promise<void> {
    const text = this.copied.get(id);
    if (text === undefined) throw new Error(`No copied value for "${id}"`);
    const kind = settingKindOf(id, def);
    if (!kind) throw new Error(`No paste handler found for setting "${id}" with storageType ${typeText(def)}`);
    await SETTING_HANDLERS[kind].paste(target, id, def, text);
    try {
      await call("on_config_auto_save", { installPath: target.installPath });
    } catch (e) {
      console.warn("[SYNC] run.cmd regeneration failed:", e);
    }
    window.dispatchEvent(new CustomEvent("configSettingUpdated", { detail: { settingId: id, targetProfile: target, definition: def } }));
  }
}

let pageService: SettingCopyService | null = null;
export function settingCopyService(): SettingCopyService {
  pageService ??= new SettingCopyService();
  return pageService;
}
