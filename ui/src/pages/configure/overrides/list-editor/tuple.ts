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
