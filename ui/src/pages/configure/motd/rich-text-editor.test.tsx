// @vitest-environment jsdom
import * as Tooltip from "@radix-ui/react-tooltip";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { RichTextEditor } from "./RichTextEditor";

let motdLast = "";
function MotdHost({ initial }: { initial: string }) {
  const [value, setValue] = useState(initial);
  return (
    <Tooltip.Provider>
      <RichTextEditor
        value={value}
        onChange={(v) => {
          motdLast = v;
          setValue(v);
        }}
      />
    </Tooltip.Provider>
  );
}

function select(node: Node, start: number, end: number) {
  const r = document.createRange();
  r.setStart(node, start);
  r.setEnd(node, end);
  const sel = window.getSelection()!;
  sel.removeAllRanges();
  sel.addRange(r);
}

describe("visual message editor", () => {
  afterEach(() => {
    cleanup();
    motdLast = "";
  });

  it("colours a selection with the default red and strips it again", () => {
    render(<MotdHost initial="Hello world" />);
    const area = screen.getByTestId("motd-area");
    select(area.firstChild!, 0, 5);
    fireEvent.mouseUp(area);
    act(() => screen.getByRole("button", { name: "Apply" }).click());
    expect(motdLast).toBe('<RichColor Color="1,0,0,1">Hello</> world');

    // "ll" of the red run made plain: the run is split around it.
    const red = area.querySelector("span")!;
    select(red.firstChild!, 2, 4);
    fireEvent.mouseUp(area);
    act(() => screen.getByRole("button", { name: "Remove" }).click());
    expect(motdLast).toBe('<RichColor Color="1,0,0,1">He</>ll<RichColor Color="1,0,0,1">o</> world');
  });

  it("does nothing without a selection", () => {
    render(<MotdHost initial="Hello" />);
    act(() => screen.getByRole("button", { name: "Apply" }).click());
    expect(motdLast).toBe("");
  });

  it("splits a red run at Enter into two red runs around a line break", () => {
    render(<MotdHost initial={'<RichColor Color="1,0,0,1">HelloThere</>'} />);
    const area = screen.getByTestId("motd-area");
    const text = area.querySelector("span")!.firstChild!;
    select(text, 5, 5);
    fireEvent.keyDown(area, { key: "Enter" });
    expect(motdLast).toBe('<RichColor Color="1,0,0,1">Hello</>\n<RichColor Color="1,0,0,1">There</>');
    expect(area.querySelectorAll("br")).toHaveLength(1);
  });
});
