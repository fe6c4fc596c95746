// A small Markdown reader for text that comes from outside (release notes, for instance): it
// builds a tree of plain values that the page renders as React elements, so raw HTML in the text is
// never interpreted; it stays text. Covers headings, paragraphs, lists with task boxes, quotes,
// fenced and indented code, rules, tables, emphasis, strike-through, code spans, links and bare
// web addresses.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "strong" | "em" | "del"; children: Inline[] }
  | { kind: "link"; href: string; children: Inline[] }
  | { kind: "break" };

export type Align = "left" | "center" | "right" | null;

export interface ListItem {
  checked: boolean | null;
  blocks: Block[];
}

export type Block =
  | { kind: "heading"; level: number; children: Inline[] }
  | { kind: "paragraph"; children: Inline[] }
  | { kind: "code"; text: string; lang: string }
  | { kind: "quote"; blocks: Block[] }
  | { kind: "list"; ordered: boolean; start: number; items: ListItem[] }
  | { kind: "table"; align: Align[]; head: Inline[][]; rows: Inline[][][] }
  | { kind: "rule" };

// Only these schemes become links; anything else (javascript:, data:, ...) stays text.
export function safeHref(href: string): string | null {
  const h = href.trim();
  return /^(https?:\/\/|mailto:)/i.test(h) ? h : null;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})\s*([^`\s]*)/;
const HEADING = /^ {0,3}(#{1,6})(?:\s+(.*?))?\s*#*\s*$/;
const RULE = /^ {0,3}([-*_])(\s*\1){2,}\s*$/;
const QUOTE = /^ {0,3}> ?/;
const BULLET = /^( {0,3})([-*+])\s+(.*)$/;
const ORDERED = /^( {0,3})(\d{1,9})[.)]\s+(.*)$/;
const TABLE_RULE = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

function splitRow(line: string): string[] {
  let s = line.trim();
  if (s.startsWith("|")) s = s.slice(1);
  if (s.endsWith("|") && !s.endsWith("\\|")) s = s.slice(0, -1);
  const cells: string[] = [];
  let cur = "";
  for (let i = 0; i < s.length; i++) {
    if (s[i] === "\\" && s[i + 1] === "|") {
      cur += "|";
      i++;
    } else if (s[i] === "|") {
      cells.push(cur.trim());
      cur = "";
    } else cur += s[i];
  }
  cells.push(cur.trim());
  return cells;
}

function alignOf(cell: string): Align {
  const c = cell.trim();
  if (c.startsWith(":") && c.endsWith(":")) return "center";
  if (c.endsWith(":")) return "right";
  if (c.startsWith(":")) return "left";
  return null;
}

const blank = (line: string) => line.trim() === "";

function startsBlock(line: string, next: string | undefined): boolean {
  return (
    FENCE.test(line) ||
    HEADING.test(line) ||
    RULE.test(line) ||
    QUOTE.test(line) ||
    BULLET.test(line) ||
    ORDERED.test(line) ||
    (line.includes("|") && next !== undefined && TABLE_RULE.test(next))
  );
}

function parseLines(lines: string[], depth: number): Block[] {
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (blank(line)) {
      i++;
      continue;
    }
    const fence = FENCE.exec(line);
    if (fence) {
      const marker = fence[1];
      const body: string[] = [];
      i++;
      while (i < lines.length && !lines[i].trim().startsWith(marker)) body.push(lines[i++]);
      i++;
      blocks.push({ kind: "code", text: body.join("\n"), lang: fence[2] ?? "" });
      continue;
    }
    if (/^( {4}|\t)/.test(line)) {
      const body: string[] = [];
      while (i < lines.length && (/^( {4}|\t)/.test(lines[i]) || blank(lines[i]))) body.push(lines[i++].replace(/^( {4}|\t)/, ""));
      while (body.length && blank(body[body.length - 1])) body.pop();
      blocks.push({ kind: "code", text: body.join("\n"), lang: "" });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      blocks.push({ kind: "heading", level: heading[1].length, children: parseInline(heading[2] ?? "") });
      i++;
      continue;
    }
    if (RULE.test(line)) {
      blocks.push({ kind: "rule" });
      i++;
      continue;
    }
    if (QUOTE.test(line)) {
      const body: string[] = [];
      while (i < lines.length && !blank(lines[i]) && (QUOTE.test(lines[i]) || !startsBlock(lines[i], lines[i + 1])))
        body.push(lines[i++].replace(QUOTE, ""));
      blocks.push({ kind: "quote", blocks: depth < 8 ? parseLines(body, depth + 1) : [{ kind: "paragraph", children: parseInline(body.join("\n")) }] });
      continue;
    }
    const listStart = BULLET.exec(line) ?? ORDERED.exec(line);
    if (listStart) {
      const ordered = ORDERED.test(line);
      const pattern = ordered ? ORDERED : BULLET;
      const items: ListItem[] = [];
      while (i < lines.length) {
        const m = pattern.exec(lines[i]);
        if (!m) break;
        const indent = m[1].length + m[2].length + 1;
        const body = [m[3]];
        i++;
        while (i < lines.length) {
          const l = lines[i];
          if (blank(l)) {
            if (i + 1 < lines.length && /^\s{2,}\S/.test(lines[i + 1])) {
              body.push("");
              i++;
              continue;
            }
            break;
          }
          if (/^\s{2,}\S/.test(l)) body.push(l.slice(Math.min(indent, l.length - l.trimStart().length)));
          else if (pattern.test(l) || startsBlock(l, lines[i + 1])) break;
          else body.push(l);
          i++;
        }
        let checked: boolean | null = null;
        const task = /^\[([ xX])\]\s+/.exec(body[0]);
        if (task) {
          checked = task[1] !== " ";
          body[0] = body[0].slice(task[0].length);
        }
        items.push({ checked, blocks: depth < 8 ? parseLines(body, depth + 1) : [{ kind: "paragraph", children: parseInline(body.join("\n")) }] });
        if (i < lines.length && blank(lines[i]) && i + 1 < lines.length && pattern.test(lines[i + 1])) i++;
      }
      blocks.push({ kind: "list", ordered, start: ordered ? Number(listStart[2]) : 1, items });
      continue;
    }
    if (line.includes("|") && i + 1 < lines.length && TABLE_RULE.test(lines[i + 1])) {
      const head = splitRow(line);
      const align = splitRow(lines[i + 1]).map(alignOf);
      i += 2;
      const rows: Inline[][][] = [];
      while (i < lines.length && !blank(lines[i]) && lines[i].includes("|")) {
        const cells = splitRow(lines[i++]);
        rows.push(head.map((_, c) => parseInline(cells[c] ?? "")));
      }
      blocks.push({ kind: "table", align: head.map((_, c) => align[c] ?? null), head: head.map((h) => parseInline(h)), rows });
      continue;
    }
    const body: string[] = [];
    while (i < lines.length && !blank(lines[i]) && (body.length === 0 || !startsBlock(lines[i], lines[i + 1]))) body.push(lines[i++].trim());
    blocks.push({ kind: "paragraph", children: parseInline(body.join("\n")) });
  }
  return blocks;
}

export function parseMarkdown(source: string): Block[] {
  return parseLines(source.replace(/\r\n?/g, "\n").split("\n"), 0);
}

const AUTOLINK = /^(https?:\/\/[^\s<>]*[^\s<>.,;:!?)\]'"*_~])/i;

function pushText(out: Inline[], text: string) {
  const last = out[out.length - 1];
  if (last?.kind === "text") last.text += text;
  else out.push({ kind: "text", text });
}

// The closing delimiter of a span that opened at `from`, not preceded by a space.
function closing(text: string, from: number, delim: string): number {
  for (let j = from; j < text.length; j++) {
    if (text[j] === "\\") {
      j++;
      continue;
    }
    if (text[j] === "`") {
      const end = text.indexOf("`", j + 1);
      if (end > 0) j = end;
      continue;
    }
    if (text.startsWith(delim, j) && j > from && text[j - 1] !== " ") return j;
  }
  return -1;
}

export function parseInline(text: string, depth = 0): Inline[] {
  const out: Inline[] = [];
  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (ch === "\\" && i + 1 < text.length && /[\\`*_{}[\]()#+\-.!|~<>]/.test(text[i + 1])) {
      pushText(out, text[i + 1]);
      i += 2;
      continue;
    }
    if (ch === "\n") {
      const hard = /( {2,}|\\)$/.test(text.slice(0, i));
      if (hard) {
        const last = out[out.length - 1];
        if (last?.kind === "text") last.text = last.text.replace(/ +$/, "");
        out.push({ kind: "break" });
      } else pushText(out, " ");
      i++;
      continue;
    }
    if (ch === "`") {
      const run = /^`+/.exec(text.slice(i))![0];
      const end = text.indexOf(run, i + run.length);
      if (end > 0) {
        out.push({ kind: "code", text: text.slice(i + run.length, end).trim() });
        i = end + run.length;
        continue;
      }
      pushText(out, run);
      i += run.length;
      continue;
    }
    if (depth < 8) {
      const delim = text.startsWith("**", i) || text.startsWith("__", i) ? text.slice(i, i + 2) : text.startsWith("~~", i) ? "~~" : ch === "*" || ch === "_" ? ch : null;
      // Underscores inside a word stay text (snake_case names in notes).
      const wordBefore = i > 0 && /\w/.test(text[i - 1]);
      if (delim && !(delim[0] === "_" && wordBefore) && text[i + delim.length] !== " " && text[i + delim.length] !== undefined) {
        const end = closing(text, i + delim.length, delim);
        if (end > 0 && !(delim[0] === "_" && /\w/.test(text[end + delim.length] ?? ""))) {
          const kind = delim === "~~" ? "del" : delim.length === 2 ? "strong" : "em";
          out.push({ kind, children: parseInline(text.slice(i + delim.length, end), depth + 1) });
          i = end + delim.length;
          continue;
        }
      }
      if (ch === "[") {
        const link = /^\[((?:[^\]\\]|\\.)*)\]\(\s*<?([^\s)>]*)>?(?:\s+"[^"]*")?\s*\)/.exec(text.slice(i));
        const href = link ? safeHref(link[2]) : null;
        if (link && href) {
          out.push({ kind: "link", href, children: parseInline(link[1], depth + 1) });
          i += link[0].length;
          continue;
        }
      }
      if (ch === "<") {
        const angle = /^<(https?:\/\/[^\s<>]+)>/i.exec(text.slice(i));
        if (angle) {
          out.push({ kind: "link", href: angle[1], children: [{ kind: "text", text: angle[1] }] });
          i += angle[0].length;
          continue;
        }
      }
      if ((ch === "h" || ch === "H") && !(i > 0 && /\w/.test(text[i - 1]))) {
        const auto = AUTOLINK.exec(text.slice(i));
        if (auto) {
          out.push({ kind: "link", href: auto[1], children: [{ kind: "text", text: auto[1] }] });
          i += auto[1].length;
          continue;
        }
      }
    }
    pushText(out, ch);
    i++;
  }
  return out;
}
