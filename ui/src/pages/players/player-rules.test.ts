import { describe, expect, it } from "vitest";
import type { StoredPlayer } from "../../services/players";
import {
  backupTypeLabel,
  banRequest,
  banServersText,
  banEndText,
  banStatus,
  durationField,
  filterNotes,
  filterPlayers,
  formatBackupSize,
  initialBanForm,
  pickerPlayers,
  serverOptions,
  storageTotals,
  visibleNoteCounts,
  visibleNotes,
  type StoredNote,
} from "./player-rules";

const NOW = 1_700_000_000_000;
const nowS = NOW / 1000;

const player = (id: number, name: string, over: Partial<StoredPlayer> = {}): StoredPlayer => ({
  id,
  name,
  account_name: null,
  eosid: `eos-${name.toLowerCase()}`,
  server_uuid: "a",
  server_name: "Alpha",
  first_seen: 1,
  last_seen: 10,
  audit_notes: null,
  ...over,
});

describe("ban status", () => {
  it.each([
    [{ is_active: false, is_permanent: true, banned_until: null }, "Inactive"],
    [{ is_active: true, is_permanent: true, banned_until: nowS - 5 }, "Permanent"],
    [{ is_active: true, is_permanent: false, banned_until: nowS + 60 }, "Timed"],
    [{ is_active: true, is_permanent: false, banned_until: nowS }, "Expired"],
    [{ is_active: true, is_permanent: false, banned_until: null }, "Active"],
  ])("%j shows %s", (ban, status) => expect(banStatus(ban, NOW)).toBe(status));

  it.each([
    [{ is_active: true, is_permanent: false, banned_until: nowS + 60 }, `Until ${nowS + 60}`],
    [{ is_active: true, is_permanent: false, banned_until: nowS - 60 }, `Ended ${nowS - 60}`],
    [{ is_active: true, is_permanent: true, banned_until: nowS + 60 }, null],
    [{ is_active: false, is_permanent: false, banned_until: nowS + 60 }, null],
    [{ is_active: true, is_permanent: false, banned_until: null }, null],
  ])("%j says when it ends: %s", (ban, text) => expect(banEndText(ban, (d) => String(d.getTime() / 1000), NOW)).toBe(text));
});

describe("servers of a ban", () => {
  const profiles = [
    { uuid: "a", name: "Alpha" },
    { uuid: "b", name: "Beta" },
  ];
  it.each([
    ["all", "All Servers"],
    ['["a","b"]', "Alpha, Beta"],
    ['["a","gone"]', "Alpha, Unknown"],
    ["[]", "Unknown"],
    ["not json", "Unknown"],
    ['{"a":1}', "Unknown"],
  ])("%s reads %s", (text, shown) => expect(banServersText(text, profiles)).toBe(shown));
});

describe("ban requests", () => {
  const bo = { name: "Bo", account_name: null, eosid: "eos-bo" };
  it("refuses a timed ban without duration and a specific ban without servers, in that order", () => {
    expect(banRequest(bo, { ...initialBanForm("a"), target: "specific", servers: [], type: "timed", days: 0 })).toEqual({
      refusal: "Please select at least one server",
    });
    expect(banRequest(bo, { ...initialBanForm("a"), type: "timed", days: 0, hours: 0, minutes: 0 })).toEqual({
      refusal: "Please specify a ban duration",
    });
  });

  it("sends the duration in seconds, the chosen servers and a trimmed reason", () => {
    expect(banRequest(bo, { ...initialBanForm("a"), type: "timed", days: 0, minutes: 1, target: "specific", reason: "  grief " })).toEqual({
      player_name: "Bo",
      eosid: "eos-bo",
      ban_reason: "grief",
      ban_duration: 60,
      is_permanent: false,
      server_uuids: ["a"],
    });
    expect(banRequest(bo, { ...initialBanForm("a"), type: "timed", days: 2, hours: 3, minutes: 4 })).toMatchObject({ ban_duration: 2 * 86400 + 3 * 3600 + 240 });
  });

  it("sends a permanent ban for all servers as an empty list without duration or reason", () => {
    expect(banRequest(bo, initialBanForm("a"))).toEqual({
      player_name: "Bo",
      eosid: "eos-bo",
      ban_reason: null,
      ban_duration: null,
      is_permanent: true,
      server_uuids: [],
    });
  });

  it("names a player read over RCON alone by the account", () => {
    expect(banRequest({ name: "", account_name: "bo_acc", eosid: "eos-bo" }, initialBanForm(null))).toMatchObject({ player_name: "bo_acc" });
  });

  it.each([
    ["5", 5],
    ["", 0],
    ["x", 0],
    ["3.7", 3],
  ])("duration field %j reads %d", (text, n) => expect(durationField(text)).toBe(n));
});

describe("player list", () => {
  const players = [
    player(1, "Ava", { account_name: "ava_acc", server_uuid: "a", server_name: "Alpha" }),
    player(2, "Bo", { server_uuid: "b", server_name: "Beta" }),
    player(3, "Cy", { server_uuid: "c", server_name: null }),
  ];
  const online = (eosid: string) => eosid === "eos-ava";

  it.each([
    ["", "all", "all", [1, 2, 3]],
    ["AVA_A", "all", "all", [1]],
    ["eos-b", "all", "all", [2]],
    ["beta", "all", "all", [2]],
    ["", "b", "all", [2]],
    ["", "all", "online", [1]],
    ["", "all", "offline", [2, 3]],
    ["zz", "all", "all", []],
  ] as const)("search %j, server %s, status %s keeps %j", (q, server, status, ids) =>
    expect(filterPlayers(players, q, server, status, online).map((p) => p.id)).toEqual(ids),
  );

  it("offers each server once, by name, sorted, an unnamed one as Unknown Server", () => {
    expect(serverOptions([...players, player(4, "Di", { server_uuid: "a", server_name: "Alpha" })])).toEqual([
      { uuid: "a", label: "Alpha" },
      { uuid: "b", label: "Beta" },
      { uuid: "c", label: "Unknown Server" },
    ]);
  });

  it("picks each player once, from the newest sighting, sorted by name", () => {
    const list = [player(5, "Bo", { server_uuid: "a", last_seen: 5 }), player(6, "Bo", { server_uuid: "b", last_seen: 9 }), player(7, "Ava")];
    expect(pickerPlayers(list).map((p) => [p.name, p.server_uuid])).toEqual([
      ["Ava", "a"],
      ["Bo", "b"],
    ]);
  });
});

describe("audit notes", () => {
  const notes: StoredNote[] = [
    { timestamp: 1, note: "first visit", category: "snapshot" },
    { timestamp: 2, note: "changed", category: "change" },
    { timestamp: 3, note: "Banned for griefing", category: "ban", server_name: "Alpha" },
    { timestamp: 4, note: "Unbanned", category: "unban", server_name: "Beta" },
    { timestamp: 5, note: "Friendly player" },
  ];
  const text = JSON.stringify(notes);

  it("hides snapshot and change notes, also from the count", () => {
    expect(visibleNotes(text).map((n) => n.timestamp)).toEqual([3, 4, 5]);
    const hiddenOnly = JSON.stringify(notes.slice(0, 2));
    expect(visibleNoteCounts([player(1, "A", { audit_notes: hiddenOnly }), player(2, "B", { audit_notes: text })])).toEqual(
      new Map([
        [1, 0],
        [2, 3],
      ]),
    );
  });

  it.each([
    ["", "all", "all", [3, 4, 5]],
    ["BAN", "all", "all", [3, 4]],
    ["", "Alpha", "all", [3]],
    ["", "all", "ban", [3]],
    ["", "all", "unban", [4]],
    ["", "all", "user", [5]],
  ] as const)("search %j, server %s, type %s keeps %j", (q, server, type, ids) =>
    expect(filterNotes(visibleNotes(text), q, server, type).map((n) => n.timestamp)).toEqual(ids),
  );
});

describe("profile backups", () => {
  it.each([
    [0, "0.0 B"],
    [1023, "1023.0 B"],
    [1536, "1.5 KB"],
    [5 * 1024 ** 3, "5.0 GB"],
    [3 * 1024 ** 4, "3072.0 GB"],
  ])("%d bytes are %s", (n, text) => expect(formatBackupSize(n)).toBe(text));

  it.each([
    ["manual", "Manual"],
    ["connect", "Player Joined"],
    ["disconnect", "Player Left"],
    ["periodic", "Periodic"],
    ["other", "Manual"],
  ])("type %s is %s", (t, label) => expect(backupTypeLabel(t)).toBe(label));

  it("sums the storage rows and has no figures without rows", () => {
    expect(
      storageTotals([
        ["eos-a", "Ava", 1024, 2],
        ["eos-b", "Bo", 512, 1],
      ]),
    ).toEqual({ players: 2, backups: 3, bytes: 1536 });
    expect(storageTotals([])).toBeNull();
    expect(storageTotals(null)).toBeNull();
  });
});
