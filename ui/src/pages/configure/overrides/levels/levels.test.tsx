// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import playerDefaults from "./default-player-levels.json";
import { CELL_WRITE_MS, LevelCell } from "./LevelCell";
import { DEFAULT_DINO_LEVELS, DEFAULT_PLAYER_LEVELS, engramTotals, formatRamp, nextDinoLevel, nextPlayerLevel, parsePlayerPaste, parseDinoPaste, readLevels, withoutRow, writeLevels } from "./level-model";

const ramp = (xps: number[]) => formatRamp(xps.map((xpRequired, i) => ({ level: i + 1, xpRequired })));

describe("default tables", () => {
  it("hold the given player rows and every engram point, rising throughout", () => {
    const given: [number, number][] = [
      [1, 0], [2, 5], [3, 20], [10, 450], [60, 17700], [61, 18850], [100, 1798538], [133, 33373538],
      [134, 43373536], [151, 282747072], [152, 282747104], [187, 2124368000], [249, 8605983744], [250, 8771289089],
    ];
    expect(DEFAULT_PLAYER_LEVELS).toHaveLength(250);
    for (const [level, xp] of given) expect(DEFAULT_PLAYER_LEVELS[level - 1].xpRequired, `level ${level}`).toBe(xp);
    for (let i = 1; i < 250; i++) expect(DEFAULT_PLAYER_LEVELS[i].xpRequired, `level ${i + 1}`).toBeGreaterThan(DEFAULT_PLAYER_LEVELS[i - 1].xpRequired);
    // Only the rows not given are marked as filled in.
    const marked = playerDefaults.rows.filter((r) => "interpolated" in r).map((r) => r.level);
    expect(marked).toHaveLength(250 - given.length);
    expect(marked.some((l) => given.some(([g]) => g === l))).toBe(false);
    const points = (l: number) => DEFAULT_PLAYER_LEVELS[l - 1].engramPoints;
    expect([1, 2, 9, 10, 59, 60, 72, 73, 98, 99, 116, 117, 133, 134, 249, 250].map(points)).toEqual([0, 8, 8, 12, 28, 40, 40, 50, 60, 70, 70, 80, 80, 0, 0, 1]);
    expect(DEFAULT_DINO_LEVELS).toHaveLength(88);
    expect([DEFAULT_DINO_LEVELS[72].xpRequired, DEFAULT_DINO_LEVELS[73].xpRequired, DEFAULT_DINO_LEVELS[87].xpRequired]).toEqual([550000, 550000, 2468220]);
  });
});

describe("reading and writing the level lines", () => {
  it("gives engram points to the first rows only and keeps level numbers across index gaps", () => {
    const { players, dinos } = readLevels([ramp([5, 20, 40, 80, 160])], ["8", "9", "10"]);
    expect(players.map((r) => [r.level, r.engramPoints])).toEqual([[1, 8], [2, 9], [3, 10], [4, 0], [5, 0]]);
    expect(dinos).toEqual([]);
    const gaps = readLevels(["(ExperiencePointsForLevel[0]=5,ExperiencePointsForLevel[1]=20,ExperiencePointsForLevel[3]=90)", ramp([10])], []);
    expect(gaps.players.map((r) => r.level)).toEqual([1, 2, 4]);
    expect(gaps.dinos).toEqual([{ level: 1, xpRequired: 10 }]);
    expect(writeLevels({ players: gaps.players, dinos: [] }, { enablePlayers: true, enableDinos: false }).ramps).toEqual([
      "(ExperiencePointsForLevel[0]=5,ExperiencePointsForLevel[1]=20,ExperiencePointsForLevel[2]=90)",
    ]);
  });

  it.each([
    ["both on", true, true, 2, 2],
    ["dinos without players", false, true, 0, 0],
    ["players only", true, false, 1, 2],
  ])("writes %s", (_, enablePlayers, enableDinos, rampCount, pointCount) => {
    const tables = { players: [{ level: 1, xpRequired: 5, engramPoints: 1 }, { level: 2, xpRequired: 9, engramPoints: 2 }], dinos: [{ level: 1, xpRequired: 10 }] };
    const out = writeLevels(tables, { enablePlayers, enableDinos });
    expect([out.ramps.length, out.engramPoints.length]).toEqual([rampCount, pointCount]);
  });

  it("adds after the last row, removes with renumbering and refuses the only row", () => {
    expect(nextPlayerLevel([])).toEqual({ level: 1, xpRequired: 5, engramPoints: 0 });
    expect(nextDinoLevel([])).toEqual({ level: 1, xpRequired: 10 });
    expect(nextPlayerLevel([{ level: 7, xpRequired: 101, engramPoints: 4 }])).toEqual({ level: 8, xpRequired: 121, engramPoints: 4 });
    const rows = [1, 2, 3].map((level) => ({ level, xpRequired: level * 10 }));
    expect(withoutRow(rows, 0)).toEqual([{ level: 1, xpRequired: 20 }, { level: 2, xpRequired: 30 }]);
    expect(withoutRow([rows[0]], 0)).toEqual([rows[0]]);
    expect(engramTotals([{ level: 1, xpRequired: 0, engramPoints: 3 }, { level: 2, xpRequired: 1, engramPoints: 4 }])).toEqual([3, 7]);
  });

  it("pastes player levels, filling engram points from the defaults and 0 beyond them", () => {
    const long = parsePlayerPaste(`LevelExperienceRampOverrides=${ramp(Array.from({ length: 260 }, (_, i) => i * 10))}`);
    expect(long.message).toBe("Player levels imported successfully (missing engram points filled from defaults and 0 for high levels)");
    expect(long.rows!.slice(0, 250).map((r) => r.engramPoints)).toEqual(DEFAULT_PLAYER_LEVELS.map((r) => r.engramPoints));
    expect(long.rows!.slice(250).every((r) => r.engramPoints === 0)).toBe(true);
    const exact = parsePlayerPaste(`LevelExperienceRampOverrides=${ramp([1])}\nLevelExperienceRampOverrides=${ramp([5, 7])}\nOverridePlayerLevelEngramPoints=3\nOverridePlayerLevelEngramPoints=4`);
    expect(exact).toEqual({ rows: [{ level: 1, xpRequired: 5, engramPoints: 3 }, { level: 2, xpRequired: 7, engramPoints: 4 }], message: "Player levels imported successfully" });
    expect(parsePlayerPaste(`LevelExperienceRampOverrides=${ramp([1, 2])}\nOverridePlayerLevelEngramPoints=3`).message).toBe("Player levels imported successfully (missing engram points filled from defaults)");
    expect(parsePlayerPaste("nothing here").rows).toBeNull();
    expect(parseDinoPaste(`x\nLevelExperienceRampOverrides=${ramp([10, 20])}\nLevelExperienceRampOverrides=${ramp([1])}`).rows).toHaveLength(2);
  });
});

describe("level cell", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("writes 200 ms after the last keystroke, and restores a bad text on leaving", () => {
    vi.useFakeTimers();
    const writes: number[] = [];
    render(<LevelCell label="XP" value={5} onWrite={(n) => writes.push(n)} />);
    const box = screen.getByLabelText("XP") as HTMLInputElement;
    fireEvent.change(box, { target: { value: "1" } });
    act(() => vi.advanceTimersByTime(CELL_WRITE_MS - 1));
    fireEvent.change(box, { target: { value: "12" } });
    act(() => vi.advanceTimersByTime(CELL_WRITE_MS - 1));
    expect(writes).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(writes).toEqual([12]);
    fireEvent.change(box, { target: { value: "-3" } });
    act(() => vi.advanceTimersByTime(CELL_WRITE_MS));
    fireEvent.blur(box);
    expect(writes).toEqual([12]);
    expect(box.value).toBe("5");
    fireEvent.change(box, { target: { value: "" } });
    fireEvent.blur(box);
    expect(writes).toEqual([12, 0]);
  });
});
