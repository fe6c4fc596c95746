import { describe, expect, it } from "vitest";
import { cpuText, memoryText, playersText, rconText, statusDotColour, versionText } from "./status-line";

const usage = (cpuUsage: number, memoryUsageMb: number) => ({ trackingId: "t", cpuUsage, memoryUsage: 0, memoryUsageMb, isRunning: true, timestamp: 1 });

describe("configuration status line", () => {
  it.each([
    ["Online", undefined, "CPU: ...", "Mem: ..."],
    ["Offline", undefined, "CPU: N/A", "Mem: N/A"],
    ["Online", usage(12.345, 512.4), "CPU: 12.3%", "Mem: 512 MB"],
    ["Online", usage(0, 1024), "CPU: N/A", "Mem: 1.0 GB"],
    ["Stopping", usage(3, 3584), "CPU: 3.0%", "Mem: 3.5 GB"],
  ] as const)("%s with %j reads %j and %j", (status, sample, cpu, mem) => {
    expect(cpuText(status, sample)).toBe(cpu);
    expect(memoryText(status, sample)).toBe(mem);
  });

  it.each([
    ["Offline", true, { isLoading: false, playerCount: 3, maxPlayers: 70 }, "RCON: Offline", "Players: Offline"],
    ["Starting", undefined, { isLoading: true }, "RCON: Unknown", "Players: ..."],
    ["Online", true, { isLoading: false, playerCount: 3, maxPlayers: 70 }, "RCON: Connected", "Players: 3/70"],
    ["Updating", false, { isLoading: false }, "RCON: Disconnected", "Players: 0/120"],
  ] as const)("%s, RCON %s, players %j read %j and %j", (status, connected, data, rcon, players) => {
    expect(rconText(status, connected)).toBe(rcon);
    expect(playersText(status, data)).toBe(players);
  });

  it("names the version and colours the dot by status", () => {
    expect([versionText("1.2.3"), versionText(null)]).toEqual(["v1.2.3", "Version: Unknown"]);
    expect(["Online", "Starting", "Updating", "Stopping", "Verifying"].map(statusDotColour)).toEqual(["green", "yellow", "purple", "red", "grey"]);
  });
});
