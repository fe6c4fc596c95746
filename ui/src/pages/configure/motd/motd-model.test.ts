// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { areaToMarkup, fractionsOfHex, hexOfColourText, markupToSegments, messageToStored, segmentsToHtml, storedToMessage } from "./motd-model";

describe("stored value and message text", () => {
  it.each([
    ['"Hi\\nThere"', "Hi\nThere"],
    ['"Say \\"hi\\""', 'Say "hi"'],
    ["", ""],
    ["unquoted", "unquoted"],
  ])("%s reads as the message and writes back the same", (stored, message) => {
    expect(storedToMessage(stored)).toBe(message);
    if (stored !== "unquoted") expect(messageToStored(message)).toBe(stored);
  });

  it("stores the empty message as the empty text, not a pair of quotes", () => {
    expect(messageToStored("")).toBe("");
  });
});

describe("colours", () => {
  it.each([
    ["2,-1,0.5,0.3", "#FF0080"],
    ["1,0,0,1", "#FF0000"],
    ["0.5, 0.5 ,0.5", "#808080"],
    ["junk", "#000000"],
  ])("the run colour %s shows as %s", (text, hex) => expect(hexOfColourText(text)).toBe(hex));

  it.each([
    ["#FF0000", "1,0,0,1"],
    ["#808080", "0.501961,0.501961,0.501961,1"],
    ["#000000", "0,0,0,1"],
  ])("%s is written as %s", (hex, fractions) => expect(fractionsOfHex(hex)).toBe(fractions));
});

describe("markup and segments", () => {
  it("splits runs from plain text, taking the shortest run text across lines", () => {
    const segs = markupToSegments('a<RichColor Color="1,0,0,1">red\nline</>b<RichColor Color="0,0,1,1">blue</>');
    expect(segs).toEqual([{ text: "a" }, { text: "red\nline", colour: "#FF0000" }, { text: "b" }, { text: "blue", colour: "#0000FF" }]);
    expect(markupToSegments("plain")).toEqual([{ text: "plain" }]);
    expect(markupToSegments("")).toEqual([{ text: "" }]);
  });

  it("renders escaped text with line breaks and reads the same markup back from the area", () => {
    const message = 'x < y & "z"\n<RichColor Color="1,0,0,1">Hello</> world';
    const area = document.createElement("div");
    area.innerHTML = segmentsToHtml(markupToSegments(message));
    expect(area.querySelectorAll("br")).toHaveLength(1);
    expect(areaToMarkup(area)).toBe(message);
  });

  it("reads what a browser's editing leaves: blocks, style colours, zero-width spaces", () => {
    const area = document.createElement("div");
    area.innerHTML = 'one<div>two\u200B</div><div><span style="color: rgb(0, 255, 0)">gr<br>een</span></div><span>plain</span>';
    expect(areaToMarkup(area)).toBe('one\ntwo\n<RichColor Color="0,1,0,1">gr\neen</>plain');
  });
});
