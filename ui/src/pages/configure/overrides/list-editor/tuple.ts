// Reading and writing the parenthesised tuples of repeated Game.ini keys:
// (Name="text",Count=3,Nested=((A=1),(A=2))).

// The text inside each top-level parenthesised group of `text`, in order; an unclosed group ends
// the scan.
export function topLevelGroups(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = -1;
  let quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') quoted = !quoted;
    if (quoted) continue;
    if (c === "(") {
      if (depth === 0) start = i + 1;
      depth++;
    } else if (c === ")" && depth > 0) {
      depth--;
      if (depth === 0) out.push(text.slice(start, i));
    }
  }
  return out;
}

// The end (exclusive) of the balanced group opening at `open`, or -1 when it never closes.
export function balancedEnd(text: string, open: number): number {
  let depth = 0;
  let quoted = false;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"') quoted = !quoted;
    if (quoted) continue;
    if (c === "(") depth++;
    else if (c === ")") {
      depth--;
      if (depth === 0) return i + 1;
    }
  }
  return -1;
}

// Every tuple written after `key=` in a pasted text (blanks around the equals sign allowed),
// letter case of the key ignored.
export function tuplesAfterKey(text: string, key: string): string[] {
  const out: string[] = [];
  const re = new RegExp(`${key}\\s*=\\s*\\(`, "gi");
  for (let m = re.exec(text); m; m = re.exec(text)) {
    const open = m.index + m[0].length - 1;
    const end = balancedEnd(text, open);
    if (end < 0) break;
    out.push(text.slice(open, end));
    re.lastIndex = end;
  }
  return out;
}

// The value of `name=` at the top level of a tuple's body, unquoted; undefined when absent.
// Names are matched ignoring letter case, as the game reads them.
export function fieldOf(body: string, name: string): string | undefined {
  const re = new RegExp(`(?:^|[,(\\s])${name}\\s*=\\s*("([^"]*)"|[^,()]*)`, "i");
  const m = re.exec(body);
  if (!m) return undefined;
  return m[2] !== undefined ? m[2] : m[1].trim();
}

// A flag field: true or false in any letter case, else undefined.
export function flagOf(body: string, name: string): boolean | undefined {
  const v = fieldOf(body, name)?.toLowerCase();
  return v === "true" ? true : v === "false" ? false : undefined;
}

// A number field; undefined when absent or not a number.
export function numberOf(body: string, name: string): number | undefined {
  const v = fieldOf(body, name);
  if (v === undefined || v.trim() === "") return undefined;
  const n = Number(v);
  return Number.isFinite(n) ? n : undefined;
}

// A whole-number field (digits, optionally signed).
export function wholeOf(body: string, name: string): number | undefined {
  const v = fieldOf(body, name)?.trim();
  return v !== undefined && /^[+-]?\d+$/.test(v) ? Number(v) : undefined;
}

// The body of a tuple: one pair of outer parentheses removed, blanks around it trimmed.
export function tupleBody(value: string): string | undefined {
  const t = value.trim();
  if (!t.startsWith("(") || !t.endsWith(")")) return undefined;
  return t.slice(1, -1);
}

export const flagText = (on: boolean) => (on ? "True" : "False");

// A text field that may be written in double quotes with escaped double quotes inside
// (Tag="say \"hi\"") or bare; unescaped and trimmed, undefined when absent.
export function escapedTextOf(body: string, name: string): string | undefined {
  const re = new RegExp(`(?:^|[,(\\s])${name}\\s*=\\s*(?:"((?:[^"\\\\]|\\\\.)*)"|([^,()]*))`, "i");
  const m = re.exec(body);
  if (!m) return undefined;
  return m[1] !== undefined ? m[1].replace(/\\"/g, '"') : m[2].trim();
}

// The scanners below read quoted strings with backslash escapes (Name="say \"hi\""), so an
// escaped double quote never ends a string and parentheses inside strings never count.

// The end (exclusive) of the quoted string opening at `open`, or -1 when it never closes.
function quotedEnd(text: string, open: number): number {
  for (let i = open + 1; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === '"') return i + 1;
  }
  return -1;
}

// The end (exclusive) of the balanced group opening at `open`, strings skipped with their
// escapes; -1 when it never closes.
export function escapedGroupEnd(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      const end = quotedEnd(text, i);
      if (end < 0) return -1;
      i = end - 1;
    } else if (c === "(") depth++;
    else if (c === ")") {
      depth--;
      if (depth === 0) return i + 1;
    }
  }
  return -1;
}

// `text` cut at its top-level commas (outside strings and groups), each part trimmed; undefined
// when a string or group is left open or a group closes that never opened.
export function splitTopLevel(text: string): string[] | undefined {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      const end = quotedEnd(text, i);
      if (end < 0) return undefined;
      i = end - 1;
    } else if (c === "(") depth++;
    else if (c === ")") {
      if (--depth < 0) return undefined;
    } else if (c === "," && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  if (depth !== 0) return undefined;
  parts.push(text.slice(start).trim());
  return parts;
}

// The text inside each top-level parenthesised group, strings read with their escapes; a group
// left open ends the list.
export function escapedTopLevelGroups(text: string): string[] {
  const out: string[] = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === '"') {
      const end = quotedEnd(text, i);
      if (end < 0) break;
      i = end - 1;
    } else if (text[i] === "(") {
      const end = escapedGroupEnd(text, i);
      if (end < 0) break;
      out.push(text.slice(i + 1, end - 1));
      i = end - 1;
    }
  }
  return out;
}

// The Name=value fields at the top level of a tuple's body, by name in lower case (the first of
// a repeated name wins), values as written; undefined when the body is not balanced.
export function topLevelFields(body: string): Map<string, string> | undefined {
  const parts = splitTopLevel(body);
  if (!parts) return undefined;
  const out = new Map<string, string>();
  for (const part of parts) {
    const eq = part.indexOf("=");
    if (eq <= 0) continue;
    const name = part.slice(0, eq).trim().toLowerCase();
    if (!out.has(name)) out.set(name, part.slice(eq + 1).trim());
  }
  return out;
}

// A written text value: the inside of a quoted string with its escaped double quotes read back,
// or a bare value trimmed.
export function unquotedText(value: string): string {
  const v = value.trim();
  if (v.length >= 2 && v.startsWith('"') && quotedEnd(v, 0) === v.length) return v.slice(1, -1).replace(/\\"/g, '"');
  return v;
}

// Every double-quoted string in `text`, unescaped, in order.
export function quotedStrings(text: string): string[] {
  const out: string[] = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '"') continue;
    const end = quotedEnd(text, i);
    if (end < 0) break;
    out.push(unquotedText(text.slice(i, end)));
    i = end - 1;
  }
  return out;
}

// A text written in double quotes, its own double quotes as a backslash and a double quote.
export const quotedText = (text: string) => `"${text.replace(/"/g, '\\"')}"`;

// The elements of a parenthesised list value ("(a,b)"): the top-level parts between its outer
// parentheses, empty ones left out; undefined when the value is not such a list.
export function listElements(value: string | undefined): string[] | undefined {
  if (value === undefined) return undefined;
  const v = value.trim();
  if (!v.startsWith("(") || escapedGroupEnd(v, 0) !== v.length) return undefined;
  return (splitTopLevel(v.slice(1, -1)) ?? []).filter((p) => p !== "");
}

// Every balanced tuple written after `key=` in a pasted text (blanks around the equals sign
// allowed, letter case of the key ignored), with where its key starts; strings read with their
// escapes.
export function escapedTuplesAfterKey(text: string, key: string): { at: number; tuple: string }[] {
  const out: { at: number; tuple: string }[] = [];
  const re = new RegExp(`${key}\\s*=\\s*\\(`, "gi");
  for (let m = re.exec(text); m; m = re.exec(text)) {
    const open = m.index + m[0].length - 1;
    const end = escapedGroupEnd(text, open);
    if (end < 0) break;
    out.push({ at: m.index, tuple: text.slice(open, end) });
    re.lastIndex = end;
  }
  return out;
}
