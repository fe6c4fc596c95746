import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { call } from "../shell";
import { clampPosition, editableTarget, estimatedSize, menuEntries, type MenuEntry } from "./context-menu";

type TextField = HTMLInputElement | HTMLTextAreaElement;

const isTextField = (el: HTMLElement | null): el is TextField =>
  el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement;

function fieldSelection(el: TextField): [number, number] | null {
  try {
    if (el.selectionStart === null || el.selectionEnd === null) return null;
    return [el.selectionStart, el.selectionEnd];
  } catch {
    return null;
  }
}

function selectedText(target: HTMLElement | null): string {
  if (isTextField(target)) {
    const range = fieldSelection(target);
    return range ? target.value.slice(range[0], range[1]) : "";
  }
  return window.getSelection()?.toString() ?? "";
}

async function writeClipboard(text: string) {
  try {
    await call("clipboard_manager_custom", { command: "write-text", text });
  } catch (e) {
    console.error("Failed to copy to clipboard:", e);
  }
}

async function readClipboard(): Promise<string> {
  try {
    const text = await call("clipboard_manager_custom", { command: "read-text" });
    return typeof text === "string" ? text : "";
  } catch (e) {
    console.error("Failed to read from clipboard:", e);
    return "";
  }
}

// Replaces the field's selection the way typing does, so a React-controlled field records the edit
// (a plain value write would leave the form's state behind): the document's editing command, else
// the element's own value setter followed by an input event.
function insertText(el: HTMLElement, text: string, range: [number, number] | null) {
  el.focus();
  if (isTextField(el) && range) el.setSelectionRange(range[0], range[1]);
  if (document.execCommand(text ? "insertText" : "delete", false, text)) return;
  if (!isTextField(el)) return;
  const [start, end] = range ?? [el.value.length, el.value.length];
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, "value")?.set;
  const next = el.value.slice(0, start) + text + el.value.slice(end);
  if (setter) setter.call(el, next);
  else el.value = next;
  el.dispatchEvent(new Event("input", { bubbles: true }));
  try {
    el.setSelectionRange(start + text.length, start + text.length);
  } catch {
    // fields without a caret (number) keep theirs
  }
}

function selectAll(el: HTMLElement) {
  el.focus();
  if (isTextField(el)) {
    el.select();
    return;
  }
  const range = document.createRange();
  range.selectNodeContents(el);
  const sel = window.getSelection();
  sel?.removeAllRanges();
  sel?.addRange(range);
}

interface MenuState {
  entries: MenuEntry[];
  x: number;
  y: number;
  target: HTMLElement | null;
  range: [number, number] | null;
  text: string;
}

// The page's own context menu everywhere inside the frame: cut, copy, paste and select-all as the
// click allows, through the back end's clipboard. The focus stays in the field that was clicked,
// so the keyboard drives the menu from there (arrows, Enter, Escape).
export function ContextMenuHost({ children }: { children: ReactNode }) {
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [active, setActive] = useState(-1);
  const ref = useRef<HTMLDivElement>(null);

  const close = useCallback(() => {
    setMenu(null);
    setActive(-1);
    // A dialog that closed while the menu was open may have left the page without pointer events.
    if (document.body.dataset.dialogOpen !== "true") document.body.style.pointerEvents = "";
  }, []);

  useEffect(() => {
    const onContextMenu = (e: MouseEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const target = editableTarget(e.target);
      const text = selectedText(target);
      const entries = menuEntries({ editable: target !== null, hasSelection: text.length > 0 });
      if (entries.length === 0) {
        close();
        return;
      }
      const pos = clampPosition(e.clientX, e.clientY, estimatedSize(entries), { width: window.innerWidth, height: window.innerHeight });
      setActive(-1);
      setMenu({ entries, ...pos, target, range: isTextField(target) ? fieldSelection(target) : null, text });
    };
    document.addEventListener("contextmenu", onContextMenu, true);
    return () => document.removeEventListener("contextmenu", onContextMenu, true);
  }, [close]);

  // Measured once drawn, and moved back inside the window by its real size.
  useLayoutEffect(() => {
    const el = ref.current;
    if (!menu || !el) return;
    const rect = el.getBoundingClientRect();
    const pos = clampPosition(menu.x, menu.y, rect, { width: window.innerWidth, height: window.innerHeight });
    if (pos.x !== menu.x || pos.y !== menu.y) setMenu({ ...menu, ...pos });
  }, [menu]);

  const run = useCallback(
    async (id: string, m: MenuState) => {
      close();
      const { target, range, text } = m;
      switch (id) {
        case "copy":
          await writeClipboard(text);
          break;
        case "cut":
          if (!target) break;
          await writeClipboard(text);
          insertText(target, "", range);
          break;
        case "paste": {
          if (!target) break;
          const pasted = await readClipboard();
          if (pasted) insertText(target, pasted, range);
          break;
        }
        case "select-all":
          if (target) selectAll(target);
          break;
      }
    },
    [close],
  );

  useEffect(() => {
    if (!menu) return;
    const actionable = menu.entries.map((e, i) => (e.type === "separator" || e.disabled ? -1 : i)).filter((i) => i >= 0);
    const onPointer = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      const move = (step: number) => {
        const at = actionable.indexOf(active);
        const next = at < 0 ? (step > 0 ? 0 : actionable.length - 1) : (at + step + actionable.length) % actionable.length;
        setActive(actionable[next]);
      };
      if (e.key === "Escape") close();
      else if (e.key === "ArrowDown") move(1);
      else if (e.key === "ArrowUp") move(-1);
      else if ((e.key === "Enter" || e.key === " ") && active >= 0) void run(menu.entries[active].id, menu);
      else return close();
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("pointerdown", onPointer, true);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("scroll", close, true);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("pointerdown", onPointer, true);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("blur", close);
    };
  }, [menu, active, close, run]);

  return (
    <>
      {children}
      {menu &&
        createPortal(
          <div
            ref={ref}
            className="context-menu"
            role="menu"
            aria-label="Edit"
            data-context-menu="true"
            data-testid="context-menu"
            style={{ left: menu.x, top: menu.y }}
            // The field keeps its focus and selection while the menu is used.
            onMouseDown={(e) => e.preventDefault()}
          >
            {menu.entries.map((entry, i) =>
              entry.type === "separator" ? (
                <div key={`sep-${i}`} className="menu-separator" role="separator" />
              ) : (
                <div
                  key={entry.id}
                  role="menuitem"
                  tabIndex={-1}
                  aria-disabled={entry.disabled || undefined}
                  className={`menu-item context-menu-item${i === active ? " active" : ""}`}
                  onMouseEnter={() => setActive(i)}
                  onClick={() => !entry.disabled && void run(entry.id, menu)}
                >
                  <span>{entry.label}</span>
                  {entry.shortcut && <span className="menu-shortcut">{entry.shortcut}</span>}
                </div>
              ),
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
