// The page's own context menu: which editing entries a right-click offers, and where the menu
// goes so that it stays inside the window. Pure; the host in ContextMenu.tsx does the rest.

export type EntryId = "cut" | "copy" | "paste" | "select-all";

export interface MenuEntry {
  id: string;
  label: string;
  shortcut?: string;
  type?: "separator" | "submenu";
  submenu?: MenuEntry[];
  disabled?: boolean;
}

export interface ClickContext {
  // The clicked element is an input, a text area or editable content.
  editable: boolean;
  // Text is selected (in the field, or in the page).
  hasSelection: boolean;
}

export const MENU_WIDTH = 200;
export const ENTRY_HEIGHT = 32;
export const MENU_PADDING = 16;
export const WINDOW_MARGIN = 8;

// Input types whose content is text the operator can edit (a check box is an INPUT too).
const TEXT_INPUT_TYPES = new Set(["", "text", "search", "url", "tel", "email", "password", "number"]);

export function isEditableElement(el: Element | null): el is HTMLInputElement | HTMLTextAreaElement | HTMLElement {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return !el.readOnly && !el.disabled;
  if (el instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(el.type) && !el.readOnly && !el.disabled;
  return el instanceof HTMLElement && el.isContentEditable;
}

// The editable element a right-click on `target` edits: the target or the field it lies in.
export function editableTarget(target: EventTarget | null): HTMLElement | null {
  if (!(target instanceof Element)) return null;
  const el = target.closest("input, textarea, [contenteditable]:not([contenteditable=false])");
  return isEditableElement(el) ? (el as HTMLElement) : null;
}

export function menuEntries({ editable, hasSelection }: ClickContext): MenuEntry[] {
  const entries: MenuEntry[] = [];
  if (hasSelection && editable) entries.push({ id: "cut", label: "Cut", shortcut: "Ctrl+X" });
  if (hasSelection) entries.push({ id: "copy", label: "Copy", shortcut: "Ctrl+C" });
  if (editable) entries.push({ id: "paste", label: "Paste", shortcut: "Ctrl+V" });
  if (editable) {
    if (entries.length > 0) entries.push({ id: "separator", label: "", type: "separator" });
    entries.push({ id: "select-all", label: "Select All", shortcut: "Ctrl+A" });
  }
  return entries;
}

// The menu's expected size before it is drawn.
export function estimatedSize(entries: MenuEntry[]): { width: number; height: number } {
  const rows = entries.filter((e) => e.type !== "separator").length;
  return { width: MENU_WIDTH, height: rows * ENTRY_HEIGHT + MENU_PADDING };
}

// At the pointer, moved so that the menu keeps WINDOW_MARGIN pixels inside the window on every side
// (the top-left corner wins when the menu is larger than the window).
export function clampPosition(
  x: number,
  y: number,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
): { x: number; y: number } {
  const clamp = (v: number, extent: number, room: number) =>
    Math.max(WINDOW_MARGIN, Math.min(v, room - extent - WINDOW_MARGIN));
  return { x: clamp(x, size.width, viewport.width), y: clamp(y, size.height, viewport.height) };
}
