import { useCallback, useLayoutEffect, useRef, useState, type RefObject, type UIEvent } from "react";

// Rows of a long scrolling list of one-line rows, all of this height (pixels), unless a list
// gives its own.
export const LINE_PX = 15;
// Rows drawn beyond each edge of the view, so a quick scroll shows no empty band.
const OVERSCAN = 30;

// The rows [first, end) to draw of `count` rows in a box scrolled to `top` that is `height` tall.
export function lineWindow(count: number, top: number, height: number, rowPx = LINE_PX, overscan = OVERSCAN): [number, number] {
  const first = Math.max(0, Math.min(count, Math.floor(top / rowPx) - overscan));
  const end = Math.min(count, Math.ceil((Math.max(0, top) + Math.max(0, height)) / rowPx) + overscan);
  return [first, Math.max(first, end)];
}

// How many rows were put in front of `before[0]` to make `after`: 0 when its first row is the same,
// or when that row is gone (a new list, not an extension).
export function rowsPutInFront<T>(before: readonly T[], after: readonly T[]): number {
  if (before.length === 0 || after.length === 0 || after[0] === before[0]) return 0;
  return Math.max(0, after.indexOf(before[0]));
}

export interface LineWindowOptions<T> {
  rowPx?: number;
  overscan?: number;
  // The rows themselves: rows put in front of the first one move the view down by their height,
  // so the reader keeps the same rows in sight.
  rows?: readonly T[];
  // Whether the view follows the newest row; without it the hook follows while scrolled to the
  // bottom.
  follow?: boolean;
  // Told after each scroll how far the view is from the top and from the bottom (pixels).
  onPosition?: (fromTop: number, fromBottom: number) => void;
}

// A scroll box that draws only the rows in view, following the newest row while it is scrolled to
// the bottom; one scrolled up to read stays where it is.
export function useLineWindow<T = unknown>(
  count: number,
  options: LineWindowOptions<T> = {},
): {
  ref: RefObject<HTMLDivElement | null>;
  onScroll: (e: UIEvent<HTMLDivElement>) => void;
  first: number;
  end: number;
  rowPx: number;
} {
  const { rowPx = LINE_PX, overscan = OVERSCAN, rows, follow, onPosition } = options;
  const ref = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  const shownRows = useRef<readonly T[]>([]);
  const following = follow ?? atBottom.current;
  const [view, setView] = useState({ top: 0, height: 0 });
  const take = useCallback((el: HTMLDivElement) => {
    setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  }, []);
  useLayoutEffect(() => {
    const el = ref.current;
    const inFront = rows ? rowsPutInFront(shownRows.current, rows) : 0;
    shownRows.current = rows ?? [];
    if (!el) return;
    if (inFront > 0 && !following) el.scrollTop += inFront * rowPx;
    else if (following) el.scrollTop = el.scrollHeight;
    take(el);
  }, [count, rows, following, rowPx, take]);
  const onScroll = useCallback(
    (e: UIEvent<HTMLDivElement>) => {
      const el = e.currentTarget;
      const fromBottom = el.scrollHeight - el.scrollTop - el.clientHeight;
      atBottom.current = fromBottom < rowPx;
      onPosition?.(el.scrollTop, fromBottom);
      take(el);
    },
    [take, rowPx, onPosition],
  );
  const [first, end] = lineWindow(count, view.top, view.height, rowPx, overscan);
  return { ref, onScroll, first, end, rowPx };
}
