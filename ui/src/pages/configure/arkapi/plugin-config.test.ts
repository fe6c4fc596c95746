import { describe, expect, it } from "vitest";
import { editedText, jsonProblem, serverCountText, shownConfig, syncOutcome } from "./plugin-config";

describe("plugin configuration text", () => {
  it.each([
    ['{"a":1,"b":[1,2]}', '{\n  "a": 1,\n  "b": [\n    1,\n    2\n  ]\n}'],
    ["{ broken", "{ broken"],
    ["", ""],
  ])("shows %j as %j", (read, shown) => expect(shownConfig(read)).toBe(shown));

  it.each([
    ["", null],
    ["  \n", null],
    ['{"a": 1}', null],
    ["[]", null],
  ])("accepts %j", (text, problem) => expect(jsonProblem(text)).toBe(problem));

  it.each(['{"a": }', "{", "{'a': 1}", '{"a": 1,}'])("gives the parser's message for %j", (text) => {
    const p = jsonProblem(text);
    expect(p).toBeTruthy();
    expect(() => JSON.parse(text)).toThrow(p!);
  });

  it.each([
    ['{"a":1}', true, '{\n  "a": 1\n}'],
    ['{"a":1}', false, '{"a":1}'],
    ['{"a":', true, '{"a":'],
    ["", true, ""],
  ])("after an edit of %j (pasted %s) holds %j", (text, pasted, held) => expect(editedText(text, pasted)).toBe(held));

  it("counts servers and words the sync outcome", () => {
    expect([0, 1, 2].map(serverCountText)).toEqual(["0 servers found", "1 server found", "2 servers found"]);
    expect(syncOutcome("My Plugin", [1, []])).toEqual({ kind: "success", title: "My Plugin configuration synced successfully to 1 server(s)!" });
    expect(syncOutcome("My Plugin", [1, ["A", "B"]])).toEqual({ kind: "warning", title: "Configuration synced to 1 server(s)", description: "Some servers failed: A, B" });
  });
});
