// The two single-key lists of the Dino tab's customisation: spawn weight multipliers by name tag
// and NPC replacements.
import { escapedTextOf, fieldOf, flagOf, numberOf, tupleBody } from "./list-editor/tuple";
import { numberText, type ListCodec } from "./list-editor/rows";

export interface SpawnWeight {
  dinoNameTag: string;
  spawnWeightMultiplier?: number;
  overrideSpawnLimitPercentage: boolean;
  spawnLimitPercentage?: number;
}

export const SPAWN_WEIGHT_KEY = "DinoSpawnWeightMultipliers";
const finite = (n: number | undefined): n is number => n !== undefined && Number.isFinite(n);

function parseSpawnWeight(value: string): SpawnWeight | null {
  const body = tupleBody(value.replace(/\s+/g, " "));
  if (body === undefined) return null;
  const dinoNameTag = escapedTextOf(body, "DinoNameTag");
  if (dinoNameTag === undefined || dinoNameTag.trim() === "") return null;
  return {
    dinoNameTag,
    spawnWeightMultiplier: numberOf(body, "SpawnWeightMultiplier"),
    overrideSpawnLimitPercentage: flagOf(body, "OverrideSpawnLimitPercentage") ?? false,
    spawnLimitPercentage: numberOf(body, "SpawnLimitPercentage"),
  };
}

function formatSpawnWeight(e: SpawnWeight): string | null {
  if (e.dinoNameTag.trim() === "") return null;
  const parts = [`DinoNameTag="${e.dinoNameTag.replace(/"/g, '\\"')}"`];
  if (finite(e.spawnWeightMultiplier)) parts.push(`SpawnWeightMultiplier=${numberText(e.spawnWeightMultiplier)}`);
  // The percentage means nothing to the game without the override, so it is not written then.
  if (e.overrideSpawnLimitPercentage) {
    parts.push("OverrideSpawnLimitPercentage=True");
    if (finite(e.spawnLimitPercentage)) parts.push(`SpawnLimitPercentage=${numberText(e.spawnLimitPercentage)}`);
  }
  return `(${parts.join(",")})`;
}

export const spawnWeightCodec: ListCodec<SpawnWeight> = { key: SPAWN_WEIGHT_KEY, parse: parseSpawnWeight, format: formatSpawnWeight, mergeKey: null };

export interface NpcReplacement {
  fromClassName: string;
  toClassName: string;
}

export const NPC_REPLACEMENT_KEY = "NPCReplacements";

function parseNpcReplacement(value: string): NpcReplacement | null {
  const body = tupleBody(value.replace(/\s+/g, " "));
  if (body === undefined) return null;
  const from = fieldOf(body, "FromClassName")?.trim();
  if (!from) return null;
  return { fromClassName: from, toClassName: fieldOf(body, "ToClassName")?.trim() ?? "" };
}

export const npcReplacementCodec: ListCodec<NpcReplacement> = {
  key: NPC_REPLACEMENT_KEY,
  parse: parseNpcReplacement,
  format: (e) => (e.fromClassName.trim() === "" ? null : `(FromClassName="${e.fromClassName.trim()}",ToClassName="${e.toClassName.trim()}")`),
  mergeKey: null,
};

// Each non-empty pasted line read from after its first equals sign (or whole when it starts with
// the tuple); lines that do not read are skipped.
export function parseLinesAfterKey<E>(codec: ListCodec<E>, text: string): E[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== "")
    .map((l) => codec.parse(l.startsWith("(") ? l : l.slice(l.indexOf("=") + 1)))
    .filter((e): e is E => e !== null);
}
