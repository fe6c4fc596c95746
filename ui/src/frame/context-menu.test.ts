// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { clampPosition, editableTarget, estimatedSize, menuEntries } from "./context-menu";

const labels = (editable: boolean, hasSelection: boolean) => menuEntries({ editable, hasSelection }).map((e) => e.type ?? e.label);

describe("context menu entries", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  it.each([
    [false, false, []],
    [false, true, ["Copy"]],
    [true, false, ["Paste", "separator", "Select All"]],
    [true, true, ["Cut", "Copy", "Paste", "separator", "Select All"]],
  ])("editable %s, selection %s", (editable, selection, expected) => {
    expect(labels(editable, selection)).toEqual(expected);
  });

  it("shows the shortcuts", () => {
    expect(menuEntries({ editable: true, hasSelection: true }).map((e) => e.shortcut ?? "")).toEqual(["Ctrl+X", "Ctrl+C", "Ctrl+V", "", "Ctrl+A"]);
  });

  it("counts text fields, text areas and editable content as editable, not check boxes or read-only fields", () => {
    document.body.innerHTML = `
      <input id="text"><input id="check" type="checkbox"><input id="ro" readonly><textarea id="area"></textarea>
      <div contenteditable="true"><b id="inside">x</b></div><p id="plain">text</p>`;
    const at = (id: string) => editableTarget(document.getElementById(id));
    expect(at("text")?.id).toBe("text");
    expect(at("area")?.id).toBe("area");
    expect(at("check")).toBeNull();
    expect(at("ro")).toBeNull();
    expect(at("plain")).toBeNull();
    // jsdom has no isContentEditable; the browser test covers editable content.
  });
});

describe("context menu position", () => {
  const viewport = { width: 1000, height: 700 };
  it("is 200 wide and 32 per entry plus 16 high, separators not counted", () => {
    expect(estimatedSize(menuEntries({ editable: true, hasSelection: false }))).toEqual({ width: 200, height: 80 });
  });
  it.each([
    ["at the pointer", [100, 100], { x: 100, y: 100 }],
    ["bottom-right corner", [999, 699], { x: 1000 - 200 - 8, y: 700 - 80 - 8 }],
    ["top-left corner", [0, 0], { x: 8, y: 8 }],
    ["just fits", [792, 612], { x: 792, y: 612 }],
  ])("%s", (_name, [x, y], expected) => {
    expect(clampPosition(x, y, { width: 200, height: 80 }, viewport)).toEqual(expected);
  });
  it("keeps the top-left corner inside when the menu is larger than the window", () => {
    expect(clampPosition(50, 50, { width: 200, height: 80 }, { width: 150, height: 60 })).toEqual({ x: 8, y: 8 });
  });
});
