// What the settings search finds and how: the searchable items, the term match, the items made
// from the custom INI sections and the timings of the way to a found setting. Pure functions only.
import type { IniContent, IniFile, IniFileType } from "../ini-model";

export interface SearchableItem {
  // The setting's id: the page element to find carries it as its id or its data-setting-id.
  id: string;
  label: string;
  description?: string;
  keywords?: readonly string[];
  tab: string;
  section: string;
  accordionValue?: string;
}

// Items in registration order; a registration with a known id replaces that item and moves it to
// the end, so of two entries with one id the later one holds.
export function withItem(items: ReadonlyMap<string, SearchableItem>, item: SearchableItem): Map<string, SearchableItem> {
  const next = new Map(items);
  next.delete(item.id);
  next.set(item.id, item);
  return next;
}

export function withItems(items: ReadonlyMap<string, SearchableItem>, added: readonly SearchableItem[]): Map<string, SearchableItem> {
  const next = new Map(items);
  for (const item of added) {
    next.delete(item.id);
    next.set(item.id, item);
  }
  return next;
}

export function withoutItems(items: ReadonlyMap<string, SearchableItem>, ids: Iterable<string>): Map<string, SearchableItem> {
  const next = new Map(items);
  for (const id of ids) next.delete(id);
  return next;
}

// Nothing for a blank term; else every item whose label, description or a keyword holds the
// term, without regard to case.
export function filteredItems(items: Iterable<SearchableItem>, term: string): SearchableItem[] {
  const t = term.trim().toLowerCase();
  if (t === "") return [];
  // Matched as typed (only the blank test trims), so a trailing space narrows to word ends.
  const needle = term.toLowerCase();
  const out: SearchableItem[] = [];
  for (const item of items) {
    if (
      item.label.toLowerCase().includes(needle) ||
      (item.description?.toLowerCase().includes(needle) ?? false) ||
      (item.keywords?.some((k) => k.toLowerCase().includes(needle)) ?? false)
    )
      out.push(item);
  }
  return out;
}

export interface ResultGroup {
  tab: string;
  heading: string;
  items: SearchableItem[];
}

// The matches grouped by tab, the tabs in the order they first occur.
export function groupByTab(items: readonly SearchableItem[]): ResultGroup[] {
  const groups = new Map<string, ResultGroup>();
  for (const item of items) {
    let g = groups.get(item.tab);
    if (!g) {
      g = { tab: item.tab, heading: item.tab.charAt(0).toUpperCase() + item.tab.slice(1), items: [] };
      groups.set(item.tab, g);
    }
    g.items.push(item);
  }
  return [...groups.values()];
}

interface CustomFileRules {
  file: IniFileType;
  fileName: string;
  slot: keyof IniContent;
  // Sections the page's own editors own, compared without case.
  leftOut: readonly string[];
  keywords: readonly string[];
  section: string;
  accordionValue: string;
}

export const CUSTOM_INI_FILES: readonly CustomFileRules[] = [
  {
    file: "GameUserSettings",
    fileName: "GameUserSettings.ini",
    slot: "game_user_settings",
    leftOut: ["serversettings", "/multihome", "messageoftheday", "sessionsettings"],
    keywords: ["custom", "ini", "gameusersettings", "gus"],
    section: "Custom GameUserSettings.ini",
    accordionValue: "custom-gus",
  },
  {
    file: "Game",
    fileName: "Game.ini",
    slot: "game_ini",
    leftOut: ["/script/shootergame.shootergamemode"],
    keywords: ["custom", "ini", "game"],
    section: "Custom Game.ini",
    accordionValue: "custom-gameini",
  },
];

export const CUSTOM_SECTION_PREFIX = "custom-ini-section|";
export const CUSTOM_KEY_PREFIX = "custom-ini|";

export const customSectionId = (file: IniFileType, section: string) => `${CUSTOM_SECTION_PREFIX}${file}|${encodeURIComponent(section)}`;
export const customKeyId = (file: IniFileType, section: string, key: string) =>
  `${CUSTOM_KEY_PREFIX}${file}|${encodeURIComponent(section)}|${encodeURIComponent(key)}`;

// "MaxTamedDinos" -> "max tamed dinos"; "RCONPort" -> "r c o n port" is avoided by keeping runs
// of capitals together.
export function keyWords(key: string): string[] {
  return key
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/([A-Z]+)([A-Z][a-z])/g, "$1 $2")
    .split(/[\s_]+/)
    .filter((w) => w !== "")
    .map((w) => w.toLowerCase());
}

const sectionParts = (name: string) => name.split(/[/.\\]/).filter((p) => p !== "");

function fileItems(rules: CustomFileRules, f: IniFile): SearchableItem[] {
  const out: SearchableItem[] = [];
  for (const s of f.sections) {
    if (rules.leftOut.includes(s.name.toLowerCase())) continue;
    const keys = Object.keys(s.settings);
    out.push({
      id: customSectionId(rules.file, s.name),
      label: s.name,
      description: `Custom section in ${rules.fileName} with ${keys.length} key(s)`,
      keywords: [s.name, ...rules.keywords, ...sectionParts(s.name)],
      tab: "general",
      section: rules.section,
      accordionValue: rules.accordionValue,
    });
    for (const key of keys) {
      const first = s.settings[key]?.[0];
      const hasValue = first !== undefined && first !== "";
      out.push({
        id: customKeyId(rules.file, s.name, key),
        label: key,
        description: `${s.name} → ${key}${hasValue ? ` = ${first}` : ""}`,
        keywords: [key, s.name, ...rules.keywords, ...(hasValue ? [first] : []), ...keyWords(key)],
        tab: "general",
        section: `${rules.section} › ${s.name}`,
        accordionValue: rules.accordionValue,
      });
    }
  }
  return out;
}

// The items of every section the page has no editor of its own for, in file order.
export function customIniItems(content: IniContent): SearchableItem[] {
  return CUSTOM_INI_FILES.flatMap((rules) => {
    const f = content[rules.slot];
    return f ? fileItems(rules, f) : [];
  });
}

export interface NavigationTarget {
  tab: string;
  id?: string;
  accordionValue?: string;
}

export interface NavigationDelays {
  // Before the section is looked for, when there is one to open.
  accordion: number | null;
  // Before the setting is looked for, when there is one.
  element: number | null;
}

// A tab switch needs longer than the same tab: the new tab's sections must draw first.
export function navigationDelays(target: NavigationTarget, tabChanged: boolean): NavigationDelays {
  const withAccordion = Boolean(target.accordionValue);
  return {
    accordion: withAccordion ? (tabChanged ? 200 : 50) : null,
    element: target.id ? (tabChanged ? (withAccordion ? 400 : 200) : withAccordion ? 150 : 50) : null,
  };
}

export const SECTION_ROW_WAIT_MS = 150;
export const SCROLL_DELAY_MS = 100;
export const PULSE_MS = 3000;
export const SCROLL_OFFSET_PX = 120;
export const TERM_DELAY_MS = 300;

// The section row a custom-INI key sits in, or null for any other id.
export function customKeySectionRow(id: string): string | null {
  if (!id.startsWith(CUSTOM_KEY_PREFIX)) return null;
  const parts = id.split("|");
  if (parts.length !== 4) return null;
  return `${CUSTOM_SECTION_PREFIX}${parts[1]}|${parts[2]}`;
}
