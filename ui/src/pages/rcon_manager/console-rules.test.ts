// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { rowsPutInFront } from "../../controls/line-window";
import type { GameLogRow } from "../../services/game-logs";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import {
  ALL_SERVERS,
  allServersBadge,
  dayRangeSeconds,
  entryLine,
  exportFileName,
  exportRecords,
  exportText,
  filterEntries,
  logTypesOf,
  rangeLabel,
  shownEntries,
  singleBadge,
  typeLabel,
} from "./console-rules";
import { exportEntries } from "./ExportLogsDialog";
import { installedOf } from "../../services/installed-servers";

const logRow = (uuid: string, i: number, type = "game_log", content = `line ${i}`): GameLogRow => ({
  id: i,
  profile_uuid: uuid,
  log_content: content,
  log_type: type,
  source: "GetGameLog",
  timestamp: 1_700_000_000 + i,
  created_at: 1_700_000_000 + i,
});
const SERVERS = [
  { uuid: "a", name: "Alpha", install_path: "/srv/a" },
  { uuid: "b", name: "Beta", install_path: "/srv/b" },
];

describe("the entries of the console", () => {
  it("shows one server's own list, and every server's newest 200 tagged, oldest first", () => {
    const a = Array.from({ length: 200 }, (_, i) => logRow("a", 2 * i));
    const b = Array.from({ length: 200 }, (_, i) => logRow("b", 2 * i + 1));
    const logs = { a, b, gone: [logRow("gone", 1000)] };
    expect(shownEntries("a", logs, SERVERS)).toBe(a);
    const all = shownEntries(ALL_SERVERS, logs, SERVERS);
    expect(all).toHaveLength(200);
    expect(all.at(-1)).toMatchObject({ server: "Unknown", log_content: "line 1000" });
    expect(all[0]).toMatchObject({ server: "Beta", log_content: "line 201" });
    expect(all.map((e) => e.timestamp)).toEqual([...all.map((e) => e.timestamp)].sort());
  });

  it("filters by type, then by the content, case aside, and names the types", () => {
    const rows = [logRow("a", 1, "player_join", "Ava joined this ARK"), logRow("a", 2, "tame", "Bo Tamed a Raptor"), logRow("a", 3, "player_join", "Bo joined")];
    expect(logTypesOf(rows)).toEqual(["player_join", "tame"]);
    expect(filterEntries(rows, "player_join", "").map((r) => r.id)).toEqual([1, 3]);
    expect(filterEntries(rows, "all", "  bo ").map((r) => r.id)).toEqual([2, 3]);
    expect(filterEntries(rows, "tame", "ava")).toEqual([]);
    expect([typeLabel("player_join"), typeLabel("dino_death"), typeLabel("tame")]).toEqual(["Player Join", "Dino Death", "Tame"]);
  });

  it("finds the rows put in front of a list, and none for another list", () => {
    const rows = [logRow("a", 5), logRow("a", 6)];
    expect(rowsPutInFront(rows, [logRow("a", 3), logRow("a", 4), ...rows])).toBe(2);
    expect(rowsPutInFront(rows, [...rows, logRow("a", 7)])).toBe(0);
    expect(rowsPutInFront(rows, [logRow("a", 5)])).toBe(0);
    expect(rowsPutInFront([], rows)).toBe(0);
  });
});

describe("the time range", () => {
  it.each([
    ["one day", new Date(2026, 0, 5), undefined, [2026, 0, 5], [2026, 0, 5]],
    ["two days", new Date(2026, 0, 5, 15, 30), new Date(2026, 0, 6), [2026, 0, 5], [2026, 0, 6]],
    ["a day of a clock change", new Date(2026, 2, 29), undefined, [2026, 2, 29], [2026, 2, 29]],
  ] as const)("%s covers 00:00:00.000 to 23:59:59.999 local", (_what, first, last, from, to) => {
    const { start, end } = dayRangeSeconds(first, last);
    expect(start).toBe(new Date(from[0], from[1], from[2]).getTime() / 1000);
    expect(end).toBe(Math.floor(new Date(to[0], to[1], to[2], 23, 59, 59, 999).getTime() / 1000));
    expect(new Date((end + 1) * 1000).getHours()).toBe(0);
  });

  it("names the chosen days", () => {
    expect(rangeLabel(null, null)).toBe("Select date range");
    expect(rangeLabel(new Date(2026, 0, 5), null)).toBe("Jan 05, 2026");
    expect(rangeLabel(new Date(2026, 0, 5), new Date(2026, 1, 1))).toBe("Jan 05, 2026 - Feb 01, 2026");
  });
});

describe("the connection badge", () => {
  const s = (name: string, running: boolean, rcon: boolean | undefined) => ({ name, running, rcon });
  it.each([
    ["nothing runs", [s("A", false, true), s("B", false, undefined)], "0/0 Connected (2 Offline)", "neutral"],
    ["servers run, none connected", [s("A", true, false), s("B", true, undefined), s("C", false, true)], "0/2 Connected (1 Offline)", "alarm"],
    ["every running server connected", [s("A", true, true), s("B", false, false)], "1/1 Connected (1 Offline)", "normal"],
    ["some connected", [s("A", true, true), s("B", true, false)], "1/2 Connected (0 Offline)", "neutral"],
  ] as const)("of every server when %s", (_what, states, text, tone) => {
    expect(allServersBadge(states)).toMatchObject({ text, tone });
  });

  it("lists the servers under their headings, leaving out empty ones", () => {
    expect(allServersBadge([s("A", true, true), s("B", false, true), s("C", true, undefined)]).groups).toEqual([
      { title: "Connected (1):", names: ["A"] },
      { title: "Offline (1):", names: ["B"] },
      { title: "Unknown (1):", names: ["C"] },
    ]);
  });

  it.each([
    [false, true, "Offline"],
    [true, undefined, "Unknown"],
    [true, true, "Connected"],
    [true, false, "Disconnected"],
  ] as const)("of one server running %s with RCON %s reads %s", (running, rcon, text) => {
    expect(singleBadge(s("A", running, rcon)).text).toBe(text);
  });
});

describe("the export", () => {
  afterEach(cleanupPage);
  const rows = [logRow("a", 1, "player_join", "Ava joined"), logRow("a", 2, "tame", "Bo tamed")];

  it("writes text lines with the server only where the entry carries one", () => {
    expect(exportText(rows).split("\n")).toEqual(rows.map((r) => `[${new Date(Number(r.timestamp) * 1000).toLocaleString()}] [${r.log_type}] ${r.log_content}`));
    expect(entryLine({ ...rows[0], server: "Alpha" }, true)).toMatch(/^\[.+\] \[Alpha\] \[PLAYER_JOIN\] Ava joined$/);
    expect(exportRecords([{ ...rows[1], server: "Beta" }, rows[0]], "Alpha").map((r) => r.server)).toEqual(["Beta", "Alpha"]);
    expect(exportRecords(rows, "Alpha")[0].date).toBe(new Date(1_700_000_001_000).toISOString());
    expect(exportFileName("Alpha", new Date(Date.UTC(2026, 0, 5, 10, 20, 30, 456)), "csv")).toBe("Alpha_console_logs_2026-01-05T10-20-30-456Z.csv");
  });

  it("asks where with one filter, writes the chosen format there, and writes nothing when cancelled", async () => {
    const answers: (string | null)[] = ["/out/logs.csv", null];
    const backend = new FakeBackend()
      .on("plugin:dialog|save", () => answers.shift())
      .on("export_data_to_file", ({ request }) => ({ success: true, message: "", file_path: request.file_path, record_count: null }))
      .install();
    expect(await exportEntries(rows, "Alpha", "csv", new Date(0))).toBe("/out/logs.csv");
    expect(backend.callsOf("plugin:dialog|save")[0]).toEqual({
      title: "",
      defaultPath: "Alpha_console_logs_1970-01-01T00-00-00-000Z.csv",
      filters: [{ name: "CSV File (.csv)", extensions: ["csv"] }],
    });
    const { request } = backend.callsOf("export_data_to_file")[0];
    expect(request).toMatchObject({ file_path: "/out/logs.csv", format: "csv", csv_headers: ["Date", "Server", "Type", "Content", "Source"] });
    expect(request.data).toHaveLength(2);
    expect(await exportEntries(rows, "Alpha", "txt", new Date(0))).toBeNull();
    expect(backend.callsOf("export_content_to_file")).toEqual([]);
  });
});

describe("the installed servers", () => {
  afterEach(cleanupPage);
  it("keeps the profiles whose installation exists; no folder or a failed check is not installed", async () => {
    const backend = new FakeBackend()
      .on("check_server_installation_status", ({ installPath }) => {
        if (installPath === "/srv/broken") throw new Error("unreadable");
        return { is_installed: installPath === "/srv/a", has_executable: false, has_server_files: false, installation_path: installPath };
      })
      .install();
    const profiles = [...SERVERS, { uuid: "c", name: "Gamma", install_path: "" }, { uuid: "d", name: "Delta", install_path: "/srv/broken" }];
    expect((await installedOf(profiles)).map((p) => p.name)).toEqual(["Alpha"]);
    expect(backend.callsOf("check_server_installation_status").map((a) => a.installPath).sort()).toEqual(["/srv/a", "/srv/b", "/srv/broken"]);
  });
});
