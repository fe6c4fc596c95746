// @vitest-environment jsdom
import { act, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { addAuditNote, onlineChanged, onlineFromCache, parseAuditNotes, parseTribeMembers, stringifyAuditNotes, type PlayerOnServer } from "./players";
import { PlayerProvider, usePlayer, type PlayerValue } from "./PlayerProvider";

const WAIT = { timeout: 10_000 };

describe("player helpers", () => {
  it("lists one player per server online, from the servers read successfully", () => {
    const player = (name: string, eosid: string, account_name: string | null = null) => ({ name, eosid, account_name, index: 0 });
    const server = (profile_uuid: string, profile_name: string, success: boolean, players: ReturnType<typeof player>[]) => ({
      profile_uuid,
      profile_name,
      success,
      players,
      player_count: players.length,
      max_players: 70,
      last_updated: 0,
      error_message: null,
    });
    const online = onlineFromCache([
      server("s1", "One", true, [player("Ann", "e1", "ann"), player("Bob", "e2")]),
      server("s2", "Two", false, [player("Old", "e9")]),
      server("s3", "Three", true, []),
      server("s4", "Four", true, [player("Ann", "e1")]),
    ]);
    expect(online).toEqual([
      { name: "Ann", account_name: "ann", eosid: "e1", server_uuid: "s1", server_name: "One" },
      { name: "Bob", account_name: null, eosid: "e2", server_uuid: "s1", server_name: "One" },
      { name: "Ann", account_name: null, eosid: "e1", server_uuid: "s4", server_name: "Four" },
    ]);
  });

  const p = (eosid: string, server_uuid = "s", name = eosid): PlayerOnServer => ({ name, eosid, server_uuid, server_name: "S", account_name: null });
  it.each([
    ["the same players", false, [p("a"), p("b")]],
    ["one more player", true, [p("a"), p("b"), p("c")]],
    ["another server", true, [p("a"), p("b", "t")]],
    ["a new name", true, [p("a"), p("b", "s", "Bobby")]],
  ])("a fresh list with %s counts as changed: %s", (_n, changed, fresh) => {
    expect(onlineChanged([p("a"), p("b")], fresh)).toBe(changed);
  });

  it.each([
    ["", []],
    ["not json", []],
    ['{"note":"x"}', []],
    ['[{"timestamp":5,"note":"kept"},{"note":"no time"}]', [{ timestamp: 5, note: "kept" }]],
  ])("reads audit notes %j", (text, notes) => expect(parseAuditNotes(text)).toEqual(notes));

  it("appends a trimmed note with the time in seconds and writes none for an empty list", () => {
    const notes = addAuditNote([{ timestamp: 1, note: "a" }], "  banned for griefing ", 1_700_000_123_456);
    expect(notes).toEqual([{ timestamp: 1, note: "a" }, { timestamp: 1_700_000_123, note: "banned for griefing" }]);
    expect(addAuditNote(notes, "   ")).toEqual(notes);
    expect(stringifyAuditNotes([])).toBeNull();
    expect(parseAuditNotes(stringifyAuditNotes(notes))).toEqual(notes);
    expect(parseTribeMembers('["x","y"]')).toEqual(["x", "y"]);
    expect(parseTribeMembers("{}")).toEqual([]);
  });
});

describe("player service", () => {
  let api: PlayerValue | undefined;
  let renders = 0;
  function Probe() {
    api = usePlayer();
    renders += 1;
    return (
      <>
        <span data-testid="stored">{api.storedPlayers.map((s) => s.name).join(",")}</span>
        <span data-testid="online">{api.onlinePlayers.map((o) => `${o.name}@${o.server_uuid}`).join(",")}</span>
      </>
    );
  }
  const stored = () => screen.getByTestId("stored").textContent;

  beforeEach(() => {
    api = undefined;
    renders = 0;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("loads stored players only while a view holds them, one load at a time, and empties the list on the last release", async () => {
    let gate = Promise.resolve();
    const be = new FakeBackend()
      .on("get_cached_online_players_command", () => [])
      .on("get_all_stored_players_command", async () => {
        await gate;
        return [{ id: 1, name: "Ann", eosid: "e1", first_seen: 1, last_seen: 2, account_name: null, server_uuid: null, server_name: null, audit_notes: null }];
      })
      .install();
    render(
      <PlayerProvider>
        <Probe />
      </PlayerProvider>,
    );
    await waitFor(() => expect(be.callsOf("get_cached_online_players_command")).toHaveLength(1), WAIT);
    expect(be.callsOf("get_all_stored_players_command")).toHaveLength(0);

    let open = () => {};
    gate = new Promise<void>((r) => (open = r));
    let releaseA = () => {};
    let releaseB = () => {};
    act(() => {
      releaseA = api!.activateStoredPlayers();
      releaseB = api!.activateStoredPlayers();
    });
    // A reload asked for while the first load is out shares it.
    const shared = api!.loadStoredPlayers();
    open();
    await act(() => shared);
    await waitFor(() => expect(stored()).toBe("Ann"), WAIT);
    expect(be.callsOf("get_all_stored_players_command")).toHaveLength(1);

    act(() => releaseA());
    act(() => releaseA());
    expect(stored()).toBe("Ann");
    act(() => releaseB());
    expect(stored()).toBe("");
    // Nobody holds them now: a reload reads nothing.
    await act(() => api!.loadStoredPlayers());
    expect(be.callsOf("get_all_stored_players_command")).toHaveLength(1);
  });

  it("keeps an unchanged online list, so its views do not redraw, and answers who is online where", async () => {
    let players = [build.onlinePlayer({ name: "Ann", eosid: "e1" })];
    const be = new FakeBackend()
      .on("get_cached_online_players_command", () => [build.cachedPlayers({ profile_uuid: "s1", profile_name: "One", players })])
      .install();
    render(
      <PlayerProvider>
        <Probe />
      </PlayerProvider>,
    );
    await waitFor(() => expect(screen.getByTestId("online").textContent).toBe("Ann@s1"), WAIT);
    await waitFor(() => expect(api!.loading).toBe(false), WAIT);
    const first = api!.onlinePlayers;
    await act(() => api!.loadOnlinePlayers());
    expect(api!.onlinePlayers).toBe(first);
    const before = renders;
    await act(() => api!.loadOnlinePlayers());
    // Only the time of the read moved, not the list.
    expect(renders - before).toBeLessThanOrEqual(3);
    expect(api!.onlinePlayers).toBe(first);

    players = [build.onlinePlayer({ name: "Ann", eosid: "e1" }), build.onlinePlayer({ name: "Bob", eosid: "e2" })];
    await act(() => api!.refreshAll());
    expect(screen.getByTestId("online").textContent).toBe("Ann@s1,Bob@s1");
    expect(api!.isPlayerOnline("e2", "s1")).toBe(true);
    expect(api!.isPlayerOnline("e2", "s2")).toBe(false);
    expect(api!.isPlayerOnlineAnywhere("e9")).toBe(false);
    expect(api!.getOnlinePlayerCount("s1")).toBe(2);
    expect(be.callsOf("get_all_stored_players_command")).toHaveLength(0);
  });

  it("answers an empty list and false when the player data calls fail, and rethrows a failed note", async () => {
    new FakeBackend()
      .on("get_cached_online_players_command", () => [])
      .on("update_player_audit_notes_command", () => {
        throw new Error("Database error: locked");
      })
      .install();
    render(
      <PlayerProvider>
        <Probe />
      </PlayerProvider>,
    );
    await waitFor(() => expect(api).toBeDefined(), WAIT);
    await expect(api!.getPlayerServerData("e1")).resolves.toEqual([]);
    await expect(api!.deletePlayerServerData(4)).resolves.toBe(false);
    await expect(api!.updatePlayerAuditNotes(1, "[]")).rejects.toBe("Database error: locked");
  });
});
