// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { DIALOG_EVENT } from "./dialog-count";
import { Modal } from "./Modal";

function Harness({ count = 1, closeOnEscape }: { count?: number; closeOnEscape?: boolean }) {
  const [open, setOpen] = useState<boolean[]>(Array(count).fill(true));
  return (
    <>
      <div data-testid="outside">outside</div>
      {open.map((o, i) => (
        <Modal key={i} open={o} onOpenChange={(v) => setOpen((s) => s.map((x, j) => (j === i ? v : x)))} title={`Dialog ${i}`} closeOnEscape={closeOnEscape}>
          <button onClick={() => setOpen((s) => s.map((x, j) => (j === i ? false : x)))}>Done {i}</button>
        </Modal>
      ))}
    </>
  );
}

describe("Modal", () => {
  afterEach(cleanup);

  it("stays open on Escape and on outside clicks; its own buttons close it", () => {
    render(<Harness />);
    const dialog = screen.getByRole("dialog");
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.pointerDown(document.body);
    fireEvent.mouseDown(document.body);
    fireEvent.click(document.body);
    expect(screen.queryByRole("dialog")).not.toBeNull();
    fireEvent.click(screen.getByText("Done 0"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("with closeOnEscape, Escape closes it", () => {
    render(<Harness closeOnEscape />);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("marks the body while any of two stacked dialogs is open and announces each change", () => {
    const seen: boolean[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent<{ isOpen: boolean }>).detail.isOpen);
    window.addEventListener(DIALOG_EVENT, on);
    render(<Harness count={2} />);
    expect(document.body.dataset.dialogOpen).toBe("true");
    act(() => fireEvent.click(screen.getByText("Done 1")));
    expect(document.body.dataset.dialogOpen).toBe("true");
    act(() => fireEvent.click(screen.getByLabelText("Close")));
    expect(document.body.dataset.dialogOpen).toBeUndefined();
    expect(seen).toEqual([true, true, true, false]);
    window.removeEventListener(DIALOG_EVENT, on);
  });
});
