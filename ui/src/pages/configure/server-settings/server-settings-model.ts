// The rules of the Server Settings section that do not need the page: platforms, bind addresses,
// passwords, a modded map's mods and the wording of port clashes.
import type { FieldOption } from "../fields/field-props";
import type { PortConflict } from "../../../services/port-conflicts";
import type { BindableIp } from "../../../shell/contract";

export const SERVER_PLATFORM_OPTIONS: readonly FieldOption[] = [
  { value: "PC", label: "PC" },
  { value: "PS5", label: "PS5" },
  { value: "XSX", label: "Xbox" },
  { value: "WINGDK", label: "Windows" },
  { value: "ALL", label: "All" },
];
const PLATFORM_CODES = ["PC", "PS5", "XSX", "WINGDK"];

export const CULTURE_OPTIONS: readonly FieldOption[] = [
  ["ca", "Catalan"], ["cs", "Czech"], ["da", "Danish"], ["de", "German"], ["en", "English"], ["es", "Spanish"],
  ["eu", "Basque"], ["fi", "Finnish"], ["fr", "French"], ["hu", "Hungarian"], ["it", "Italian"], ["ja", "Japanese"],
  ["ka", "Georgian"], ["ko", "Korean"], ["nl", "Dutch"], ["pl", "Polish"], ["pt_BR", "Portuguese (Brazil)"], ["ru", "Russian"],
  ["sv", "Swedish"], ["th", "Thai"], ["tr", "Turkish"], ["zh", "Chinese"], ["zh-Hans-CN", "Chinese (Simplified)"], ["zh-TW", "Chinese (Traditional)"],
].map(([value, label]) => ({ value, label }));

export function platformSet(stored: string): Set<string> {
  const parts = stored.split("+").map((p) => p.trim()).filter((p) => p !== "");
  return parts.includes("ALL") ? new Set(["ALL"]) : new Set(parts);
}

export function platformChecked(stored: string, code: string): boolean {
  const set = platformSet(stored);
  return set.has("ALL") || set.has(code);
}

// The stored text after a click on one platform's box.
export function togglePlatform(stored: string, code: string): string {
  if (code === "ALL") return "ALL";
  const before = platformSet(stored);
  // All means each of the four: a click on one of them under All takes that one away.
  const set = before.has("ALL") ? new Set(PLATFORM_CODES) : before;
  if (set.has(code)) set.delete(code);
  else set.add(code);
  if (PLATFORM_CODES.every((c) => set.has(c))) return "ALL";
  return PLATFORM_CODES.filter((c) => set.has(c)).join("+");
}

export const ALL_INTERFACES = "0.0.0.0";
export const INITIAL_BIND_OPTIONS: readonly FieldOption[] = [{ value: ALL_INTERFACES, label: "0.0.0.0 (All interfaces)" }];

export type { BindableIp };

// The detailed list: each address once, all interfaces first.
export function bindOptionsFromDetailed(list: readonly BindableIp[]): FieldOption[] {
  const seen = new Map<string, FieldOption>();
  for (const a of list) if (!seen.has(a.ip)) seen.set(a.ip, { value: a.ip, label: a.label || a.ip });
  const all = seen.get(ALL_INTERFACES);
  seen.delete(ALL_INTERFACES);
  return [{ value: ALL_INTERFACES, label: all && all.label !== ALL_INTERFACES ? all.label : INITIAL_BIND_OPTIONS[0].label }, ...seen.values()];
}

// The plain list: loopback dropped, each address once and labelled by itself.
export function bindOptionsFromPlain(list: readonly string[]): FieldOption[] {
  const out: FieldOption[] = [];
  for (const a of list) {
    if (a === "127.0.0.1" || out.some((o) => o.value === a)) continue;
    out.push({ value: a, label: a === ALL_INTERFACES ? INITIAL_BIND_OPTIONS[0].label : a });
  }
  return out;
}

// What the multihome flag becomes for an address typed, or undefined when it stays.
export function multihomeFlagFor(address: string, enabled: boolean, exists: boolean): boolean | undefined {
  const t = address.trim();
  const all = t === "" || t === ALL_INTERFACES;
  if (!all && !enabled) return true;
  if (all && exists && enabled) return false;
  return undefined;
}

export const PASSWORD_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
export const PASSWORD_LENGTH = 16;
// The largest multiple of 62 that fits in 32 bits: values at or above it are drawn again, so that
// every character is equally likely.
const DRAW_LIMIT = PASSWORD_ALPHABET.length * Math.floor(2 ** 32 / PASSWORD_ALPHABET.length);

export type RandomFill = (buffer: Uint32Array) => void;
const cryptoFill: RandomFill = (b) => void crypto.getRandomValues(b);

export function generatePassword(fill: RandomFill = cryptoFill): string {
  let out = "";
  const buffer = new Uint32Array(PASSWORD_LENGTH);
  while (out.length < PASSWORD_LENGTH) {
    fill(buffer);
    for (const v of buffer) {
      if (v >= DRAW_LIMIT) continue;
      out += PASSWORD_ALPHABET[v % PASSWORD_ALPHABET.length];
      if (out.length === PASSWORD_LENGTH) break;
    }
  }
  return out;
}

export const modIdsOf = (text: string | null | undefined) => (text ?? "").split(",").map((t) => t.trim()).filter((t) => t !== "");

// The mods argument after a map change: the old map's ids out, the new map's in after the rest.
// Undefined when nothing is to be written.
export function adjustedMods(mods: string | null | undefined, modsEnabled: boolean, oldMapMods: string | null | undefined, newMapMods: string | null | undefined): string | undefined {
  const before = modIdsOf(mods);
  const drop = new Set(modIdsOf(oldMapMods));
  const list = before.filter((m) => !drop.has(m));
  for (const m of modIdsOf(newMapMods)) if (!list.includes(m)) list.push(m);
  if (list.length > 0) return list.join(",");
  return modsEnabled && before.length > 0 ? "" : undefined;
}

export function moddedMapText(label: string, newMods: string, oldMods: string | null | undefined): string[] {
  const ids = modIdsOf(newMods);
  const lines = [
    `You are selecting ${label}, which is a modded map.`,
    ids.length > 1 ? `Its mod IDs (${ids.join(", ")}) will be automatically added to this server's mod list.` : `Its mod ID (${ids[0]}) will be automatically added to this server's mod list.`,
  ];
  const old = modIdsOf(oldMods);
  if (old.length > 1) lines.push(`The previous modded map's mod IDs (${old.join(", ")}) will be removed.`);
  else if (old.length === 1) lines.push(`The previous modded map's mod ID (${old[0]}) will be removed.`);
  return lines;
}

export type ClashField = "port" | "rawPort" | "rconPort";
const CLASH_TITLES: Record<ClashField, string> = { port: "Port conflict detected!", rawPort: "Raw port conflict detected!", rconPort: "RCON port conflict detected!" };

export function clashTooltip(field: ClashField, conflicts: readonly PortConflict[]): string {
  return [CLASH_TITLES[field], "This port is already used by:", ...conflicts.map((c) => `• ${c.profileName} (${c.source === "staging" ? "Staged" : "Live"})`)].join("\n");
}

export const wholePort = (v: string): number | null => (/^\d+$/.test(v.trim()) ? Number.parseInt(v.trim(), 10) : null);
