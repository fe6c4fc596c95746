// Level progressions as Game.ini holds them: the first LevelExperienceRampOverrides line is the
// players' ramp, a second one the dinos'; OverridePlayerLevelEngramPoints is written once per
// player level, in level order.
import dinoDefaults from "./default-dino-levels.json";
import playerDefaults from "./default-player-levels.json";

export const RAMP_KEY = "LevelExperienceRampOverrides";
export const ENGRAM_POINTS_KEY = "OverridePlayerLevelEngramPoints";

export interface DinoLevel {
  level: number;
  xpRequired: number;
}
export interface PlayerLevel extends DinoLevel {
  engramPoints: number;
}

export const DEFAULT_PLAYER_LEVELS: readonly PlayerLevel[] = playerDefaults.rows.map(({ level, xpRequired, engramPoints }) => ({ level, xpRequired, engramPoints }));
export const DEFAULT_DINO_LEVELS: readonly DinoLevel[] = dinoDefaults.rows;

// One ramp value read into rows: each "ExperiencePointsForLevel[i]=xp" entry becomes level i + 1;
// indexes that do not occur are left out, the others keep their level numbers.
export function parseRamp(value: string): DinoLevel[] {
  let body = value.trim();
  if (body.startsWith("(")) body = body.slice(1);
  if (body.endsWith(")")) body = body.slice(0, -1);
  const byIndex = new Map<number, number>();
  for (const part of body.split(",")) {
    const m = /^\s*ExperiencePointsForLevel\[(\d+)\]=(\d+)\s*$/.exec(part);
    if (m) byIndex.set(Number(m[1]), Number(m[2]));
  }
  return [...byIndex.entries()].sort((a, b) => a[0] - b[0]).map(([i, xp]) => ({ level: i + 1, xpRequired: xp }));
}

// The ramp value of a table: indexes are the rows' positions from 0.
export function formatRamp(rows: readonly DinoLevel[]): string {
  return `(${rows.map((r, i) => `ExperiencePointsForLevel[${i}]=${r.xpRequired}`).join(",")})`;
}

const wholeOrZero = (t: string | undefined) => {
  const n = Number.parseInt(t ?? "", 10);
  return Number.isFinite(n) ? n : 0;
};

export interface LevelTables {
  players: PlayerLevel[];
  dinos: DinoLevel[];
}

export function readLevels(ramps: readonly string[], engramPoints: readonly string[]): LevelTables {
  const players = ramps.length > 0 ? parseRamp(ramps[0]).map((r, i) => ({ ...r, engramPoints: wholeOrZero(engramPoints[i]) })) : [];
  const dinos = ramps.length > 1 ? parseRamp(ramps[1]) : [];
  return { players, dinos };
}

export interface LevelSwitches {
  enablePlayers: boolean;
  enableDinos: boolean;
}

// The lists to record: dino levels are written only behind player levels, since the game takes
// the first ramp line as the players'.
export function writeLevels(tables: LevelTables, on: LevelSwitches): { ramps: string[]; engramPoints: string[] } {
  const players = on.enablePlayers && tables.players.length > 0;
  const dinos = players && on.enableDinos && tables.dinos.length > 0;
  return {
    ramps: [...(players ? [formatRamp(tables.players)] : []), ...(dinos ? [formatRamp(tables.dinos)] : [])],
    engramPoints: players ? tables.players.map((r) => String(r.engramPoints)) : [],
  };
}

export function nextPlayerLevel(rows: readonly PlayerLevel[]): PlayerLevel {
  const last = rows[rows.length - 1];
  return last ? { level: last.level + 1, xpRequired: Math.floor(last.xpRequired * 1.2), engramPoints: last.engramPoints } : { level: 1, xpRequired: 5, engramPoints: 0 };
}

export function nextDinoLevel(rows: readonly DinoLevel[]): DinoLevel {
  const last = rows[rows.length - 1];
  return last ? { level: last.level + 1, xpRequired: Math.floor(last.xpRequired * 1.2) } : { level: 1, xpRequired: 10 };
}

// A row removed and the rest numbered 1, 2, 3, …; the only row stays.
export function withoutRow<T extends DinoLevel>(rows: readonly T[], index: number): T[] {
  if (rows.length <= 1) return [...rows];
  return rows.filter((_, i) => i !== index).map((r, i) => ({ ...r, level: i + 1 }));
}

// The running sum of engram points up to each row.
export function engramTotals(rows: readonly PlayerLevel[]): number[] {
  let sum = 0;
  return rows.map((r) => (sum += r.engramPoints));
}

export function copyPlayerText(rows: readonly PlayerLevel[]): string {
  return [`${RAMP_KEY}=${formatRamp(rows)}`, ...rows.map((r) => `${ENGRAM_POINTS_KEY}=${r.engramPoints}`)].join("\n");
}

export const copyDinoText = (rows: readonly DinoLevel[]) => `${RAMP_KEY}=${formatRamp(rows)}`;

const rampListOf = (line: string) => {
  const m = /LevelExperienceRampOverrides=\s*(\(.*\))/.exec(line);
  return m ? m[1] : null;
};

export type PasteResult<T> = { rows: T[]; message: string } | { rows: null; message: string };

// A pasted player progression: the last ramp line counts; engram lines give the points in order,
// missing ones come from the default table below its end and 0 beyond it.
export function parsePlayerPaste(text: string): PasteResult<PlayerLevel> {
  const lines = text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== "");
  let ramp: string | null = null;
  const points: number[] = [];
  for (const l of lines) {
    const r = rampListOf(l);
    if (r !== null) ramp = r;
    const p = /OverridePlayerLevelEngramPoints=(\d+)/.exec(l);
    if (p) points.push(Number(p[1]));
  }
  const entries = ramp === null ? [] : parseRamp(ramp);
  if (entries.length === 0) return { rows: null, message: "No valid player level data found in the pasted content" };
  let filled = false;
  let zeroed = false;
  const rows = entries.map((e, i) => {
    if (i < points.length) return { ...e, level: i + 1, engramPoints: points[i] };
    filled = true;
    if (i < DEFAULT_PLAYER_LEVELS.length) return { ...e, level: i + 1, engramPoints: DEFAULT_PLAYER_LEVELS[i].engramPoints };
    zeroed = true;
    return { ...e, level: i + 1, engramPoints: 0 };
  });
  const note = filled ? ` (missing engram points filled from defaults${zeroed ? " and 0 for high levels" : ""})` : "";
  return { rows, message: `Player levels imported successfully${note}` };
}

export function parseDinoPaste(text: string): PasteResult<DinoLevel> {
  const line = text.split(/\r?\n/).find((l) => rampListOf(l) !== null);
  const rows = line ? parseRamp(rampListOf(line)!).map((e, i) => ({ ...e, level: i + 1 })) : [];
  if (rows.length === 0) return { rows: null, message: "No valid dino level data found in the pasted content" };
  return { rows, message: "Dino levels imported successfully" };
}
