import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import {
  addCustomArgument,
  argumentStateText,
  carriedArgument,
  carriedCustom,
  commandLineText,
  customArgumentMessage,
  customCountText,
  isDirty,
  loadedState,
  normalizeValue,
  pendingChangesOf,
  planTextApply,
  removeCustomArgument,
  runCmdArgumentProblem,
  saveCommandLine,
  updateArgument,
  updateMapArgument,
  updateRelatedArguments,
  type ArgType,
  type CmdState,
  type CommandLineConfig,
} from "./cmdline-model";

// The fields of a stored argument that these tests leave at their defaults.
const UNSET = { description: "", has_value: false, needs_quotes: false, default_value: null, default_enabled: false };

function config(): CommandLineConfig {
  return {
    map_argument: "TheIsland_WP",
    arguments: [
      { ...UNSET, name: "Port", enabled: true, value: "7777", arg_type: "question" },
      { ...UNSET, name: "NoBattlEye", enabled: false, value: null, arg_type: "dash" },
      { ...UNSET, name: "WinLiveMaxPlayers", enabled: true, value: "30", arg_type: "dash" },
      { ...UNSET, name: "ClusterDirOverride", enabled: false, value: null, arg_type: "dash", needs_quotes: true },
    ],
    custom_arguments: { question_mark_commands: ["SessionHeader=Hi"], dash_commands: ["CustomFlag", "Other"] },
  };
}
const fresh = () => loadedState(config());
const added = (s: CmdState, text: string, t: ArgType) => {
  const r = addCustomArgument(s, text, t);
  if ("error" in r) throw new Error(r.error);
  return r.state;
};

describe("launch argument edits", () => {
  it.each([
    [undefined, undefined],
    [null, null],
    ["  7780 ", "7780"],
    ["   ", null],
    ["", null],
  ])("normalises %j to %j", (v, out) => expect(normalizeValue(v)).toBe(out));

  it("drops an edit that undoes itself, by flag and by value with blanks counted as none", () => {
    let s = updateArgument(fresh(), "NoBattlEye", true);
    expect(isDirty(s)).toBe(true);
    s = updateArgument(s, "NoBattlEye", false);
    expect(s.pendingArgs).toEqual([]);
    expect(isDirty(s)).toBe(false);

    s = updateArgument(fresh(), "Port", true, "7780");
    s = updateArgument(s, "Port", true, " 7777 ");
    expect(isDirty(s)).toBe(false);
    // Keeping the value (absent) compares the stored one.
    s = updateArgument(updateArgument(fresh(), "Port", false), "Port", true);
    expect(isDirty(s)).toBe(false);
  });

  it("disables an argument whose value becomes blank, whatever the flag says", () => {
    const s = updateArgument(fresh(), "Port", true, "   ");
    expect(s.config!.arguments[0]).toMatchObject({ enabled: false, value: null });
    expect(s.pendingArgs).toEqual([{ argumentName: "Port", enabled: false, value: null }]);
    expect(pendingChangesOf(s)[0]).toMatchObject({ id: "cmd-argument-Port", before: "Enabled (7777)", after: "Disabled" });
  });

  it("keeps the order of first edit and ignores unknown names and a missing copy", () => {
    let s = updateArgument(fresh(), "WinLiveMaxPlayers", true, "40");
    s = updateArgument(s, "Port", true, "1");
    s = updateArgument(s, "WinLiveMaxPlayers", true, "50");
    expect(s.pendingArgs.map((p) => p.argumentName)).toEqual(["WinLiveMaxPlayers", "Port"]);
    expect(updateArgument(s, "Nope", true)).toBe(s);
    const empty = { ...s, config: null };
    expect(updateArgument(empty, "Port", true)).toBe(empty);
  });

  it("records related arguments together, or drops them together when all undo", () => {
    let s = updateRelatedArguments(fresh(), [
      { argumentName: "Port", enabled: true, value: "7777" },
      { argumentName: "NoBattlEye", enabled: true },
    ]);
    expect(s.pendingArgs.map((p) => p.argumentName)).toEqual(["Port", "NoBattlEye"]);
    s = updateRelatedArguments(s, [
      { argumentName: "Port", enabled: true, value: "7777" },
      { argumentName: "NoBattlEye", enabled: false },
    ]);
    expect(isDirty(s)).toBe(false);
  });

  it("records a map only while it differs from the loaded one", () => {
    const s = updateMapArgument(fresh(), "Aberration_WP");
    expect(pendingChangesOf(s)).toEqual([
      { id: "cmd-map-argument", action: "updated", label: "Map argument", description: "Server map", before: "TheIsland_WP", after: "Aberration_WP" },
    ]);
    expect(isDirty(updateMapArgument(s, "TheIsland_WP"))).toBe(false);
  });

  it("cancels an addition by its removal and a removal by its re-adding", () => {
    let s = added(fresh(), "?MaxPlayers=70", "question");
    expect(s.config!.custom_arguments.question_mark_commands).toEqual(["SessionHeader=Hi", "MaxPlayers=70"]);
    expect(pendingChangesOf(s)).toEqual([
      { id: "cmd-custom-add-question-MaxPlayers=70", action: "added", label: "?MaxPlayers=70", description: "Custom command line argument", before: "Not present", after: "Present" },
    ]);
    s = removeCustomArgument(s, "MaxPlayers=70", "question");
    expect(isDirty(s)).toBe(false);
    expect(pendingChangesOf(s)).toEqual([]);

    s = removeCustomArgument(fresh(), "CustomFlag", "dash");
    expect(pendingChangesOf(s)[0]).toMatchObject({ action: "removed", label: "-CustomFlag", before: "Present", after: "Removed" });
    s = added(s, "-CustomFlag", "dash");
    expect(pendingChangesOf(s)).toEqual([]);
    // Reordered lists are not an edit.
    expect(isDirty(s)).toBe(false);
    expect(addCustomArgument(s, "Other", "dash")).toEqual({ error: "Custom argument already exists" });
  });

  it.each([
    [true, "30", "Enabled (30)"],
    [true, null, "Enabled"],
    [true, "", "Enabled"],
    [false, "30", "Disabled"],
  ])("words an argument enabled=%s value=%j as %s", (enabled, value, text) => expect(argumentStateText(enabled, value)).toBe(text));

  it.each([
    [{ question_mark_commands: [], dash_commands: [] }, "0 arguments"],
    [{ question_mark_commands: ["A"], dash_commands: [] }, "1 argument"],
    [{ question_mark_commands: ["A"], dash_commands: ["B", "C"] }, "3 arguments"],
  ])("counts the custom arguments of %j as %s", (c, text) => expect(customCountText(c)).toBe(text));
});

describe("the save of the launch arguments", () => {
  it("writes in order and keeps what a failure left unwritten", async () => {
    let s = updateMapArgument(fresh(), "Aberration_WP");
    s = updateArgument(s, "Port", true, "7780");
    s = updateArgument(s, "NoBattlEye", true);
    s = added(s, "Extra", "dash");
    const sent: [string, object][] = [];
    const r = await saveCommandLine(s, "/srv/ark", async (command, args) => {
      sent.push([command, args]);
      if ("argumentName" in args && args.argumentName === "NoBattlEye") throw new Error("disk full");
      return null;
    });
    expect(sent).toEqual([
      ["update_map_argument", { installPath: "/srv/ark", mapName: "Aberration_WP" }],
      ["update_cmdline_argument", { installPath: "/srv/ark", argumentName: "Port", enabled: true, value: "7780" }],
      ["update_cmdline_argument", { installPath: "/srv/ark", argumentName: "NoBattlEye", enabled: true, value: null }],
    ]);
    expect(r.error).toEqual(new Error("disk full"));
    expect(r.state.pendingMap).toBeUndefined();
    expect(r.state.pendingArgs.map((p) => p.argumentName)).toEqual(["NoBattlEye"]);
    expect(r.state.additions).toHaveLength(1);
    expect(isDirty(r.state)).toBe(true);

    const again = await saveCommandLine(r.state, "/srv/ark", async () => null);
    expect(again).toMatchObject({ sent: 2, error: null });
    expect(isDirty(again.state)).toBe(false);
  });
});

describe("the viewer's command-line text", () => {
  it("shows enabled arguments with true for no value", () => {
    expect(JSON.parse(commandLineText(config()))).toEqual({
      map_argument: "TheIsland_WP",
      arguments: { Port: "7777", WinLiveMaxPlayers: "30" },
      custom_arguments: config().custom_arguments,
    });
  });

  it("plans a value cleared in two passes, a missing argument disabled and the custom lists matched", () => {
    const text = JSON.stringify({
      map_argument: "TheIsland_WP",
      arguments: { Port: "7777", WinLiveMaxPlayers: true, NoBattlEye: true, Unknown: "x" },
      custom_arguments: { question_mark_commands: ["SessionHeader=Hi", "New=1"], dash_commands: ["Other"] },
    });
    expect(planTextApply(config(), text)).toEqual({
      edits: [
        { argumentName: "NoBattlEye", enabled: true },
        { argumentName: "WinLiveMaxPlayers", enabled: false },
      ],
      cleared: ["WinLiveMaxPlayers"],
      add: [{ customArg: "New=1", argType: "question" }],
      remove: [{ customArg: "CustomFlag", argType: "dash" }],
    });
    expect(planTextApply(config(), "{}")).toMatchObject({ map: "", edits: [{ argumentName: "Port", enabled: false }, { argumentName: "WinLiveMaxPlayers", enabled: false }] });
    expect(planTextApply(config(), commandLineText(config()))).toEqual({ edits: [], cleared: [], add: [], remove: [] });
    expect(() => planTextApply(config(), "{ nope")).toThrow(/JSON/);
  });
});

interface ArgumentCases {
  custom: { customArg: string; argType: ArgType; error: string | null }[];
  argument: { argumentName: string; needsQuotes: boolean; value: string; error: string | null }[];
}
// The same cases the back end's test reads: the page refuses exactly what the back end refuses.
const CASES = JSON.parse(readFileSync(join(__dirname, "../../../../../tests/data/runcmd_argument_cases.json"), "utf8")) as ArgumentCases;

describe("what run.cmd can carry", () => {
  it.each(CASES.custom)("custom $customArg ($argType): $error", (c) => {
    expect(runCmdArgumentProblem(carriedCustom(c.customArg, c.argType))).toBe(c.error);
    expect(customArgumentMessage(c.customArg, c.argType, [], undefined)).toBe(c.error);
  });
  it.each(CASES.argument)("$argumentName=$value: $error", (c) => {
    expect(runCmdArgumentProblem(carriedArgument(c.argumentName, c.value, c.needsQuotes))).toBe(c.error);
  });

  it.each([
    ["-nobattleye=1", '"nobattleye" is already available in the predefined arguments. Use the UI controls instead.'],
    ["?PORT", '"PORT" is already available in the predefined arguments. Use the UI controls instead.'],
    ["-CustomFlag", "This custom argument already exists."],
    ["SessionHeader=Hi", "This custom argument already exists."],
    ["  ", null],
    ["-Fresh", null],
  ])("checks %j while typing", (input, message) => {
    expect(customArgumentMessage(input, "dash", ["NoBattlEye", "Port"], config().custom_arguments)).toBe(message);
  });
});
