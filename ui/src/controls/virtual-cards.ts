import { useCallback, useLayoutEffect, useRef, useState, type RefObject, type UIEvent } from "react";

// Cards of a scrolling list drawn only where they can be seen: each card's measured height, or
// the estimate for one not drawn yet, places the cards; `overscan` more are drawn on each side.
export function cardWindow(
  count: number,
  heightOf: (i: number) => number,
  top: number,
  viewHeight: number,
  overscan: number,
): { first: number; end: number; offsets: number[]; total: number } {
  const offsets: number[] = new Array(count);
  let y = 0;
  for (let i = 0; i < count; i++) {
    offsets[i] = y;
    y += heightOf(i);
  }
  let first = 0;
  while (first < count && offsets[first] + heightOf(first) <= top) first += 1;
  let end = first;
  while (end < count && offsets[end] < top + viewHeight) end += 1;
  return { first: Math.max(0, first - overscan), end: Math.min(count, end + overscan), offsets, total: y };
}

// The scroll box, the window of cards to draw and a ref maker that measures each drawn card.
// `remeasure` is called when the list becomes visible again (a tab opened), since hidden cards
// measure as nothing.
export function useVirtualCards(count: number, estimate: number, overscan: number, keyOf: (i: number) => string) {
  const box = useRef<HTMLDivElement>(null) as RefObject<HTMLDivElement | null>;
  const heights = useRef(new Map<string, number>());
  const [view, setView] = useState({ top: 0, height: 400 });
  const [, setVersion] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);

  const take = useCallback((el: HTMLElement) => {
    setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight || v.height }));
  }, []);

  useLayoutEffect(() => {
    if (typeof ResizeObserver === "undefined") return;
    observer.current = new ResizeObserver((entries) => {
      let changed = false;
      for (const e of entries) {
        const key = (e.target as HTMLElement).dataset.cardKey;
        const h = (e.target as HTMLElement).offsetHeight;
        if (key && h > 0 && heights.current.get(key) !== h) {
          heights.current.set(key, h);
          changed = true;
        }
      }
      if (changed) setVersion((n) => n + 1);
    });
    return () => observer.current?.disconnect();
  }, []);

  useLayoutEffect(() => {
    if (box.current) take(box.current);
  }, [count, take]);

  const measure = useCallback((el: HTMLElement | null) => {
    if (!el) return;
    const key = el.dataset.cardKey;
    if (key && el.offsetHeight > 0) heights.current.set(key, el.offsetHeight);
    observer.current?.observe(el);
  }, []);

  const remeasure = useCallback(() => {
    if (box.current) take(box.current);
    setVersion((n) => n + 1);
  }, [take]);

  const onScroll = useCallback((e: UIEvent<HTMLDivElement>) => take(e.currentTarget), [take]);
  const win = cardWindow(count, (i) => heights.current.get(keyOf(i)) ?? estimate, view.top, view.height, overscan);
  return { box, onScroll, measure, remeasure, ...win };
}
