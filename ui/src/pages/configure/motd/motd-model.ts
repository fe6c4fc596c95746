// The message of the day: its stored INI value, the coloured-run markup the game reads, and the
// two ways between that markup and the visual editing area.

const ZWSP = /\u200B/g;

// The INI value: one pair of quotes around the message, line breaks and quotes escaped.
export function storedToMessage(stored: string): string {
  const inner = stored.length >= 2 && stored.startsWith('"') && stored.endsWith('"') ? stored.slice(1, -1) : stored;
  return inner.replace(/\\(n|")/g, (_, c: string) => (c === "n" ? "\n" : '"'));
}

export function messageToStored(message: string): string {
  if (message === "") return "";
  return `"${message.replace(/\r?\n/g, "\\n").replace(/"/g, '\\"')}"`;
}

export interface Segment {
  text: string;
  // "#RRGGBB", upper case.
  colour?: string;
}

const RUN = /<RichColor\s+Color="([^"]*)"\s*>([\s\S]*?)<\/>/g;

const hexPair = (fraction: number) =>
  Math.round(Math.min(1, Math.max(0, Number.isFinite(fraction) ? fraction : 0)) * 255)
    .toString(16)
    .padStart(2, "0");

// "r,g,b,a" fractions as the colour shown; alpha is not shown.
export function hexOfColourText(text: string): string {
  const parts = text.split(",").map((p) => Number.parseFloat(p.trim()));
  return `#${[0, 1, 2].map((i) => hexPair(parts[i] ?? 0)).join("")}`.toUpperCase();
}

export function fractionsOfHex(hex: string): string {
  const h = hex.replace("#", "");
  const fraction = (i: number) => {
    const v = Number.parseInt(h.slice(i, i + 2), 16) / 255;
    return String(Number(v.toFixed(6)));
  };
  return `${fraction(0)},${fraction(2)},${fraction(4)},1`;
}

export function markupToSegments(message: string): Segment[] {
  const out: Segment[] = [];
  let at = 0;
  for (const m of message.matchAll(RUN)) {
    const start = m.index ?? 0;
    if (start > at) out.push({ text: message.slice(at, start) });
    out.push({ text: m[2], colour: hexOfColourText(m[1]) });
    at = start + m[0].length;
  }
  if (at < message.length || out.length === 0) out.push({ text: message.slice(at) });
  return out;
}

const escapeHtml = (t: string) => t.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const htmlOfText = (t: string) => escapeHtml(t).replace(/\n/g, "<br>");

export function segmentsToHtml(segments: readonly Segment[]): string {
  return segments.map((s) => (s.colour ? `<span style="color: ${s.colour}" data-color="${s.colour}">${htmlOfText(s.text)}</span>` : htmlOfText(s.text))).join("");
}

export const richColor = (hex: string, text: string) => `<RichColor Color="${fractionsOfHex(hex)}">${text}</>`;

// "rgb(r, g, b)" as an element's style reports it, in the "#RRGGBB" form.
export function hexOfCssColour(css: string): string | null {
  const t = css.trim();
  if (/^#[0-9a-f]{6}$/i.test(t)) return t.toUpperCase();
  const m = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)/i.exec(t);
  if (!m) return null;
  return `#${[m[1], m[2], m[3]].map((v) => Math.min(255, Number(v)).toString(16).padStart(2, "0")).join("")}`.toUpperCase();
}

const BLOCKS = new Set(["DIV", "P", "LI", "H1", "H2", "H3", "H4", "H5", "H6", "BLOCKQUOTE", "PRE"]);

export function spanColour(el: HTMLElement): string | null {
  return el.dataset.color ?? hexOfCssColour(el.style.color);
}

// The text under a node with line breaks as line feeds and the caret's zero-width spaces gone.
export function plainTextOf(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return (node.textContent ?? "").replace(ZWSP, "");
  if (node instanceof HTMLElement && node.tagName === "BR") return "\n";
  let out = "";
  node.childNodes.forEach((c, i) => {
    if (c instanceof HTMLElement && BLOCKS.has(c.tagName) && i > 0) out += "\n";
    out += plainTextOf(c);
  });
  return out;
}

function walk(node: Node, colour: string | null): string {
  if (node.nodeType === Node.TEXT_NODE) {
    const t = (node.textContent ?? "").replace(ZWSP, "");
    if (t === "") return "";
    return colour ? richColor(colour, t) : t;
  }
  if (!(node instanceof HTMLElement)) return "";
  if (node.tagName === "BR") return "\n";
  if (BLOCKS.has(node.tagName)) return (node.previousSibling ? "\n" : "") + children(node, colour);
  if (node.tagName === "SPAN") {
    const own = spanColour(node) ?? colour;
    if (!own) return children(node, null);
    const t = plainTextOf(node);
    return t === "" ? "" : richColor(own, t);
  }
  return children(node, colour);
}

const children = (node: Node, colour: string | null) => Array.from(node.childNodes, (c) => walk(c, colour)).join("");

// The editing area's content as the message text.
export const areaToMarkup = (area: Node): string => children(area, null);
