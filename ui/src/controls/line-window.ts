import { useCallback, useLayoutEffect, useRef, useState, type RefObject, type UIEvent } from "react";

// Rows of a long scrolling list of one-line rows, all of this height (pixels).
export const LINE_PX = 15;
// Rows drawn beyond each edge of the view, so a quick scroll shows no empty band.
const OVERSCAN = 30;

// The rows [first, end) to draw of `count` rows in a box scrolled to `top` that is `height` tall.
export function lineWindow(count: number, top: number, height: number): [number, number] {
  const first = Math.max(0, Math.min(count, Math.floor(top / LINE_PX) - OVERSCAN));
  const end = Math.min(count, Math.ceil((Math.max(0, top) + Math.max(0, height)) / LINE_PX) + OVERSCAN);
  return [first, Math.max(first, end)];
}

// A scroll box that draws only the rows in view, following the newest row while it is scrolled to
// the bottom; one scrolled up to read stays where it is.
export function useLineWindow(count: number): {
  ref: RefObject<HTMLDivElement | null>;
  onScroll: (e: UIEvent<HTMLDivElement>) => void;
  first: number;
  end: number;
} {
  const ref = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const [view, setView] = useState({ top: 0, height: 0 });
  const take = useCallback((el: HTMLDivElement) => {
    setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
  }, []);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (following.current) el.scrollTop = el.scrollHeight;
    take(el);
  }, [count, take]);
  const onScroll = useCallback(
    (e: UIEvent<HTMLDivElement>) => {
      const el = e.currentTarget;
      following.current = el.scrollHeight - el.scrollTop - el.clientHeight < LINE_PX;
      take(el);
    },
    [take],
  );
  const [first, end] = lineWindow(count, view.top, view.height);
  return { ref, onScroll, first, end };
}
