// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LINE_PX, lineWindow, useLineWindow } from "./line-window";

describe("rows drawn of a long list", () => {
  it.each([
    ["the top of a long list", 20_000, 0, 220, [0, 45]],
    ["the middle", 20_000, 150_000, 220, [9970, 10045]],
    ["the bottom", 20_000, 20_000 * LINE_PX - 220, 220, [19955, 20_000]],
    ["a list shorter than the box", 5, 0, 220, [0, 5]],
    ["an empty list", 0, 0, 220, [0, 0]],
    ["a box not laid out yet", 100, 0, 0, [0, 30]],
    ["a scroll beyond the end", 10, 10_000, 220, [10, 10]],
  ])("%s", (_what, count, top, height, want) => expect(lineWindow(count, top, height)).toEqual(want));
});

// jsdom lays nothing out: the box reports the heights a browser would, and keeps its scroll offset.
function Box({ count }: { count: number }) {
  const { ref, onScroll, first, end } = useLineWindow(count);
  const rows = [];
  for (let i = first; i < end; i++) rows.push(<div key={i} data-row>{`line ${i + 1}`}</div>);
  return (
    <div ref={ref} onScroll={onScroll} data-testid="box" data-count={count}>
      {rows}
    </div>
  );
}

// The rows themselves given: rows put in front keep the reader on the same rows.
function RowsBox({ rows }: { rows: readonly string[] }) {
  const { ref, onScroll, first, end } = useLineWindow(rows.length, { rows });
  return (
    <div ref={ref} onScroll={onScroll} data-testid="box" data-count={rows.length}>
      {rows.slice(first, end).map((r) => (
        <div key={r}>{r}</div>
      ))}
    </div>
  );
}

describe("a scroll box that draws the rows in view", () => {
  const saved = ["clientHeight", "scrollHeight", "scrollTop"].map((k) => [k, Object.getOwnPropertyDescriptor(Element.prototype, k)] as const);
  beforeEach(() => {
    const offsets = new WeakMap<Element, number>();
    Object.defineProperty(Element.prototype, "clientHeight", { configurable: true, get: () => 220 });
    Object.defineProperty(Element.prototype, "scrollHeight", {
      configurable: true,
      get(this: Element) {
        return Number(this.getAttribute("data-count") ?? 0) * LINE_PX;
      },
    });
    Object.defineProperty(Element.prototype, "scrollTop", {
      configurable: true,
      get(this: Element) {
        return offsets.get(this) ?? 0;
      },
      set(this: Element, v: number) {
        offsets.set(this, Math.max(0, Math.min(v, this.scrollHeight - 220)));
      },
    });
  });
  afterEach(() => {
    cleanup();
    for (const [k, d] of saved) if (d) Object.defineProperty(Element.prototype, k, d);
  });
  const drawn = () => screen.getAllByText(/^line /).map((e) => e.textContent);

  it("follows the newest row while at the bottom, and stays where the reader scrolled up to", () => {
    const { rerender } = render(<Box count={20_000} />);
    expect(drawn().length).toBeLessThan(100);
    expect(drawn().at(-1)).toBe("line 20000");

    rerender(<Box count={20_050} />);
    expect(drawn().at(-1)).toBe("line 20050");

    const box = screen.getByTestId("box");
    box.scrollTop = 1500;
    fireEvent.scroll(box);
    expect(drawn()).toContain("line 101");
    rerender(<Box count={20_100} />);
    expect(box.scrollTop).toBe(1500);
    expect(drawn()).not.toContain("line 20100");
  });

  it("keeps the same rows in view when rows are put in front", () => {
    const rows = Array.from({ length: 200 }, (_, i) => `line ${i + 101}`);
    const { rerender } = render(<RowsBox rows={rows} />);
    const box = screen.getByTestId("box");
    box.scrollTop = 30;
    fireEvent.scroll(box);
    const older = Array.from({ length: 100 }, (_, i) => `line ${i + 1}`);
    rerender(<RowsBox rows={[...older, ...rows]} />);
    expect(box.scrollTop).toBe(30 + 100 * LINE_PX);
    expect(drawn()).toContain("line 103");
  });
});
