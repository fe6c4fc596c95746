// The plain-text lists a server reads from its Saved folder or from an address: where each list is
// fetched from, the cosmetic and dynamic-config texts, and the pending edits of them all.
import type { PendingChange } from "../pending-changes";
import type { IniLine } from "../ini-model";

// The host written into the file server's addresses; the file server listens on the loopback
// interface only, so the address works for the servers of this machine and for nobody else.
export const LOOPBACK_HOST = "127.0.0.1";
const LOOPBACK_NAMES = [LOOPBACK_HOST, "localhost"];

export type UrlSource = "disabled" | "local" | "global" | "custom";

export const WHITELIST_FILES = {
  admin: "AllowedCheaterAccountIDs.txt",
  cosmetic: "CosmeticWhitelist.txt",
  dynamic: "DynamicConfig.txt",
} as const;
export type WhitelistFileKind = keyof typeof WHITELIST_FILES;

export const stripQuotes = (v: string) => v.trim().replace(/^"+|"+$/g, "");

function safeDecode(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

export interface SourceReading {
  source: UrlSource;
  // The group named by a global address.
  group: string | null;
  // The address without its quotes.
  address: string;
}

// Where a stored URL setting points.
export function classifySource(stored: string): SourceReading {
  const trimmed = stored.trim();
  if (trimmed === "") return { source: "disabled", group: null, address: "" };
  if (trimmed === '""') return { source: "custom", group: null, address: "" };
  const address = stripQuotes(trimmed);
  const at = address.indexOf("/global/");
  if (at >= 0) {
    const rest = address.slice(at + "/global/".length);
    const slash = rest.indexOf("/");
    return { source: "global", group: safeDecode(slash >= 0 ? rest.slice(0, slash) : rest), address };
  }
  if (LOOPBACK_NAMES.some((h) => address.includes(`//${h}:`) || address.includes(`//${h}/`))) return { source: "local", group: null, address };
  return { source: "custom", group: null, address };
}

export const quoted = (address: string) => `"${address}"`;

export function localAddress(port: number, profileUuid: string, kind: WhitelistFileKind): string {
  return `http://${LOOPBACK_HOST}:${port}/server/${profileUuid}/${WHITELIST_FILES[kind]}`;
}

export function globalAddress(port: number, group: string, kind: WhitelistFileKind): string {
  return `http://${LOOPBACK_HOST}:${port}/global/${encodeURIComponent(group)}/${WHITELIST_FILES[kind]}`;
}

// Trimmed, empty entries dropped, the first of duplicates kept.
export function normaliseIds(ids: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of ids) {
    const id = raw.trim();
    if (id === "" || seen.has(id)) continue;
    seen.add(id);
    out.push(id);
  }
  return out;
}

export interface CosmeticListEntry {
  modId: string;
  dynamic: boolean;
  nonData: boolean;
}

export function parseCosmetic(text: string): CosmeticListEntry[] {
  return text
    .split(",")
    .map((e) => e.trim())
    .filter((e) => e !== "")
    .map((e) => {
      const [modId = "", dynamic = "", nonData = ""] = e.split("|").map((p) => p.trim());
      return { modId, dynamic: dynamic === "1", nonData: nonData === "1" };
    })
    .filter((e) => e.modId !== "");
}

export function writeCosmetic(entries: readonly CosmeticListEntry[]): string {
  return entries.map((e) => `${e.modId}|${e.dynamic ? "1" : "0"}|${e.nonData ? "1" : "0"}`).join(",");
}

export type DynamicEntry = IniLine;

export function parseDynamic(text: string): DynamicEntry[] {
  const out: DynamicEntry[] = [];
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (isComment(line)) continue;
    const eq = line.indexOf("=");
    if (eq < 0) continue;
    out.push({ key: line.slice(0, eq).trim(), value: line.slice(eq + 1).trim() });
  }
  return out;
}

// A comment line keeps its "=" signs to itself: it is never taken for an entry.
function isComment(line: string): boolean {
  return line.startsWith(";") || line.startsWith("#") || line.startsWith("//");
}

// The table's entries written back into the text they came from: every line that is not an entry
// (comments, blanks, anything else the operator wrote) stays where it was, an entry still listed
// keeps its line with the new value, an entry gone loses its line, and new entries go at the end.
export function writeDynamic(previous: string, entries: readonly DynamicEntry[]): string {
  const byKey = new Map<string, DynamicEntry[]>();
  for (const e of entries) byKey.set(e.key, [...(byKey.get(e.key) ?? []), e]);
  const out: string[] = [];
  const lines = previous === "" ? [] : previous.split(/\r?\n/);
  // A trailing line feed of the file stays after the appended entries.
  const trailing = lines.length > 0 && lines[lines.length - 1] === "";
  if (trailing) lines.pop();
  for (const raw of lines) {
    const line = raw.trim();
    const eq = line.indexOf("=");
    if (isComment(line) || eq < 0) {
      out.push(raw);
      continue;
    }
    const waiting = byKey.get(line.slice(0, eq).trim());
    const next = waiting?.shift();
    if (next) out.push(`${next.key}=${next.value}`);
  }
  for (const e of entries) if (byKey.get(e.key)?.includes(e)) out.push(`${e.key}=${e.value}`);
  return out.join("\n") + (trailing ? "\n" : "");
}

export interface DynamicKey {
  key: string;
  label: string;
  defaultValue: string;
  description: string;
}

const multiplier = (key: string, label: string, what: string): DynamicKey => ({ key, label, defaultValue: "1.0", description: `Multiplier for ${what}` });

export const DYNAMIC_CONFIG_KEYS: readonly DynamicKey[] = [
  multiplier("BabyCuddleIntervalMultiplier", "Baby Cuddle Interval", "baby cuddle interval"),
  multiplier("BabyImprintAmountMultiplier", "Baby Imprint Amount", "baby imprint amount"),
  multiplier("BabyMatureSpeedMultiplier", "Baby Mature Speed", "baby mature speed"),
  { key: "DynamicColorset", label: "Dynamic Colorset", defaultValue: "custom", description: "Dynamic colorset configuration" },
  { key: "DynamicColorsetChanceOverride", label: "Colorset Chance Override", defaultValue: "0.0", description: "Override chance for dynamic colorset" },
  multiplier("EggHatchSpeedMultiplier", "Egg Hatch Speed", "egg hatch speed"),
  multiplier("HarvestAmountMultiplier", "Harvest Amount", "harvest amount"),
  multiplier("HexagonRewardMultiplier", "Hexagon Reward", "hexagon rewards"),
  multiplier("MatingIntervalMultiplier", "Mating Interval", "mating interval"),
  multiplier("XPMultiplier", "XP Multiplier", "experience points"),
];

// A text as the review dialog shows it.
export function preview(text: string): string {
  const t = text.replace(/\r\n/g, "\n").trim();
  if (t === "") return "(empty)";
  return t.length > 200 ? `${t.slice(0, 200)}...` : t;
}

export interface WhitelistContents {
  allowed_cheaters: string[];
  players_no_check_win64: string[];
  players_exclusive_join_win64: string[];
  cosmetic: string;
  dynamic: string;
}

export type IdListName = "allowed_cheaters" | "players_no_check_win64" | "players_exclusive_join_win64";
export const ID_LISTS: readonly { list: IdListName; prefix: string; label: string }[] = [
  { list: "allowed_cheaters", prefix: "wl-allowed-cheaters", label: "AllowedCheaters" },
  { list: "players_no_check_win64", prefix: "wl-no-check", label: "PlayersNoCheckWin64" },
  { list: "players_exclusive_join_win64", prefix: "wl-exclusive-join", label: "PlayersExclusiveJoinWin64" },
];

export const EMPTY_WHITELIST: WhitelistContents = { allowed_cheaters: [], players_no_check_win64: [], players_exclusive_join_win64: [], cosmetic: "", dynamic: "" };

// Every id added to and removed from a list, `prefix` starting each change's id.
export function idListChanges(before: readonly string[], now: readonly string[], prefix: string, description: string): PendingChange[] {
  const had = new Set(before);
  const has = new Set(now);
  return [
    ...now.filter((id) => !had.has(id)).map((id): PendingChange => ({ id: `${prefix}-add-${id}`, action: "added", label: id, description, before: "Not present", after: "Present" })),
    ...before.filter((id) => !has.has(id)).map((id): PendingChange => ({ id: `${prefix}-remove-${id}`, action: "removed", label: id, description, before: "Present", after: "Removed" })),
  ];
}

export function textChange(id: string, label: string, before: string, now: string): PendingChange[] {
  return before === now ? [] : [{ id, action: "updated", label, description: "File content", before: preview(before), after: preview(now) }];
}

export function whitelistChanges(snapshot: WhitelistContents, data: WhitelistContents): PendingChange[] {
  return [
    ...ID_LISTS.flatMap(({ list, prefix, label }) => idListChanges(snapshot[list], data[list], prefix, `${label} entry`)),
    ...textChange("wl-cosmetic-content", WHITELIST_FILES.cosmetic, snapshot.cosmetic, data.cosmetic),
    ...textChange("wl-dynamic-config", WHITELIST_FILES.dynamic, snapshot.dynamic, data.dynamic),
  ];
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function whitelistDirty(snapshot: WhitelistContents, data: WhitelistContents): boolean {
  return ID_LISTS.some(({ list }) => !sameList(snapshot[list], data[list])) || snapshot.cosmetic !== data.cosmetic || snapshot.dynamic !== data.dynamic;
}

// The official fetch's failures already name what failed; the prefix is written once.
export function fetchFailureText(error: string): string {
  const prefix = "Failed to fetch official whitelist: ";
  return error.startsWith(prefix) ? error : `${prefix}${error}`;
}
