import { describe, expect, it } from "vitest";
import { historyRangeLabel } from "../../controls/DateRangePicker";
import { sameEntries } from "../../controls/history-lists";
import { build } from "../../test-support/records";
import { editedMembers, filterGroups, groupServersText } from "../../controls/server-groups/group-rules";
import {
  ALL,
  BROADCAST_ONLY,
  EMPTY_POOL_FORM,
  copyRecord,
  delayText,
  filterHistory,
  historyExportName,
  historyServers,
  poolRequest,
  poolSummary,
  weightOf,
  withMax,
  withMin,
  type HistoryEntry,
  type HistoryFilters,
} from "./list-rules";

const names = new Map([
  ["a", "Alpha"],
  ["b", "Beta"],
]);
const day = (d: number, h = 12) => Math.floor(new Date(2026, 0, d, h).getTime() / 1000);
const entry = (id: number, profile_uuid: string | null, over: Partial<HistoryEntry> = {}): HistoryEntry => ({
  id,
  profile_uuid,
  command: `cmd ${id}`,
  response: "",
  success: true,
  timestamp: day(5),
  execution_type: "individual",
  ...over,
});
const HISTORY = [
  entry(1, null, { command: "ServerChat hi", execution_type: "broadcast" }),
  entry(2, "a", { success: false, response: "Player Ava not found", timestamp: day(6, 0) }),
  entry(3, "b", { timestamp: day(7, 23) }),
  entry(4, "gone", { execution_type: "scheduled" }),
];
const NO_FILTER: HistoryFilters = { search: "", status: "all", server: ALL, type: ALL, range: { first: null, last: null } };

describe("command history", () => {
  it.each<[string, Partial<HistoryFilters>, number[]]>([
    ["broadcast only", { server: BROADCAST_ONLY }, [1]],
    ["one server", { server: "a" }, [2]],
    ["failed only", { status: "failed" }, [2]],
    ["success only", { status: "success" }, [1, 3, 4]],
    ["a type", { type: "scheduled" }, [4]],
    ["search in the response", { search: "AVA" }, [2]],
    ["search by server name", { search: "broadcast" }, [1]],
    ["search an unknown server", { search: "unknown server" }, [4]],
    ["whole local days", { range: { first: new Date(2026, 0, 6), last: new Date(2026, 0, 7) } }, [2, 3]],
    ["a first day alone", { range: { first: new Date(2026, 0, 5), last: null } }, [1, 4]],
  ])("filters %s", (_what, over, ids) => {
    expect(filterHistory(HISTORY, { ...NO_FILTER, ...over }, names).map((e) => e.id)).toEqual(ids);
  });

  it("lists the servers present by name, never the broadcast", () => {
    expect(historyServers(HISTORY, names)).toEqual([
      { value: "a", label: "Alpha" },
      { value: "b", label: "Beta" },
      { value: "gone", label: "Unknown Server" },
    ]);
  });

  it("copies the record with the server's name", () => {
    const r = JSON.parse(copyRecord(HISTORY[0], names));
    expect(Object.keys(r)).toEqual(["id", "command", "response", "success", "timestamp", "formatted_timestamp", "execution_type", "server_name", "profile_uuid"]);
    expect(r.server_name).toBe("Broadcast");
    expect(copyRecord(HISTORY[1], names)).toContain('\n  "server_name": "Alpha"');
  });

  it("names the export by the UTC day and the range button by its days", () => {
    expect(historyExportName(new Date("2026-03-04T23:30:00Z"), "csv")).toBe("command_history_2026-03-04.csv");
    expect(historyRangeLabel({ first: null, last: null })).toBe("Date Range");
    expect(historyRangeLabel({ first: new Date(2026, 0, 5), last: null })).toBe("01/05/26");
    expect(historyRangeLabel({ first: new Date(2026, 0, 5), last: new Date(2026, 1, 9) })).toBe("01/05 - 02/09");
  });

  it("sees an unchanged poll as the same list", () => {
    expect(sameEntries(HISTORY, HISTORY.map((e) => ({ ...e })))).toBe(true);
    expect(sameEntries(HISTORY, [...HISTORY.slice(0, 3), { ...HISTORY[3], response: "x" }])).toBe(false);
    expect(sameEntries(HISTORY, HISTORY.slice(1))).toBe(false);
  });
});

describe("pool form", () => {
  it.each([
    [0, "-"],
    [500, "500ms"],
    [1500, "1.5s"],
    [60000, "60.0s"],
  ])("delay %d reads %s", (ms, text) => expect(delayText(ms)).toBe(text));

  it("couples min and max", () => {
    const f = withMin(EMPTY_POOL_FORM, "4");
    expect([f.min, f.max]).toEqual([4, 4]);
    expect(withMax(f, "0").max).toBe(4);
    expect(withMax(f, "x").max).toBe(4);
    expect(withMax(f, "7").max).toBe(7);
    expect(withMin(withMax(f, "7"), "abc")).toMatchObject({ min: 1, max: 7 });
    expect([weightOf(""), weightOf("-3"), weightOf("5")]).toEqual([1, 1, 5]);
  });

  it("writes the summary and its note", () => {
    const items = [
      { command: "a", weight: 1 },
      { command: " ", weight: 1 },
    ];
    expect(poolSummary({ ...EMPTY_POOL_FORM, items })).toBe("When executed, 1 command will be randomly selected from the pool and executed.");
    expect(poolSummary({ ...EMPTY_POOL_FORM, items, min: 1, max: 2 })).toBe(
      "When executed, 1 to 2 commands will be randomly selected from the pool and executed. (Note: max is higher than available commands, all will be selected)",
    );
  });

  it.each([
    ["no name", { name: " " }, "Pool name is required"],
    ["no command", { name: "P", items: [{ command: "  ", weight: 1 }] }, "At least one command is required"],
    ["min below 1", { name: "P", min: 0 }, "Minimum commands must be at least 1"],
    ["max below min", { name: "P", min: 3, max: 2 }, "Maximum commands cannot be less than minimum"],
  ])("refuses %s", (_what, over, error) => {
    expect(poolRequest({ ...EMPTY_POOL_FORM, items: [{ command: "x", weight: 1 }], ...over })).toEqual({ error });
  });

  it("sends trimmed fields and only the filled commands", () => {
    const form = {
      ...EMPTY_POOL_FORM,
      name: " Events ",
      description: "  ",
      max: 2,
      delay: 1500,
      items: [
        { command: " Broadcast a ", weight: 0 },
        { command: "", weight: 3 },
      ],
    };
    expect(poolRequest(form)).toEqual({
      request: { name: "Events", description: null, min_commands: 1, max_commands: 2, grace_period_ms: 1500, items: [{ command: "Broadcast a", weight: 1 }] },
    });
  });
});

describe("server groups", () => {
  const groups = [
    build.serverGroup({ id: 1, name: "PvE", description: "Weekend", members: ["a", "b", "gone"] }),
    build.serverGroup({ id: 2, name: "Solo", color: "#fff", members: ["b"] }),
  ];
  it("matches name, description or a member's name", () => {
    expect(filterGroups(groups, "weekEND", names).map((g) => g.id)).toEqual([1]);
    expect(filterGroups(groups, "beta", names).map((g) => g.id)).toEqual([1, 2]);
    expect(filterGroups(groups, "zzz", names)).toEqual([]);
  });
  it("shows two members, then how many more", () => {
    expect(groupServersText(["a", "b", "gone"], names)).toBe("Alpha, Beta +1 more");
    expect(groupServersText(["gone"], names)).toBe("Unknown Server");
  });
  it("keeps members the edit dialog does not list", () => {
    expect(editedMembers(["a", "gone"], ["a", "b"], ["b"])).toEqual(["gone", "b"]);
    expect(editedMembers(["a"], ["a", "b"], [])).toEqual([]);
  });
});
