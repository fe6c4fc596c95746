import { describe, expect, it } from "vitest";
import {
  applyArguments,
  argumentLabel,
  commandRows,
  isPlayerArgument,
  placeholdersOf,
  playerOptions,
  poolOption,
  poolPickLine,
  poolRows,
  recall,
  rememberCommand,
  type CommandPool,
} from "./execute-rules";
import { filterPlayers } from "./PlayerPicker";
import { build } from "../../test-support/records";

describe("preset placeholders", () => {
  it.each([
    ["kick {EOSID} {EOSID}", ["EOSID", "EOSID"]],
    ["GiveItemToPlayer {player_id} {item_id} {quantity}", ["player_id", "item_id", "quantity"]],
    ["SaveWorld", []],
    ["odd {a b} {} {c", ["a b"]],
  ])("%s asks for %j", (template, names) => expect(placeholdersOf(template)).toEqual(names));

  it("labels the arguments and knows the player ids", () => {
    expect(argumentLabel("item_id")).toBe("Item Id");
    expect(["EOSID", "target_eos_id", "Player_ID", "item_id"].map(isPlayerArgument)).toEqual([true, true, true, false]);
  });

  it.each([
    ["fills repeats in order", "kick {EOSID} {EOSID}", ["  abc ", "def"], { command: "kick abc def" }],
    ["refuses an empty value", "give {player_id} {item}", ["p1", "  "], { error: "Please provide a value for item" }],
    ["refuses a value with a brace", "say {text}", ["{oops"], { error: "Please fill in all required arguments" }],
    ["keeps a value's dollar signs", "say {text}", ["$& costs $1"], { command: "say $& costs $1" }],
  ])("%s", (_what, template, values, want) => expect(applyArguments(template, values)).toEqual(want));
});

describe("recent commands", () => {
  it("keeps 50, newest first, without repeats", () => {
    let recent: string[] = [];
    for (let i = 0; i < 60; i++) recent = rememberCommand(recent, `cmd ${i}`);
    expect(recent).toHaveLength(50);
    expect([recent[0], recent[49]]).toEqual(["cmd 59", "cmd 10"]);
    expect(rememberCommand(recent, "cmd 30")).toEqual(recent);
  });

  it("walks back with Arrow Up and forward with Arrow Down", () => {
    const recent = ["c", "b", "a"];
    const steps: { index: number; text: string }[] = [];
    let index = -1;
    for (const key of ["ArrowUp", "ArrowUp", "ArrowUp", "ArrowUp", "ArrowDown", "ArrowDown", "ArrowDown"] as const) {
      const next = recall(recent, index, key);
      if (!next) throw new Error("no step");
      steps.push(next);
      index = next.index;
    }
    expect(steps.map((s) => s.text)).toEqual(["c", "b", "a", "a", "b", "c", ""]);
    expect(index).toBe(-1);
    expect(recall([], -1, "ArrowUp")).toBeNull();
  });
});

describe("pools and results", () => {
  const pool = (min: number, max: number): CommandPool => ({
    id: 1,
    name: "Rotation",
    description: null,
    min_commands: min,
    max_commands: max,
    grace_period_ms: 0,
    items: [
      { command: "a", weight: 1 },
      { command: "b", weight: 2 },
      { command: "c", weight: 1 },
    ],
  });
  it("words what a pool picks", () => {
    expect(poolOption(pool(2, 2))).toBe("Rotation (3 commands, picks 2)");
    expect(poolOption(pool(1, 3))).toBe("Rotation (3 commands, picks 1-3)");
    expect(poolPickLine(pool(1, 3))).toBe("Will randomly pick 1 to 3 commands from:");
    expect(poolPickLine(pool(1, 1))).toBe("Will randomly pick 1 command from:");
  });

  const names = new Map([["u1", "Alpha"]]);
  it("makes a row per target, and for a broadcast a row per server that answered", () => {
    const results = { u1: { success: true, response: "ok" }, u2: { success: false, error: "RCON is off" } };
    expect(commandRows(["u1"], results, names)).toEqual([{ uuid: "u1", server: "Alpha", status: "success", response: "ok" }]);
    expect(commandRows(null, results, names).map((r) => [r.server, r.status, r.response])).toEqual([
      ["Alpha", "success", "ok"],
      ["u2", "failed", "RCON is off"],
    ]);
    expect(commandRows(["u1", "u3"], { u1: { success: true } }, names).map((r) => r.response)).toEqual(["Command executed successfully", "Command failed"]);
  });

  it("splits a pool's keys into server and command, or says nothing ran", () => {
    const rows = poolRows({ "u1__Broadcast hi": { success: true, response: "" }, u2__Save__World: { success: false } }, names);
    expect(rows.map((r) => [r.server, r.label, r.status])).toEqual([
      ["Alpha", "Broadcast hi", "success"],
      ["u2", "Save__World", "failed"],
    ]);
    expect(poolRows({}, names)).toEqual([{ uuid: "", server: "No results", status: "failed", response: "No commands were executed" }]);
  });
});

describe("player options", () => {
  it("has one option per EOSID, online first and winning, then by name; searches label and id", () => {
    const options = playerOptions(
      [{ profile_name: "Alpha", players: [build.onlinePlayer({ eosid: "e2", name: "Zed" })] }],
      [
        { eosid: "e1", name: "Ava", server_name: "Beta", last_seen: 100 },
        { eosid: "e2", name: "Zed", server_name: "Beta", last_seen: 50 },
        { eosid: "e3", name: "Bo", server_name: "Alpha", last_seen: 70 },
      ],
    );
    expect(options.map((o) => [o.value, o.online, o.server])).toEqual([
      ["e2", true, "Alpha"],
      ["e1", false, "Beta"],
      ["e3", false, "Alpha"],
    ]);
    expect(options[1].label).toBe("Ava (Beta) x e1");
    expect(filterPlayers(options, "BETA").map((o) => o.value)).toEqual(["e1"]);
    expect(filterPlayers(options, "e3").map((o) => o.value)).toEqual(["e3"]);
  });
});
