import { describe, expect, it } from "vitest";
import { cardBadge, cardState, cardUptime, cpuReading, memoryReading, rconView, remainingClock, rowBadge, rowUptime, shortPath, type CardInputs } from "./card-state";
import { byteRate, byteSize, linkSpeed, memoryDetails } from "./resource-texts";
import { bulkCandidates, loadView, matches, parseColumns, sortCaption, sortEntries, DEFAULT_VIEW, type ListEntry } from "./view-settings";

const base: CardInputs = {
  status: "Offline",
  installing: false,
  wiping: false,
  verifying: false,
  installed: true,
  updating: false,
  shuttingDown: false,
};

describe("card state and badges", () => {
  it.each<[Partial<CardInputs> & { shutdownPercent?: number }, string, string, string]>([
    [{}, "stopped", "Stopped", "Offline"],
    [{ status: "Online" }, "running", "Running", "Online"],
    [{ status: "Starting" }, "starting", "Starting...", "Starting"],
    [{ status: "Stopping" }, "stopping", "Stopping...", "Stopping"],
    // A countdown on a server still Online shows its percentage.
    [{ status: "Online", shuttingDown: true, shutdownPercent: 41.6 }, "stopping", "Stopping (42%)", "Stopping"],
    [{ installed: false }, "not-installed", "Not Installed", "Not Installed"],
    // An installation check that failed: "Unknown" on the card, "Offline" in the row.
    [{ installed: null }, "stopped", "Unknown", "Offline"],
    [{ status: "CheckingUpdates" }, "checking-updates", "Checking Updates...", "Checking"],
    [{ status: "Verifying", installed: false }, "verifying", "Verifying...", "Verifying"],
    [{ installing: true, status: "Online" }, "installing", "Installing...", "Installing"],
    [{ status: "Updating" }, "updating", "Updating...", "Updating"],
  ])("%j is %s", (patch, state, card, row) => {
    const inputs = { ...base, ...patch };
    expect(cardState(inputs)).toBe(state);
    expect(cardBadge(inputs).caption).toBe(card);
    expect(rowBadge(cardState(inputs)).caption).toBe(row);
  });

  it("shows the verification percentage with two decimals", () => {
    expect(cardBadge({ ...base, verifying: true, verificationPercent: 12.345 }).caption).toBe("Verifying (12.35%)");
  });
});

describe("card texts", () => {
  it.each([
    [-5, "--", "--"],
    [59, "0m", "0m"],
    [3 * 3600 + 4 * 60, "3h 4m", "3h 4m"],
    [86400 + 2 * 3600 + 5 * 60, "1d 2h 5m", "1d 2h"],
  ])("uptime %d s reads %s / %s", (s, card, row) => {
    expect(cardUptime(s)).toBe(card);
    expect(rowUptime(s)).toBe(row);
  });

  it.each([
    [undefined, "N/A", "none"],
    [0, "N/A", "none"],
    [12.34, "12.3%", "green"],
    [40, "40.0%", "yellow"],
    [60, "60.0%", "orange"],
    [80, "80.0%", "red"],
  ])("CPU %s reads %s", (v, text, tone) => expect(cpuReading(v)).toEqual({ text, tone }));

  it.each([
    [0, "N/A", "none"],
    [1023, "1023 MB", "green"],
    [1024, "1.0 GB", "green"],
    [4096, "4.0 GB", "yellow"],
    [6144, "6.0 GB", "orange"],
    [8192, "8.0 GB", "red"],
  ])("memory %d MB reads %s", (v, text, tone) => expect(memoryReading(v)).toEqual({ text, tone }));

  it("RCON texts follow enabled, live and connected; the marker wants a password", () => {
    expect(rconView(false, 27020, true, true, true)).toMatchObject({ text: "Disabled", warn: true });
    expect(rconView(true, 27020, false, undefined, true)).toMatchObject({ text: "Offline", tooltip: "RCON is enabled on port 27020 but server is offline", warn: false });
    expect(rconView(true, 27020, true, undefined, true).tooltip).toBe("RCON is enabled on port 27020 - Status unknown");
    expect(rconView(true, 27020, true, true, false)).toMatchObject({ text: "Connected", warn: true });
    expect(rconView(true, 0, true, false, true).tooltip).toBe("RCON is disconnected");
  });

  it("shortens long paths and formats the countdown clock", () => {
    expect(shortPath("C:\\short")).toBe("C:\\short");
    const long = "C:\\" + "x".repeat(50);
    expect(shortPath(long)).toBe("..." + long.slice(-37));
    expect(remainingClock(125)).toBe("2:05");
  });
});

describe("resource panel texts", () => {
  it("sizes, rates, link speeds and memory details", () => {
    expect(byteSize(0)).toBe("0 B");
    expect(byteSize(1536)).toBe("1.5 KB");
    expect(byteSize(1048576)).toBe("1 MB");
    expect(byteRate(0)).toBe("0 B/s");
    expect(byteRate(2048)).toBe("2 KB/s");
    expect(linkSpeed(2_500_000_000)).toBe("2.5 Gbps");
    expect(linkSpeed(1_000_000_000)).toBe("1 Gbps");
    expect(linkSpeed(100_000_000)).toBe("100 Mbps");
    expect(linkSpeed(0)).toBe("Unknown link speed");
    expect(memoryDetails({ memoryType: "Unknown", speedMHz: 0 })).toBe("RAM details unavailable");
    expect(memoryDetails({ memoryType: "DDR4", speedMHz: 3200 })).toBe("DDR4 | 3200 MHz (3.20 GHz)");
    expect(memoryDetails({ memoryType: "DDR5", speedMHz: 4000, speedIsMixed: true })).toBe("DDR5 | Up to 4000 MHz (4 GHz)");
  });
});

function entry(name: string, patch: Partial<ListEntry> = {}, port?: number): ListEntry {
  return {
    profile: { uuid: name, name, install_path: `/srv/${name}`, installPath: `/srv/${name}`, tracking_id: name, trackingId: name },
    status: "Offline",
    installed: true,
    metadata: port === undefined ? undefined : { uuid: name, mapName: "TheIsland_WP", serverPort: port, rconEnabled: true, rconPort: 27020, hasAdminPassword: true },
    ...patch,
  };
}

function storage(values: Record<string, string>): Storage {
  return { getItem: (k: string) => values[k] ?? null } as Storage;
}

describe("view settings and the list", () => {
  it("reads stored settings, falling back on bad values", () => {
    expect(loadView(storage({ viewMode: "cards" })).viewMode).toBe("grid");
    expect(loadView(storage({ viewMode: "table", sortBy: "port-desc" }))).toMatchObject({ viewMode: "table", sortBy: "port-desc" });
    const cols = parseColumns(JSON.stringify({ map: false, name: false }));
    expect(cols.map).toBe(false);
    expect(cols.name).toBe(true);
    expect(cols.cpu).toBe(true);
    expect(parseColumns("{not json").map).toBe(true);
    expect(sortCaption("players-desc")).toBe("Players (High)");
    expect(sortCaption("bogus")).toBe("Sort");
  });

  it("sorts a profile without a port as 7777, ties by name; unknown keys by name", () => {
    const list = [entry("c", {}, 7780), entry("b"), entry("a", {}, 7777), entry("d", {}, 7700)];
    expect(sortEntries(list, "port-asc").map((e) => e.profile.name)).toEqual(["d", "a", "b", "c"]);
    expect(sortEntries(list, "port-desc").map((e) => e.profile.name)).toEqual(["c", "a", "b", "d"]);
    expect(sortEntries(list, "bogus").map((e) => e.profile.name)).toEqual(["a", "b", "c", "d"]);
    expect(sortEntries([entry("b"), entry("A")], "name-asc").map((e) => e.profile.name)).toEqual(["A", "b"]);
  });

  it("filters by search, status, players, RCON and installation", () => {
    const view = { ...DEFAULT_VIEW };
    const e = entry("Alpha", { status: "CheckingUpdates", installed: false }, 7777);
    expect(matches(e, view, " island ")).toBe(true);
    expect(matches(e, view, "beta")).toBe(false);
    expect(matches(e, view, "/srv/al")).toBe(true);
    expect(matches(e, { ...view, statusFilter: "Offline" }, "")).toBe(false);
    expect(matches(e, { ...view, playerFilter: "empty" }, "")).toBe(true);
    expect(matches(e, { ...view, rconFilter: "disabled" }, "")).toBe(false);
    expect(matches(e, { ...view, installedFilter: "not-installed" }, "")).toBe(true);
    expect(matches(entry("x"), { ...view, mapFilter: "Unknown" }, "")).toBe(true);
  });

  it("offers bulk candidates only among installed profiles with a path", () => {
    const noPath = entry("p");
    noPath.profile = { ...noPath.profile, installPath: "" };
    const c = bulkCandidates([
      entry("on", { status: "Online" }),
      entry("chk", { status: "CheckingUpdates" }),
      entry("off"),
      entry("missing", { installed: false }),
      noPath,
    ]);
    expect(c.start.map((p) => p.name)).toEqual(["off"]);
    expect(c.stop.map((p) => p.name)).toEqual(["on"]);
    expect(c.verify.map((p) => p.name)).toEqual(["off"]);
  });
});
