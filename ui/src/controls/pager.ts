import { useEffect, useMemo, useState } from "react";

// What a paged table shows of `total` items at `page` (0-based): the first and last item numbers
// of the "Showing" line and which of the four buttons are live.
export function pagerBounds(page: number, totalPages: number, total: number, size: number) {
  return {
    first: total === 0 ? 0 : page * size + 1,
    last: Math.min((page + 1) * size, total),
    atStart: page <= 0,
    atEnd: page >= totalPages - 1,
  };
}

export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(total / size));
}

// A table's page of a filtered list. The page goes back to the first whenever `resetKey` (the
// filters and search text) changes, so a narrowed list never opens on an empty page.
export function usePagedItems<T>(items: readonly T[], size: number, resetKey: string) {
  const [page, setPage] = useState(0);
  useEffect(() => setPage(0), [resetKey]);
  const totalPages = pageCount(items.length, size);
  // A list that shrank under the page (a reload) shows its last page.
  const shown = Math.min(page, totalPages - 1);
  const pageItems = useMemo(() => items.slice(shown * size, shown * size + size), [items, shown, size]);
  return { page: shown, setPage, totalPages, pageItems };
}

// The value `delay` ms after it last changed; the field shows the typed text at once, the list
// follows the settled one.
export function useDebouncedValue<T>(value: T, delay: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const t = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(t);
  }, [value, delay]);
  return settled;
}
