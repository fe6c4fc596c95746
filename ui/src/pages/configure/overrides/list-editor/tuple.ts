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

// The scanners below read quoted strings with escaped double quotes (Name="say \"hi\""): inside
// double quotes a backslash before a double quote makes it part of the text.

// Calls `visit` for every character outside double quotes with the nesting depth before it;
// stops when `visit` returns true and gives that position, else -1.
function scanOutsideQuotes(text: string, from: number, visit: (c: string, i: number, depth: number) => boolean): number {
  let depth = 0;
  let quoted = false;
  for (let i = from; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === "\\" && text[i + 1] === '"') i++;
      else if (c === '"') quoted = false;
      continue;
    }
    if (c === '"') {
      quoted = true;
      continue;
    }
    if (visit(c, i, depth)) return i;
    if (c === "(") depth++;
    else if (c === ")" && depth > 0) depth--;
  }
  return -1;
}

// The end (exclusive) of the balanced group opening at `open`, escaped quotes understood; -1
// when it never closes.
export function escapedBalancedEnd(text: string, open: number): number {
  const close = scanOutsideQuotes(text, open, (c, _i, depth) => c === ")" && depth === 1);
  return close < 0 ? -1 : close + 1;
}

// The text inside each top-level parenthesised group, escaped quotes understood.
export function escapedTopLevelGroups(text: string): string[] {
  const out: string[] = [];
  let start = -1;
  scanOutsideQuotes(text, 0, (c, i, depth) => {
    if (c === "(" && depth === 0) start = i + 1;
    else if (c === ")" && depth === 1 && start >= 0) {
      out.push(text.slice(start, i));
      start = -1;
    }
    return false;
  });
  return out;
}

// The top-level `Name=value` fields of a tuple's body (value texts raw and trimmed), by name in
// lower case; the first of a repeated name counts.
export function topLevelFields(body: string): Map<string, string> {
  const out = new Map<string, string>();
  const take = (piece: string) => {
    const eq = piece.indexOf("=");
    if (eq <= 0) return;
    const name = piece.slice(0, eq).trim().toLowerCase();
    if (name && !out.has(name)) out.set(name, piece.slice(eq + 1).trim());
  };
  let start = 0;
  scanOutsideQuotes(body, 0, (c, i, depth) => {
    if (c === "," && depth === 0) {
      take(body.slice(start, i));
      start = i + 1;
    }
    return false;
  });
  take(body.slice(start));
  return out;
}

// A raw field value as text: one pair of surrounding double quotes removed and escaped quotes
// unescaped; a bare value is trimmed.
export function unquotedText(raw: string): string {
  const t = raw.trim();
  return t.length >= 2 && t.startsWith('"') && t.endsWith('"') ? t.slice(1, -1).replace(/\\"/g, '"') : t;
}

// Every double-quoted string in `text`, unescaped, in order.
export function quotedStrings(text: string): string[] {
  const out: string[] = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] !== '"') continue;
    let s = "";
    for (i++; i < text.length && text[i] !== '"'; i++) {
      if (text[i] === "\\" && text[i + 1] === '"') i++;
      s += text[i];
    }
    if (i < text.length) out.push(s);
  }
  return out;
}

// Text written in double quotes, its own double quotes escaped.
export const quotedText = (s: string) => `"${s.replace(/"/g, '\\"')}"`;

// Every tuple written after `key=` in a pasted text (blanks around the equals sign allowed,
// letter case of the key ignored), with where its key starts; escaped quotes understood.
export function escapedTuplesAfterKey(text: string, key: string): { at: number; tuple: string }[] {
  const out: { at: number; tuple: string }[] = [];
  const re = new RegExp(`${key}\\s*=\\s*\\(`, "gi");
  for (let m = re.exec(text); m; m = re.exec(text)) {
    const open = m.index + m[0].length - 1;
    const end = escapedBalancedEnd(text, open);
    if (end < 0) break;
    out.push({ at: m.index, tuple: text.slice(open, end) });
    re.lastIndex = end;
  }
  return out;
}
