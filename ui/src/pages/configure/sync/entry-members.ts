// The entry sync members: one table row per kind of override entry, and the rule that puts an
// entry into a target's list (replacing the value of the same identity in place).
import { DINO_CLASS_KEYS } from "./setting-copy";
import type { KeyValueUpdate } from "../../../shell/contract";

export type MemberId =
  | "mapSpawner"
  | "supplyCrate"
  | "excludedItem"
  | "craftingCost"
  | "stackSize"
  | "engram"
  | "harvestAmount"
  | "dinoSpawnWeight"
  | "npcReplacement"
  | "dinoClass";

// The entry as the row gives it: its identity and, per key, the values it writes there (an empty
// list removes the values of its identity from that key).
export interface SyncEntry {
  identity: string;
  lines: Record<string, string[]>;
  // Extra header lines (the dino class lists its settings).
  details?: string[];
}

export interface EntryMember {
  id: MemberId;
  title: string;
  ariaLabel: string;
  tooltip: string;
  incompleteText: string;
  unnamedText: string;
  typeText: string;
  note: (n: number) => string;
  identityOf: (value: string, key: string) => string;
  // "replace": the replace rule; "skip": a target holding the identity is left as it is;
  // "reset": every value of the identity goes, then the entry's values are appended.
  mode: "replace" | "skip" | "reset";
  matchBadge: string;
  selectText: string;
  runText: string;
  noLinesText: string;
}

const quoted = (field: string) => {
  const re = new RegExp(`(?:^|[^A-Za-z0-9_])${field}\\s*=\\s*"([^"]*)"`);
  return (value: string) => re.exec(value)?.[1]?.trim() ?? "";
};
const stripQuotes = (v: string) => {
  const t = v.trim();
  return (t.length >= 2 && t.startsWith('"') && t.endsWith('"') ? t.slice(1, -1) : t).trim();
};
const dinoNameTag = (value: string) => {
  const m = /(?:^|[^A-Za-z0-9_])DinoNameTag\s*=\s*("[^"]*"|[^,)\s]*)/.exec(value);
  return m ? stripQuotes(m[1]) : "";
};
const PREVENT_KEYS: readonly string[] = [DINO_CLASS_KEYS.preventTame, DINO_CLASS_KEYS.preventBreed];
const dinoClassIdentity = (value: string, key: string) => (PREVENT_KEYS.includes(key) ? stripQuotes(value) : quoted("ClassName")(value));

const replaceNote = (what: string) => (n: number) => `${n} server${n === 1 ? "" : "s"} already have ${what}. Sync will replace that entry.`;
const base = {
  mode: "replace" as const,
  matchBadge: "Will replace",
  selectText: "Select target servers to copy this entry to",
  runText: "Syncing entry to servers...",
  noLinesText: "No INI line available.",
};

export const ENTRY_MEMBERS: Readonly<Record<MemberId, EntryMember>> = {
  mapSpawner: {
    ...base,
    id: "mapSpawner",
    title: "Sync Map Spawner Entry",
    ariaLabel: "Sync map spawner entry to other servers",
    tooltip: "Sync map spawner entry to other servers",
    incompleteText: "Enter a spawner class to enable sync",
    unnamedText: "(unnamed spawner)",
    typeText: "Map Spawner",
    note: replaceNote("a container for this spawner"),
    identityOf: quoted("NPCSpawnEntriesContainerClassString"),
  },
  supplyCrate: {
    ...base,
    id: "supplyCrate",
    title: "Sync Supply Crate Entry",
    ariaLabel: "Sync supply crate entry to other servers",
    tooltip: "Sync supply crate entry to other servers",
    incompleteText: "Enter a crate class to enable sync",
    unnamedText: "(unnamed crate)",
    typeText: "Supply Crate",
    note: replaceNote("a crate override for this class"),
    identityOf: quoted("SupplyCrateClassString"),
  },
  excludedItem: {
    ...base,
    id: "excludedItem",
    title: "Sync Excluded ItemID",
    ariaLabel: "Sync excluded ItemID to other servers",
    tooltip: "Sync ItemID to other servers",
    incompleteText: "Enter an ItemID to enable sync",
    unnamedText: "(empty)",
    typeText: "Excluded ItemID",
    note: (n) => `${n} server${n === 1 ? "" : "s"} already have this ItemID. Sync will skip duplicates.`,
    identityOf: (v) => v.trim(),
    mode: "skip",
    matchBadge: "Already has",
  },
  craftingCost: {
    ...base,
    id: "craftingCost",
    title: "Sync Crafting Cost Entry",
    ariaLabel: "Sync crafting cost entry to other servers",
    tooltip: "Sync crafting cost entry to other servers",
    incompleteText: "Enter an item class to enable sync",
    unnamedText: "(unnamed item)",
    typeText: "Crafting Cost",
    note: replaceNote("an override for this item"),
    identityOf: quoted("ItemClassString"),
  },
  stackSize: {
    ...base,
    id: "stackSize",
    title: "Sync Stack Size Entry",
    ariaLabel: "Sync stack size entry to other servers",
    tooltip: "Sync stack size entry to other servers",
    incompleteText: "Enter an item class to enable sync",
    unnamedText: "(unnamed item)",
    typeText: "Stack Size",
    note: replaceNote("an override for this item"),
    identityOf: quoted("ItemClassString"),
  },
  engram: {
    ...base,
    id: "engram",
    title: "Sync Engram Entry",
    ariaLabel: "Sync engram entry to other servers",
    tooltip: "Sync engram entry to other servers",
    incompleteText: "Enter an engram class to enable sync",
    unnamedText: "(unnamed engram)",
    typeText: "Engram",
    note: (n) => `${n} ${n === 1 ? "existing engram entry" : "existing engram entries"} will be replaced or removed.`,
    identityOf: quoted("EngramClassName"),
  },
  harvestAmount: {
    ...base,
    id: "harvestAmount",
    title: "Sync Harvest Amount Multiplier",
    ariaLabel: "Sync harvest amount multiplier to other servers",
    tooltip: "Sync harvest amount multiplier to other servers",
    incompleteText: "Enter a class name to enable sync",
    unnamedText: "(unnamed resource)",
    typeText: "Harvest Amount",
    note: replaceNote("an entry for this resource"),
    identityOf: quoted("ClassName"),
  },
  dinoSpawnWeight: {
    ...base,
    id: "dinoSpawnWeight",
    title: "Sync Dino Spawn Weight Entry",
    ariaLabel: "Sync dino spawn weight entry to other servers",
    tooltip: "Sync dino spawn weight entry to other servers",
    incompleteText: "Enter a dino name tag to enable sync",
    unnamedText: "(unnamed tag)",
    typeText: "Dino Spawn Weight",
    note: replaceNote("a spawn weight for this dino tag"),
    identityOf: dinoNameTag,
  },
  npcReplacement: {
    ...base,
    id: "npcReplacement",
    title: "Sync NPC Replacement Entry",
    ariaLabel: "Sync NPC replacement entry to other servers",
    tooltip: "Sync NPC replacement entry to other servers",
    incompleteText: "Enter a from class name to enable sync",
    unnamedText: "(unnamed)",
    typeText: "NPC Replacement",
    note: replaceNote("a replacement for this class"),
    identityOf: quoted("FromClassName"),
  },
  dinoClass: {
    ...base,
    id: "dinoClass",
    title: "Sync Dino Class Settings",
    ariaLabel: "Sync dino class settings to other servers",
    tooltip: "Sync class settings to other servers",
    incompleteText: "Enter a class name to enable sync",
    unnamedText: "(unnamed class)",
    typeText: "Dino Class",
    note: (n) => `${n} server${n === 1 ? "" : "s"} already have settings for this class. Sync will replace those entries.`,
    identityOf: dinoClassIdentity,
    mode: "reset",
    selectText: "Select target servers to copy this class configuration to",
    runText: "Syncing settings to servers...",
    noLinesText: "No INI lines to sync.",
  },
};

// An entry of one value on one key, its identity read by the member's rule.
export function singleEntry(member: EntryMember, key: string, value: string | null): SyncEntry {
  return { identity: value === null ? "" : member.identityOf(value, key), lines: { [key]: value === null ? [] : [value] } };
}

// Whether a row's entry can be synced (the text of the tooltip when not).
// The engram and the dino class need only their class: empty keys then remove that class there.
export function entryComplete(member: EntryMember, entry: SyncEntry): boolean {
  if (entry.identity === "") return false;
  return member.id === "engram" || member.id === "dinoClass" || Object.values(entry.lines).some((l) => l.length > 0);
}

export function iniLines(entry: SyncEntry): string[] {
  return Object.entries(entry.lines).flatMap(([k, vs]) => vs.map((v) => `${k}=${v}`));
}

// Whether a target's values (per key) hold a value of the entry's identity; empty never matches.
export function targetHolds(member: EntryMember, entry: SyncEntry, values: Readonly<Record<string, readonly string[]>>): boolean {
  if (!entry.identity) return false;
  return Object.keys(entry.lines).some((k) => (values[k] ?? []).some((v) => member.identityOf(v, k) === entry.identity));
}

// The replace rule: the first value of the identity becomes the entry's values, later ones go;
// with none, the entry's values are appended.
export function replaceByIdentity(values: readonly string[], identityOf: (v: string) => string, identity: string, lines: readonly string[]): { values: string[]; matched: boolean } {
  const out: string[] = [];
  let matched = false;
  for (const v of values) {
    if (identity !== "" && identityOf(v) === identity) {
      if (!matched) out.push(...lines);
      matched = true;
    } else out.push(v);
  }
  if (!matched) out.push(...lines);
  return { values: out, matched };
}

export type EntryOutcome = "Replaced" | "Added" | "Skipped";

// What one target's keys become, and how it is reported; null updates means nothing is written.
export function planEntryWrite(
  member: EntryMember,
  entry: SyncEntry,
  current: Readonly<Record<string, readonly string[]>>,
): { updates: KeyValueUpdate[] | null; outcome: EntryOutcome } {
  const keys = Object.keys(entry.lines);
  if (member.mode === "skip") {
    if (targetHolds(member, entry, current)) return { updates: null, outcome: "Skipped" };
    return { updates: keys.map((k) => ({ key: k, values: [...(current[k] ?? []), ...entry.lines[k]] })), outcome: "Added" };
  }
  if (member.mode === "reset") {
    const held = targetHolds(member, entry, current);
    const updates = keys.map((k) => ({ key: k, values: [...(current[k] ?? []).filter((v) => member.identityOf(v, k) !== entry.identity), ...entry.lines[k]] }));
    return { updates, outcome: held ? "Replaced" : "Added" };
  }
  let matched = false;
  const updates = keys.map((k) => {
    const r = replaceByIdentity(current[k] ?? [], (v) => member.identityOf(v, k), entry.identity, entry.lines[k]);
    matched ||= r.matched;
    return { key: k, values: r.values };
  });
  return { updates, outcome: matched ? "Replaced" : "Added" };
}

export interface DinoClassSettings {
  className: string;
  tameable: boolean;
  breedable: boolean;
  wildDamage?: number;
  wildResistance?: number;
  tamedDamage?: number;
  tamedResistance?: number;
  tamedSpeed?: number;
  tamedStamina?: number;
}

const MULTIPLIERS = [
  ["wildDamage", "Wild damage: ", DINO_CLASS_KEYS.wildDamage],
  ["wildResistance", "Wild resistance: ", DINO_CLASS_KEYS.wildResistance],
  ["tamedDamage", "Tamed damage: ", DINO_CLASS_KEYS.tamedDamage],
  ["tamedResistance", "Tamed resistance: ", DINO_CLASS_KEYS.tamedResistance],
  ["tamedSpeed", "Tamed speed: ", DINO_CLASS_KEYS.tamedSpeed],
  ["tamedStamina", "Tamed stamina: ", DINO_CLASS_KEYS.tamedStamina],
] as const;

// A class's settings as the entry of all eight keys: the quoted name in the prevention lists
// that apply, one tuple per finite multiplier, every other key empty (its old values removed).
export function dinoClassEntry(c: DinoClassSettings): SyncEntry {
  const name = c.className.trim();
  const q = `"${name}"`;
  const lines: Record<string, string[]> = {
    [DINO_CLASS_KEYS.preventTame]: c.tameable ? [] : [q],
    [DINO_CLASS_KEYS.preventBreed]: c.breedable ? [] : [q],
  };
  const details: string[] = [];
  if (!c.tameable) details.push("Prevent taming");
  if (!c.breedable) details.push("Prevent breeding");
  for (const [field, label, key] of MULTIPLIERS) {
    const n = c[field];
    const set = typeof n === "number" && Number.isFinite(n);
    lines[key] = set ? [`(ClassName=${q},Multiplier=${n})`] : [];
    if (set) details.push(`${label}${n}`);
  }
  return { identity: name, lines, details: details.length ? details : ["No settings configured"] };
}

// The engram entry: its named-entry line and auto-unlock line (either may be absent).
export function engramEntry(className: string, namedKey: string, namedLine: string | null, unlockKey: string, unlockLine: string | null): SyncEntry {
  return { identity: className.trim(), lines: { [namedKey]: namedLine ? [namedLine] : [], [unlockKey]: unlockLine ? [unlockLine] : [] } };
}
