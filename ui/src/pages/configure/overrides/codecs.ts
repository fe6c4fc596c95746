// The parser and formatter pairs of the single-key list editors of the Overrides tab.
import { fieldOf, flagOf, flagText, numberOf, topLevelGroups, tupleBody, tuplesAfterKey, wholeOf } from "./list-editor/tuple";
import { numberText, type ListCodec } from "./list-editor/rows";

export const GAME_MODE_SECTION = "/Script/ShooterGame.ShooterGameMode";

export interface CraftingRequirement {
  resourceItemTypeString: string;
  baseResourceRequirement: number;
  exactType: boolean;
}
export interface CraftingCost {
  itemClassString: string;
  requirements: CraftingRequirement[];
}

const collapse = (t: string) => t.replace(/\s+/g, " ");
const present = (t: string | undefined): t is string => t !== undefined && t.trim() !== "";

function parseCrafting(value: string): CraftingCost | null {
  const body = tupleBody(collapse(value));
  if (body === undefined) return null;
  const itemClassString = fieldOf(body, "ItemClassString");
  if (!present(itemClassString)) return null;
  const marker = /BaseCraftingResourceRequirements\s*=\s*\(/i.exec(body);
  const requirements: CraftingRequirement[] = [];
  if (marker) {
    const inner = body.slice(marker.index + marker[0].length - 1);
    for (const group of topLevelGroups(topLevelGroups(inner)[0] ?? "")) {
      const type = fieldOf(group, "ResourceItemTypeString");
      const amount = numberOf(group, "BaseResourceRequirement");
      if (!present(type) || amount === undefined) continue;
      requirements.push({ resourceItemTypeString: type, baseResourceRequirement: amount, exactType: flagOf(group, "bCraftingRequireExactResourceType") ?? false });
    }
  }
  return { itemClassString, requirements };
}

function formatCrafting(e: CraftingCost): string | null {
  if (e.itemClassString.trim() === "") return null;
  const reqs = e.requirements
    .filter((r) => r.resourceItemTypeString.trim() !== "")
    .map((r) => `(ResourceItemTypeString="${r.resourceItemTypeString}",BaseResourceRequirement=${numberText(r.baseResourceRequirement)},bCraftingRequireExactResourceType=${flagText(r.exactType)})`);
  return `(ItemClassString="${e.itemClassString}",BaseCraftingResourceRequirements=(${reqs.join(",")}))`;
}

export const CRAFTING_KEY = "ConfigOverrideItemCraftingCosts";
export const craftingCodec: ListCodec<CraftingCost> = {
  key: CRAFTING_KEY,
  parse: parseCrafting,
  format: formatCrafting,
  mergeKey: (e) => e.itemClassString.trim().toLowerCase(),
};

// Every tuple after the key in a pasted text, else the whole text as one tuple.
export function parseCraftingPaste(text: string): CraftingCost[] {
  const tuples = tuplesAfterKey(text, CRAFTING_KEY);
  const candidates = tuples.length > 0 ? tuples : [text.trim()];
  return candidates.map(parseCrafting).filter((e): e is CraftingCost => e !== null);
}

export interface StackSize {
  itemClassString: string;
  maxItemQuantity: number;
  ignoreMultiplier: boolean;
}

export const STACK_KEY = "ConfigOverrideItemMaxQuantity";
export const stackQuantity = (n: number) => (Number.isFinite(n) && n > 0 ? Math.floor(n) : 1);

function parseStack(value: string): StackSize | null {
  const body = tupleBody(collapse(value));
  if (body === undefined) return null;
  const itemClassString = fieldOf(body, "ItemClassString");
  if (!present(itemClassString)) return null;
  return { itemClassString, maxItemQuantity: wholeOf(body, "MaxItemQuantity") ?? 0, ignoreMultiplier: flagOf(body, "bIgnoreMultiplier") ?? false };
}

export const stackCodec: ListCodec<StackSize> = {
  key: STACK_KEY,
  parse: parseStack,
  format: (e) =>
    e.itemClassString.trim() === "" ? null : `(ItemClassString="${e.itemClassString}",Quantity=(MaxItemQuantity=${stackQuantity(e.maxItemQuantity)},bIgnoreMultiplier=${flagText(e.ignoreMultiplier)}))`,
  mergeKey: (e) => e.itemClassString.trim().toLowerCase(),
};

// Each non-empty pasted line read from after its first equals sign, when it has one.
export function parseStackPaste(text: string): StackSize[] {
  return text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .filter((l) => l !== "")
    .map((l) => parseStack(l.startsWith("(") ? l : l.slice(l.indexOf("=") + 1)))
    .filter((e): e is StackSize => e !== null);
}

export const EXCLUDED_KEY = "ExcludeItemIndices";
export const excludedCodec: ListCodec<string> = {
  key: EXCLUDED_KEY,
  parse: (v) => (/^\s*\d+\s*$/.test(v) ? v.trim() : null),
  format: (id) => id,
  mergeKey: (id) => id,
};

// Every run of digits in a pasted text, each once, leaving out those already listed.
export function newExcludedIds(text: string, existing: readonly string[]): string[] {
  const seen = new Set(existing);
  const out: string[] = [];
  for (const id of text.match(/\d+/g) ?? []) {
    if (seen.has(id)) continue;
    seen.add(id);
    out.push(id);
  }
  return out;
}
