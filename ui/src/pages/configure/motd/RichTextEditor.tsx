import * as Tooltip from "@radix-ui/react-tooltip";
import { Eraser, Moon, Paintbrush, Sun } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { areaToMarkup, markupToSegments, plainTextOf, segmentsToHtml, spanColour } from "./motd-model";

const PRODUCE_DELAY_MS = 150;
const ZWSP = "\u200B";

function TipButton({ tip, label, onClick, disabled, children }: { tip: string; label: string; onClick: () => void; disabled?: boolean; children: ReactNode }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button type="button" className="button motd-tool" aria-label={label} disabled={disabled} onMouseDown={(e) => e.preventDefault()} onClick={onClick}>
          {children}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={4}>
          {tip}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

const colouredSpanOf = (node: Node | null, area: HTMLElement): HTMLElement | null => {
  for (let n: Node | null = node; n && n !== area; n = n.parentNode) if (n instanceof HTMLElement && n.tagName === "SPAN" && spanColour(n)) return n;
  return null;
};

// A coloured span cut in two at a collapsed range: the part after it moves into a new span of the
// same colour right after the first. Returns the two parts (the first may end up empty).
function splitSpanAt(span: HTMLElement, range: Range): [HTMLElement, HTMLElement] {
  const tail = document.createRange();
  tail.setStart(range.startContainer, range.startOffset);
  tail.setEnd(span, span.childNodes.length);
  const after = span.cloneNode(false) as HTMLElement;
  after.appendChild(tail.extractContents());
  span.after(after);
  return [span, after];
}

const dropIfEmpty = (el: HTMLElement) => {
  if (plainTextOf(el) === "") el.remove();
};

function textNodes(text: string): Node[] {
  const out: Node[] = [];
  text.split("\n").forEach((line, i) => {
    if (i > 0) out.push(document.createElement("br"));
    if (line !== "") out.push(document.createTextNode(line));
  });
  return out;
}

function caretAfter(node: Node) {
  const sel = window.getSelection();
  if (!sel) return;
  const r = document.createRange();
  r.setStartAfter(node);
  r.collapse(true);
  sel.removeAllRanges();
  sel.addRange(r);
}

export interface RichTextEditorProps {
  value: string;
  onChange: (message: string) => void;
  disabled?: boolean;
  modeSwitcher?: ReactNode;
  // The raw mode shows the toolbar dimmed and inert and hides the area.
  inert?: boolean;
}

// The visual editor of the message: plain typing, colour applied to a selection, line breaks
// instead of blocks.
export function RichTextEditor({ value, onChange, disabled, modeSwitcher, inert }: RichTextEditorProps) {
  const area = useRef<HTMLDivElement>(null);
  const produced = useRef<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const saved = useRef<Range | null>(null);
  const [colour, setColour] = useState("#FF0000");
  const [light, setLight] = useState(false);

  // A message from outside the area is drawn again; one the area produced is left as typed.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el || inert) return;
    if (produced.current === value) return;
    produced.current = null;
    const html = segmentsToHtml(markupToSegments(value));
    if (el.innerHTML !== html) el.innerHTML = html;
  }, [value, inert]);

  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const produce = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const el = area.current;
    if (!el) return;
    const markup = areaToMarkup(el);
    produced.current = markup;
    onChange(markup);
  }, [onChange]);

  const remember = () => {
    const sel = window.getSelection();
    const el = area.current;
    if (!sel || sel.rangeCount === 0 || !el) return;
    const r = sel.getRangeAt(0);
    if (el.contains(r.commonAncestorContainer)) saved.current = r.cloneRange();
  };

  const onInput = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(produce, PRODUCE_DELAY_MS);
  };

  const enter = () => {
    const el = area.current;
    const sel = window.getSelection();
    if (!el || !sel || sel.rangeCount === 0) return;
    const range = sel.getRangeAt(0);
    if (!el.contains(range.commonAncestorContainer)) return;
    range.deleteContents();
    const br = document.createElement("br");
    const caret = document.createTextNode(ZWSP);
    const span = colouredSpanOf(range.startContainer, el);
    if (span) {
      const [before, after] = splitSpanAt(span, range);
      before.after(br, caret);
      dropIfEmpty(before);
      dropIfEmpty(after);
    } else {
      range.insertNode(caret);
      range.insertNode(br);
    }
    caretAfter(caret);
    produce();
  };

  // The saved selection's content as plain text, put back coloured (or plain), splitting the
  // coloured span it started in.
  const recolour = (hex: string | null) => {
    const el = area.current;
    const range = saved.current;
    if (!el || !range || range.collapsed || !el.contains(range.commonAncestorContainer)) return;
    const host = colouredSpanOf(range.startContainer, el);
    const nodes = textNodes(plainTextOf(range.extractContents()));
    saved.current = null;
    if (nodes.length === 0) return produce();
    const frag = document.createDocumentFragment();
    let last: Node;
    if (hex) {
      const span = document.createElement("span");
      span.style.color = hex;
      span.dataset.color = hex;
      span.append(...nodes);
      frag.append(span);
      last = span;
    } else {
      frag.append(...nodes);
      last = nodes[nodes.length - 1];
    }
    if (host && host.isConnected && host.contains(range.startContainer)) {
      const [before, after] = splitSpanAt(host, range);
      before.after(frag);
      dropIfEmpty(before);
      dropIfEmpty(after);
    } else range.insertNode(frag);
    caretAfter(last);
    produce();
  };

  const off = Boolean(disabled) || Boolean(inert);
  return (
    <div className="motd-rich">
      {modeSwitcher && <div className="motd-mode">{modeSwitcher}</div>}
      <div className={`motd-toolbar${inert ? " motd-inert" : ""}`} inert={inert || undefined}>
        <input type="color" className="motd-colour" aria-label="Color" value={colour.toLowerCase()} disabled={off} onChange={(e) => setColour(e.target.value.toUpperCase())} />
        <TipButton tip="Apply the selected color to highlighted text" label="Apply" disabled={off} onClick={() => recolour(colour)}>
          <Paintbrush size={14} aria-hidden /> Apply
        </TipButton>
        <TipButton tip="Strip color from highlighted text" label="Remove" disabled={off} onClick={() => recolour(null)}>
          <Eraser size={14} aria-hidden /> Remove
        </TipButton>
        <TipButton tip={light ? "Switch to dark background" : "Switch to light background"} label={light ? "Switch to dark background" : "Switch to light background"} disabled={off} onClick={() => setLight((l) => !l)}>
          {light ? <Moon size={14} aria-hidden /> : <Sun size={14} aria-hidden />}
        </TipButton>
      </div>
      <div hidden={inert} className="motd-area-wrap">
        <div
          ref={area}
          role="textbox"
          aria-multiline="true"
          aria-label="Message"
          tabIndex={0}
          contentEditable={!off}
          suppressContentEditableWarning
          className={`motd-area ${light ? "motd-light" : "motd-dark"}`}
          data-placeholder="Type your message here, then highlight text and pick a color..."
          data-testid="motd-area"
          onInput={onInput}
          onMouseUp={remember}
          onKeyUp={remember}
          onBlur={() => {
            remember();
            if (timer.current) produce();
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              enter();
            }
          }}
        />
        <p className="muted small">Select text, pick a color, then click Apply.</p>
      </div>
    </div>
  );
}
