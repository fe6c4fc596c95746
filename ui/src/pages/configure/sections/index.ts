// The settings tabs as data: each tab file names its heading and sections, and each section its
// panel of fields. The section registries (which settings a section holds, for the section-wide
// operations and the search) are derived from the panels, so a field shown and a field synced can
// never drift apart.
import cluster from "./cluster.json";
import dino from "./dino.json";
import environment from "./environment.json";
import general from "./general.json";
import mods from "./mods.json";
import overrides from "./overrides.json";
import player from "./player.json";
import rules from "./rules.json";
import structures from "./structures.json";

export const FIELD_EDITORS = ["checkbox", "slider", "text", "time", "quoted-url", "cluster-id", "folder", "duration"] as const;
export type FieldEditor = (typeof FIELD_EDITORS)[number];

export interface PanelField {
  label: string;
  id: string;
  editor: FieldEditor;
  min?: number;
  max?: number;
  step?: number;
  tooltip?: string;
  placeholder?: string;
  description?: string;
  dialogTitle?: string;
  // Spans the whole grid row.
  wide?: boolean;
}

// A group of a panel: fields under an optional subheading, or a named slot drawn by code. A slot
// names the settings it edits for the section's registry (`settings`) and any others it shows.
export interface PanelGroup {
  subheading?: string;
  fields?: PanelField[];
  slot?: string;
  settings?: string[];
  shows?: string[];
}

export interface CustomSync {
  fileType: "GameUserSettings" | "Game";
  excludedSections: string[];
}

export interface SectionSpec {
  value: string;
  title: string;
  // Null for the custom-INI sections, which sync whole INI sections instead of a list.
  registryId: string | null;
  registryTitle?: string;
  aliases?: string[];
  intro?: string;
  panel: PanelGroup[];
  registryExcludes?: string[];
  customSync?: CustomSync;
}

// A registry entry without a panel of its own (a part of another section, or a tab drawn elsewhere).
export interface RegistryEntry {
  registryId: string;
  title: string;
  aliases?: string[];
  settings: string[];
  shows?: string[];
}

export interface TabSpec {
  heading: string;
  description: string;
  defaultOpen: string;
  sections: SectionSpec[];
  extraRegistry?: RegistryEntry[];
}

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";
const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every(isText);

function checkField(raw: Record<string, unknown>, where: string): PanelField {
  const fail = (why: string): never => {
    throw new Error(`Field ${where} (${String(raw.id)}): ${why}`);
  };
  if (!isText(raw.label) || !isText(raw.id)) fail("no label or id");
  if (!FIELD_EDITORS.includes(raw.editor as FieldEditor)) fail(`unknown editor ${String(raw.editor)}`);
  if (raw.editor === "slider" || raw.editor === "duration") {
    const { min, max, step } = raw;
    if (typeof min !== "number" || typeof max !== "number" || typeof step !== "number") fail("a slider needs min, max and step");
    if ((min as number) >= (max as number) || (step as number) <= 0) fail("empty slider range or no step");
  }
  return raw as unknown as PanelField;
}

// One tab file checked: a malformed section or field throws, naming it.
export function parseTabSpec(raw: unknown, name: string): TabSpec {
  const t = raw as Record<string, unknown>;
  if (!isText(t.heading) || !isText(t.description) || !Array.isArray(t.sections)) throw new Error(`Tab ${name}: no heading, description or sections`);
  const values = new Set<string>();
  (t.sections as Record<string, unknown>[]).forEach((s, i) => {
    const where = `${name}.sections[${i}]`;
    if (!isText(s.value) || !isText(s.title)) throw new Error(`Section ${where}: no item value or title`);
    if (values.has(s.value)) throw new Error(`Section ${where}: item value ${s.value} appears twice`);
    values.add(s.value);
    if (s.registryId !== null && !isText(s.registryId)) throw new Error(`Section ${where}: no registry id`);
    if (!Array.isArray(s.panel)) throw new Error(`Section ${where}: no panel`);
    (s.panel as Record<string, unknown>[]).forEach((g, j) => {
      if (g.slot !== undefined && !isText(g.slot)) throw new Error(`Section ${where}: panel group ${j} has an empty slot`);
      if (g.settings !== undefined && !isTextList(g.settings)) throw new Error(`Section ${where}: panel group ${j} has bad settings`);
      if (g.fields === undefined && g.slot === undefined) throw new Error(`Section ${where}: panel group ${j} has neither fields nor slot`);
      if (g.fields !== undefined) (g.fields as Record<string, unknown>[]).forEach((f, k) => checkField(f, `${where}.panel[${j}].fields[${k}]`));
    });
  });
  if (!isText(t.defaultOpen) || !values.has(t.defaultOpen)) throw new Error(`Tab ${name}: the first open section ${String(t.defaultOpen)} is not one of its sections`);
  return raw as TabSpec;
}

export const TAB_SPECS = {
  general: parseTabSpec(general, "general"),
  rules: parseTabSpec(rules, "rules"),
  player: parseTabSpec(player, "player"),
  dino: parseTabSpec(dino, "dino"),
  environment: parseTabSpec(environment, "environment"),
  structures: parseTabSpec(structures, "structures"),
  cluster: parseTabSpec(cluster, "cluster"),
} as const;
export type SettingsTabName = keyof typeof TAB_SPECS;

const MODS_ENTRIES = mods.sections as RegistryEntry[];
const OVERRIDES_ENTRIES = overrides.sections as RegistryEntry[];

// Every setting a section's panel binds, in panel order, fields and slots alike.
export function panelSettingIds(section: SectionSpec): string[] {
  return section.panel.flatMap((g) => [...(g.fields ?? []).map((f) => f.id), ...(g.settings ?? [])]);
}

// The section's registry list: the panel's settings less those the section leaves out of
// section-wide operations.
export function sectionRegistryList(section: SectionSpec): string[] {
  const out = new Set(section.registryExcludes ?? []);
  return panelSettingIds(section).filter((id) => !out.has(id));
}

export type SectionSettingsMap = Readonly<Record<string, readonly string[]>>;
export type SectionLabelsMap = Readonly<Record<string, string>>;
export interface Registry {
  settings: SectionSettingsMap;
  labels: SectionLabelsMap;
}

function registryOfEntries(entries: readonly RegistryEntry[]): Registry {
  const settings: Record<string, readonly string[]> = {};
  const labels: Record<string, string> = {};
  for (const e of entries)
    for (const id of [e.registryId, ...(e.aliases ?? [])]) {
      if (id in settings) throw new Error(`Section id ${id} appears twice in one registry`);
      settings[id] = e.settings;
      labels[id] = e.title;
    }
  return { settings, labels };
}

export function registryOfTab(tab: TabSpec): Registry {
  const entries: RegistryEntry[] = tab.sections
    .filter((s) => s.registryId !== null)
    .map((s) => ({ registryId: s.registryId!, title: s.registryTitle ?? s.title, aliases: s.aliases, settings: sectionRegistryList(s) }));
  return registryOfEntries([...entries, ...(tab.extraRegistry ?? [])]);
}

const GENERAL = registryOfTab(TAB_SPECS.general);
const RULES = registryOfTab(TAB_SPECS.rules);
const PLAYERS = registryOfTab(TAB_SPECS.player);
const DINO = registryOfTab(TAB_SPECS.dino);
const ENVIRONMENT = registryOfTab(TAB_SPECS.environment);
const STRUCTURES = registryOfTab(TAB_SPECS.structures);
const CLUSTER = registryOfTab(TAB_SPECS.cluster);
const MODS = registryOfEntries(MODS_ENTRIES);
const OVERRIDES = registryOfEntries(OVERRIDES_ENTRIES);

export const GENERAL_SECTION_SETTINGS = GENERAL.settings;
export const GENERAL_SECTION_LABELS = GENERAL.labels;
export const RULES_SECTION_SETTINGS = RULES.settings;
export const RULES_SECTION_LABELS = RULES.labels;
export const PLAYERS_SECTION_SETTINGS = PLAYERS.settings;
export const PLAYERS_SECTION_LABELS = PLAYERS.labels;
export const DINO_SECTION_SETTINGS = DINO.settings;
export const DINO_SECTION_LABELS = DINO.labels;
export const ENVIRONMENT_SECTION_SETTINGS = ENVIRONMENT.settings;
export const ENVIRONMENT_SECTION_LABELS = ENVIRONMENT.labels;
export const STRUCTURES_SECTION_SETTINGS = STRUCTURES.settings;
export const STRUCTURES_SECTION_LABELS = STRUCTURES.labels;
export const CLUSTER_SECTION_SETTINGS = CLUSTER.settings;
export const CLUSTER_SECTION_LABELS = CLUSTER.labels;
export const MODS_SECTION_SETTINGS = MODS.settings;
export const MODS_SECTION_LABELS = MODS.labels;
export const OVERRIDES_SECTION_SETTINGS = OVERRIDES.settings;
export const OVERRIDES_SECTION_LABELS = OVERRIDES.labels;

const ORDERED = [GENERAL, RULES, PLAYERS, DINO, ENVIRONMENT, STRUCTURES, CLUSTER, MODS, OVERRIDES];

// Section ids are unique across tabs; a second use would make one section sync another's list.
export function mergeRegistries(registries: readonly Registry[]): Registry {
  const settings: Record<string, readonly string[]> = {};
  const labels: Record<string, string> = {};
  for (const r of registries)
    for (const [id, list] of Object.entries(r.settings)) {
      if (id in settings) throw new Error(`Section id ${id} appears in two tabs`);
      settings[id] = list;
      labels[id] = r.labels[id];
    }
  return { settings, labels };
}

const ALL = mergeRegistries(ORDERED);
export const ALL_SECTION_SETTINGS: SectionSettingsMap = ALL.settings;
export const ALL_SECTION_LABELS: SectionLabelsMap = ALL.labels;
// A copy the callers may change freely: every list is copied too.
export const SECTION_SETTINGS: Record<string, string[]> = Object.fromEntries(Object.entries(ALL_SECTION_SETTINGS).map(([id, list]) => [id, [...list]]));
export const SECTION_LABELS: SectionLabelsMap = ALL_SECTION_LABELS;

export function getSectionSettingIds(sectionId: string): string[] {
  return Object.hasOwn(ALL_SECTION_SETTINGS, sectionId) ? [...ALL_SECTION_SETTINGS[sectionId]] : [];
}

export function getSectionLabel(sectionId: string): string {
  return Object.hasOwn(ALL_SECTION_LABELS, sectionId) ? ALL_SECTION_LABELS[sectionId] : sectionId;
}

// Each section's list under its own name, for callers that hold one section in mind.
const list = (id: string) => ALL_SECTION_SETTINGS[id];
export const CORE_RULES_SETTINGS = list("core-rules");
export const TRIBE_SETTINGS = list("tribe-settings");
export const TURRET_SETTINGS = list("turret-settings");
export const CRYOPOD_SETTINGS = list("cryopod-settings");
export const RULES_MULTIPLIERS_SETTINGS = list("multipliers");
export const PVP_RESPAWN_SETTINGS = list("pvp-respawn");
export const PVPVE_TIMER_SETTINGS = list("pvpve-timer");
export const COOLDOWN_INTERVALS_SETTINGS = list("cooldown-intervals");
export const RULES_MISC_SETTINGS = list("rules-misc-settings");
export const BLUEPRINT_QUALITY_SETTINGS = list("blueprint-quality");
export const PLAYER_RULES_SETTINGS = list("player-rules");
export const PLAYER_BASIC_MULTIPLIERS_SETTINGS = list("player-basic-multipliers");
export const PLAYER_EXPERIENCE_MULTIPLIERS_SETTINGS = list("player-experience-multipliers");
export const PLAYER_PER_STAT_MULTIPLIERS_SETTINGS = list("player-per-stat-multipliers");
export const PLAYER_BASE_STAT_MULTIPLIERS_SETTINGS = list("player-base-stat-multipliers");

const dinoGroup = (subheading: string) =>
  TAB_SPECS.dino.sections.find((s) => s.value === "basic-dino-settings")!.panel.find((g) => g.subheading === subheading)!.fields!.map((f) => f.id);
export const TAMING_LIMITS_SETTINGS = dinoGroup("Taming Limits");
export const DINO_BEHAVIOR_SETTINGS = dinoGroup("Dino Behavior");
export const DINO_SPAWN_CONTROL_SETTINGS = dinoGroup("Dino Spawn Control");
export const DINO_DECAY_SETTINGS = dinoGroup("Decay Settings");
export const BASIC_DINO_SETTINGS = list("basic-dino-settings");

// Every setting id the tabs and registries name, with where it is shown: for the check that no
// catalogue setting goes without an editor.
export function allShownSettingIds(): Set<string> {
  const out = new Set<string>();
  for (const tab of Object.values(TAB_SPECS)) {
    for (const s of tab.sections) for (const g of s.panel) for (const id of [...panelSettingIds({ ...s, panel: [g] }), ...(g.shows ?? [])]) out.add(id);
    for (const e of tab.extraRegistry ?? []) for (const id of e.settings) out.add(id);
  }
  for (const e of [...MODS_ENTRIES, ...OVERRIDES_ENTRIES]) for (const id of [...e.settings, ...(e.shows ?? [])]) out.add(id);
  return out;
}
