// The configuration files viewer's texts: the live text of a working INI file and the parse of an
// edited one back into sections and keys.
import { findSection, type IniFile } from "./ini-model";

export function iniLiveText(file: IniFile | null): string {
  if (!file) return "";
  return file.sections
    .map((s) => [`[${s.name}]`, ...Object.entries(s.settings).flatMap(([k, values]) => values.map((v) => `${k}=${v}`))].join("\n"))
    .join("\n\n");
}

export interface ParsedSection {
  name: string;
  settings: Map<string, string[]>;
}

// Lines as an operator writes them: CRLF or LF, comments after ";" or "#", keys before any header
// in the section named "", a repeated key collecting its values in line order.
export function parseIniText(text: string): ParsedSection[] {
  const sections: ParsedSection[] = [];
  let current: ParsedSection | undefined;
  const sectionNamed = (name: string) => {
    let s = sections.find((x) => x.name === name);
    if (!s) sections.push((s = { name, settings: new Map() }));
    return s;
  };
  for (const raw of text.replace(/\r\n/g, "\n").split("\n")) {
    const line = raw.trim();
    if (line === "" || line.startsWith(";") || line.startsWith("#")) continue;
    if (line.startsWith("[") && line.endsWith("]")) {
      current = sectionNamed(line.slice(1, -1).trim());
      continue;
    }
    const eq = line.indexOf("=");
    if (eq < 0) continue;
    const key = line.slice(0, eq).trim();
    const value = line.slice(eq + 1).trim();
    current ??= sectionNamed("");
    current.settings.set(key, [...(current.settings.get(key) ?? []), value]);
  }
  return sections;
}

export interface KeyListEdit {
  section: string;
  key: string;
  values: string[];
}

// The repeated-key edits that make the working file say what the text says: every parsed key
// with its values, and an empty list for every working key the text lacks.
export function editsFromText(working: IniFile | null, text: string): KeyListEdit[] {
  const parsed = parseIniText(text);
  const edits: KeyListEdit[] = [];
  for (const s of parsed) for (const [key, values] of s.settings) edits.push({ section: s.name, key, values });
  for (const s of working?.sections ?? []) {
    const p = parsed.find((x) => x.name.toLowerCase() === s.name.toLowerCase());
    for (const key of Object.keys(s.settings)) if (!p?.settings.has(key)) edits.push({ section: s.name, key, values: [] });
  }
  return edits;
}

export { findSection };
