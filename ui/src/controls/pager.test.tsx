// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { pageCount, pagerBounds, useDebouncedValue, usePagedItems } from "./pager";
import { formatRelativeTime } from "./relative-time";
import { TablePager } from "./TablePager";

const NOW = 1_700_000_000_000;
const ago = (s: number) => Math.floor(NOW / 1000) - s;

describe("relative time", () => {
  it.each([
    [0, "Just now"],
    [59, "Just now"],
    [60, "1m ago"],
    [3599, "59m ago"],
    [3600, "1h ago"],
    [86399, "23h ago"],
    [86400, "1d ago"],
    [604799, "6d ago"],
  ])("%d s ago is %s", (s, text) => expect(formatRelativeTime(ago(s), NOW)).toBe(text));

  it("shows the full local date and time from 7 days on", () => {
    const t = ago(7 * 86400);
    expect(formatRelativeTime(t, NOW)).toBe(new Date(t * 1000).toLocaleString());
  });
});

describe("pager", () => {
  it.each([
    // page, pages, total, size -> first, last, atStart, atEnd
    [0, 2, 16, 15, 1, 15, true, false],
    [1, 2, 16, 15, 16, 16, false, true],
    [0, 1, 15, 15, 1, 15, true, true],
    [0, 1, 1, 15, 1, 1, true, true],
    [2, 3, 45, 15, 31, 45, false, true],
  ])("page %d of %d, %d items by %d: %d to %d", (page, pages, total, size, first, last, atStart, atEnd) =>
    expect(pagerBounds(page, pages, total, size)).toEqual({ first, last, atStart, atEnd }),
  );

  it("counts at least one page", () => {
    expect(pageCount(0, 15)).toBe(1);
    expect(pageCount(15, 15)).toBe(1);
    expect(pageCount(16, 15)).toBe(2);
  });

  afterEach(cleanup);

  it("shows the range and moves by its buttons, the edges disabled", () => {
    const change = vi.fn();
    const { rerender } = render(<TablePager currentPage={0} totalPages={2} totalItems={16} itemsPerPage={15} onPageChange={change} />);
    expect(screen.getByTestId("pager-range").textContent).toBe("Showing 1 to 15 of 16 entries");
    expect(screen.getByTestId("pager-page").textContent).toBe("Page 1 of 2");
    expect(screen.getByLabelText("First page")).toHaveProperty("disabled", true);
    expect(screen.getByLabelText("Previous page")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByLabelText("Next page"));
    fireEvent.click(screen.getByLabelText("Last page"));
    expect(change.mock.calls).toEqual([[1], [1]]);
    rerender(<TablePager currentPage={1} totalPages={2} totalItems={16} itemsPerPage={15} onPageChange={change} />);
    expect(screen.getByTestId("pager-range").textContent).toBe("Showing 16 to 16 of 16 entries");
    expect(screen.getByLabelText("Next page")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByLabelText("Previous page"));
    expect(change).toHaveBeenLastCalledWith(0);
  });

  it("returns to the first page when the filters change, and clamps a list that shrank", () => {
    const items = Array.from({ length: 40 }, (_, i) => i);
    const { result, rerender } = renderHook(({ list, key }) => usePagedItems(list, 15, key), { initialProps: { list: items, key: "a" } });
    act(() => result.current.setPage(2));
    expect(result.current.pageItems).toEqual(items.slice(30, 40));
    rerender({ list: items.slice(0, 20), key: "a" });
    expect(result.current.page).toBe(1);
    expect(result.current.pageItems).toEqual(items.slice(15, 20));
    rerender({ list: items, key: "b" });
    expect(result.current.page).toBe(0);
  });

  it("settles a value 300 ms after its last change", () => {
    vi.useFakeTimers();
    try {
      const { result, rerender } = renderHook(({ v }) => useDebouncedValue(v, 300), { initialProps: { v: "" } });
      rerender({ v: "a" });
      act(() => vi.advanceTimersByTime(200));
      rerender({ v: "ab" });
      act(() => vi.advanceTimersByTime(299));
      expect(result.current).toBe("");
      act(() => vi.advanceTimersByTime(1));
      expect(result.current).toBe("ab");
    } finally {
      vi.useRealTimers();
    }
  });
});
