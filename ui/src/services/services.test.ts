import { describe, expect, it } from "vitest";
import { appendRow, gameLogCap, MAX_GAME_LOG_ROWS, prependOlder, rowFromEvent, rowsFromFetch, type GameLogRow } from "./game-logs";
import { defaultMetadata, metadataFromCmdline, metadataFromIni, uniqueMaps } from "./metadata";
import { applyCachedPlayerCount, applyPlayerDataEvent, EMPTY_PLAYER_DATA } from "./player-data";
import { findPortConflicts, type RegisteredPorts } from "./port-conflicts";
import { newTrackingId, toBackendProfile, toPageProfile } from "./profile-record";
import type { ServerStatusEvent } from "./server-status-service";
import { SharedPending } from "./shared-pending";
import { applyReread, applyStatusEvent, statusOf } from "./status-state";
import { build } from "../test-support/records";

describe("profile record", () => {
  it("adds camel-case copies and moves them back when sent", () => {
    const page = toPageProfile({ uuid: "u", name: "A", install_path: "C:\\a", tracking_id: "t1" });
    expect(page.installPath).toBe("C:\\a");
    expect(page.trackingId).toBe("t1");
    const sent = toBackendProfile({ ...page, installPath: "D:\\b", copyPlugins: true, installArkApi: false });
    expect(sent).toEqual({ uuid: "u", name: "A", install_path: "D:\\b", tracking_id: "t1", copy_plugins: true, install_ark_api: false });
  });

  it("makes tracking ids of 32 lowercase hexadecimal characters", () => {
    const ids = new Set(Array.from({ length: 20 }, newTrackingId));
    expect(ids.size).toBe(20);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{32}$/);
  });
});

describe("metadata", () => {
  const arg = (name: string, enabled: boolean, value: string) => build.commandLineArgument({ name, enabled, value });
  it.each([
    ["no port argument", build.commandLine({ arguments: [arg("MaxPlayers", true, "70")] }), 7777, "TheIsland_WP"],
    ["a disabled port", build.commandLine({ arguments: [arg("Port", false, "7800")] }), 7777, "TheIsland_WP"],
    ["the first enabled port, any case", build.commandLine({ map_argument: "Ragnarok_WP", arguments: [arg("PORT", true, " 7790 "), arg("port", true, "7800")] }), 7790, "Ragnarok_WP"],
    ["a port that is not a whole number", build.commandLine({ arguments: [arg("port", true, "77x")] }), 7777, "TheIsland_WP"],
  ])("command line with %s", (_n, cfg, port, map) => {
    expect(metadataFromCmdline(cfg)).toEqual({ serverPort: port, mapName: map });
  });

  const ini = (settings: Record<string, string[]>, name = "ServerSettings") => ({
    game_user_settings: { content: "", sections: [{ name, settings }] },
  });
  it.each([
    ["RCON on in any case", ini({ RCONEnabled: ["TRUE"], RCONPort: ["27100"] }, "serversettings"), { rconEnabled: true, rconPort: 27100 }],
    ["the lower-case key", ini({ rconenabled: ["true"] }), { rconEnabled: true, rconPort: 27020 }],
    ["RCON off and a bad port", ini({ RCONEnabled: ["False"], RCONPort: ["abc"] }), { rconEnabled: false, rconPort: 27020 }],
    ["blank passwords", ini({ ServerAdminPassword: ["  "], ServerPassword: ["   "] }), { hasAdminPassword: false, serverPassword: undefined }],
    ["set passwords", ini({ ServerAdminPassword: ["x"], ServerPassword: [" pw "] }), { hasAdminPassword: true, serverPassword: "pw" }],
    ["a missing file", { game_user_settings: null }, { rconEnabled: false, rconPort: 27020, hasAdminPassword: false }],
  ])("INI with %s", (_n, files, expected) => {
    expect(metadataFromIni(files)).toMatchObject(expected);
  });

  it("collects distinct map names, sorted", () => {
    const m = (uuid: string, mapName: string) => ({ ...defaultMetadata(uuid), mapName });
    expect(uniqueMaps([m("a", "Z_WP"), m("b", "A_WP"), m("c", "Z_WP")])).toEqual(["A_WP", "Z_WP"]);
  });
});

describe("port conflicts", () => {
  const reg = new Map<string, RegisteredPorts>([
    ["me", { profileName: "Mine", port: 7777, rconPort: 27020 }],
    ["a", { profileName: "Alpha", port: 7777, rconPort: 27020, stagingRconPort: 27030 }],
    ["b", { profileName: "Beta", port: 7779, rconPort: 27021, stagingRconPort: 27021 }],
  ]);
  it.each([
    ["the same game port", "port", 7777, [{ profileName: "Alpha", port: 7777, source: "live" }]],
    ["a port one above another's game port", "port", 7778, [
      { profileName: "Alpha (Raw Port)", port: 7778 },
      { profileName: "Beta (conflicts with your Raw Port)", port: 7779 },
    ]],
    ["a free port", "port", 8000, []],
    ["an empty port", "port", "", []],
    ["a non-numeric port", "port", "77a", []],
    ["a live RCON port", "rconPort", 27020, [{ profileName: "Alpha", source: "live" }]],
    ["a staged RCON port", "rconPort", 27030, [{ profileName: "Alpha", source: "staging" }]],
    ["a staged RCON port equal to the live one", "rconPort", 27021, [{ profileName: "Beta", source: "live" }]],
  ] as const)("%s", (_n, kind, port, expected) => {
    const found = findPortConflicts(reg, "me", kind, port);
    expect(found).toHaveLength(expected.length);
    expected.forEach((e, i) => expect(found[i]).toMatchObject(e));
  });
});

describe("statuses", () => {
  const ev: ServerStatusEvent = { tracking_id: "t", old_status: "Offline", new_status: "Starting", profile_name: "A" };
  it("reads an untracked server as Offline and applies an event at once", () => {
    expect(statusOf({}, "x")).toBe("Offline");
    expect(applyStatusEvent({ statuses: {}, statusInfo: {} }, ev).statuses.t).toBe("Starting");
  });
  it("takes the re-read record, or keeps the old one with the new status and time", () => {
    const old = { tracking_id: "t", profile_name: "A", status: "Offline" as const, last_updated: 1, install_path: null, process_start_time: null, pid: 5 };
    const maps = { statuses: { t: "Starting" }, statusInfo: { t: old } };
    const fresh = { ...old, status: "Starting" as const, last_updated: 9 };
    expect(applyReread(maps, ev, { t: fresh }, 100).statusInfo.t).toBe(fresh);
    expect(applyReread(maps, ev, null, 100).statusInfo.t).toEqual({ ...old, status: "Starting", last_updated: 100 });
  });
});

describe("shared pending calls", () => {
  it("makes one call for two quick requests of the same key", async () => {
    const pending = new SharedPending<string, string>();
    let calls = 0;
    const start = () => new Promise<string>((r) => setTimeout(() => r(`v${++calls}`), 5));
    const [a, b] = await Promise.all([pending.run("t", start), pending.run("t", start)]);
    expect([a, b, calls]).toEqual(["v1", "v1", 1]);
    await expect(pending.run("t", start)).resolves.toBe("v2");
  });
});

describe("player data", () => {
  it("takes counts on success and keeps them on failure with an error", () => {
    const ok = applyPlayerDataEvent(undefined, { profile_uuid: "p", success: true, current_players: 5, max_players: 70, timestamp: 9 });
    expect(ok).toEqual({ playerCount: 5, maxPlayers: 70, lastUpdated: 9, error: undefined, isLoading: false });
    const failed = applyPlayerDataEvent(ok, { profile_uuid: "p", success: false, error_message: "" });
    expect(failed).toMatchObject({ playerCount: 5, error: "Failed to get player data", isLoading: false });
    expect(applyPlayerDataEvent(ok, { profile_uuid: "p", success: false, error_message: "RCON down" }).error).toBe("RCON down");
  });
  it("takes the cached count read at mount unless an event came first or the read failed", () => {
    const cached = { profile_uuid: "p", success: true, player_count: 2, max_players: 70, last_updated: 5 };
    expect(applyCachedPlayerCount(EMPTY_PLAYER_DATA, cached)).toMatchObject({ playerCount: 2, maxPlayers: 70, lastUpdated: 5 });
    const evented = applyPlayerDataEvent(undefined, { profile_uuid: "p", success: true, current_players: 3, timestamp: 9 });
    expect(applyCachedPlayerCount(evented, cached)).toBe(evented);
    expect(applyCachedPlayerCount(EMPTY_PLAYER_DATA, { ...cached, success: false })).toBe(EMPTY_PLAYER_DATA);
  });
});

describe("game logs", () => {
  const row = (i: number): GameLogRow => rowFromEvent({ profile_uuid: "p", profile_name: "", log_content: `l${i}`, log_type: "game", timestamp: i }, i);
  it("keeps the newest 200 of a stream of 250", () => {
    let rows: GameLogRow[] = [];
    for (let i = 0; i < 250; i++) rows = appendRow(rows, row(i));
    expect(rows).toHaveLength(MAX_GAME_LOG_ROWS);
    expect(rows[0].log_content).toBe("l50");
    expect(rows[199].log_content).toBe("l249");
    expect(rows[0].source).toBe("GetGameLog");
  });
  it("stores fetched rows oldest first and puts older pages in front", () => {
    const fetched = rowsFromFetch([row(3), row(2)]);
    expect(fetched.map((r) => r.log_content)).toEqual(["l2", "l3"]);
    expect(prependOlder(fetched, [row(1), row(0)]).map((r) => r.log_content)).toEqual(["l0", "l1", "l2", "l3"]);
  });
  // Rows numbered oldest first: l100..l299 fetched, then l0..l99 loaded by scrolling back.
  const newestFirst = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => row(to - 1 - i));
  it("trims from the oldest side only, with the cap raised by what scrolling loaded", () => {
    const live = rowsFromFetch(newestFirst(100, 300));
    const older = prependOlder(live, newestFirst(0, 100), gameLogCap(100));
    expect(older).toHaveLength(300);
    expect([older[0].log_content, older[299].log_content]).toEqual(["l0", "l299"]);
    const next = appendRow(older, row(300), gameLogCap(100));
    expect([next.length, next[0].log_content, next.at(-1)?.log_content]).toEqual([300, "l1", "l300"]);
    // Without the raised cap the older page would push out the newest rows: never.
    const capped = prependOlder(live, newestFirst(0, 100));
    expect([capped.length, capped.at(-1)?.log_content]).toEqual([200, "l299"]);
  });
  it.each([
    [0, 200],
    [100, 300],
    [1800, 2000],
    [5000, 2000],
  ])("after %i older rows the cap is %i", (loaded, cap) => expect(gameLogCap(loaded)).toBe(cap));
});
