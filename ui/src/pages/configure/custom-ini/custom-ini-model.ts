// The custom INI section editors as pure functions: which sections they list, the names they pick,
// the writes a rename or paste makes, the text they copy and the words of their dialogs.
// Mods often repeat a key on several lines, so every write here carries all values of a key.
import type { IniFile, IniSection } from "../../../services/metadata";
import { FILE_NAMES, type IniFileType } from "../ini-model";
import { TAB_SPECS, type CustomSync } from "../sections";
import type { KeyValueUpdate } from "../../../shell/contract";

export type KeyWrite = KeyValueUpdate;

export interface PastedSection {
  name: string;
  keys: KeyWrite[];
}

const lower = (s: string) => s.toLowerCase();

// The two editors take their hidden sections from the General tab's custom sections, whose header
// sync button excludes the same names.
function customSyncOf(value: string): CustomSync {
  const spec = TAB_SPECS.general.sections.find((s) => s.value === value)?.customSync;
  if (!spec) throw new Error(`No custom INI section "${value}" in the General tab`);
  return spec;
}
export const CUSTOM_GUS_SPEC = customSyncOf("custom-gus");
export const CUSTOM_GAME_SPEC = customSyncOf("custom-gameini");

export function isHiddenSection(name: string, hidden: readonly string[]): boolean {
  const n = lower(name.trim());
  return hidden.some((h) => lower(h) === n);
}

export function listedSections(file: IniFile | null, hidden: readonly string[]): IniSection[] {
  return (file?.sections ?? []).filter((s) => !isHiddenSection(s.name, hidden));
}

export function findListed(sections: readonly IniSection[], name: string | null): IniSection | undefined {
  if (name === null) return undefined;
  return sections.find((s) => lower(s.name) === lower(name));
}

// "NewKey", else "NewKey1", "NewKey2", ...: the first not yet a key of the section.
export function nextKeyName(keys: readonly string[]): string {
  const taken = new Set(keys);
  if (!taken.has("NewKey")) return "NewKey";
  for (let i = 1; ; i++) if (!taken.has(`NewKey${i}`)) return `NewKey${i}`;
}

// What "Add Section" writes: the section (an existing one under its own spelling) with the next
// free key and one empty value; nothing for an empty or hidden name.
export function addSectionWrite(name: string, listed: readonly IniSection[], hidden: readonly string[]): { section: string; write: KeyWrite } | null {
  const trimmed = name.trim();
  if (trimmed === "" || isHiddenSection(trimmed, hidden)) return null;
  const existing = findListed(listed, trimmed);
  return { section: existing?.name ?? trimmed, write: { key: nextKeyName(Object.keys(existing?.settings ?? {})), values: [""] } };
}

// A rename moves the old key's values behind those the new name already has and removes the old
// key; an empty or unchanged name writes nothing.
export function renameKeyWrites(settings: Readonly<Record<string, readonly string[]>>, oldKey: string, newName: string): KeyWrite[] {
  const next = newName.trim();
  if (next === "" || next === oldKey) return [];
  return [
    { key: next, values: [...(settings[next] ?? []), ...(settings[oldKey] ?? [])] },
    { key: oldKey, values: [] },
  ];
}

// A key row edits the first value; the key's further lines stay as they are.
export function withFirstValue(values: readonly string[], first: string): string[] {
  return [first, ...values.slice(1)];
}

// Pasted INI text: "[Section]" headers, then "key=value" lines. Empty lines and ";" or "#"
// comments are skipped, as are lines before the first header; a key given on several lines keeps
// every value in order, and a header given twice continues its section.
export function parsePastedSections(text: string): { hasHeader: boolean; sections: PastedSection[] } {
  const sections: PastedSection[] = [];
  let current: PastedSection | null = null;
  let hasHeader = false;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "" || line.startsWith(";") || line.startsWith("#")) continue;
    if (line.startsWith("[") && line.endsWith("]")) {
      hasHeader = true;
      const name = line.slice(1, -1).trim();
      current = sections.find((s) => lower(s.name) === lower(name)) ?? null;
      if (!current) {
        current = { name, keys: [] };
        sections.push(current);
      }
      continue;
    }
    const eq = line.indexOf("=");
    if (!current || eq < 0) continue;
    const key = line.slice(0, eq).trim();
    if (key === "") continue;
    const value = line.slice(eq + 1).trim();
    const known = current.keys.find((k) => k.key === key);
    if (known) known.values.push(value);
    else current.keys.push({ key, values: [value] });
  }
  return { hasHeader, sections: sections.filter((s) => s.name !== "") };
}

// The copied text as lines: each section's header and one line per value of each key, sections
// apart by an empty line.
export function copyLines(sections: readonly IniSection[]): string[] {
  const out: string[] = [];
  sections.forEach((s, i) => {
    if (i > 0) out.push("");
    out.push(`[${s.name}]`);
    for (const [key, values] of Object.entries(s.settings)) for (const v of values) out.push(`${key}=${v}`);
  });
  return out;
}

// The addresses the page's search scrolls to are the ids of its custom-INI items.
export { customSectionId as sectionAddress, customKeyId as keyAddress } from "../search/search-model";

export const deleteSectionText = (file: IniFileType, section: string) =>
  `This removes the entire section "${section}" from ${FILE_NAMES[file]}. This action cannot be undone.`;

export const hiddenSectionsText = (hidden: readonly string[]) => `Hidden sections: ${hidden.join(", ")}`;

export const moreValuesText = (values: readonly string[]) =>
  values.length <= 1 ? "" : `${values.length - 1} more ${values.length === 2 ? "value" : "values"} kept: ${values.slice(1).join(", ")}`;

// The value as a dialog shows it: an empty value as a pair of double quotes.
export const shownValue = (value: string) => (value === "" ? '""' : value);

// "<file> → [<section>]", the key's place on every target.
export const keyLocation = (file: IniFileType, section: string) => `${FILE_NAMES[file]} → [${section}]`;
