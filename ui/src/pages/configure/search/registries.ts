// The fixed search entries of the settings tabs, one data file per tab, checked when loaded.
import cluster from "./cluster.json";
import dino from "./dino.json";
import environment from "./environment.json";
import general from "./general.json";
import overrides from "./overrides.json";
import player from "./player.json";
import rules from "./rules.json";
import structures from "./structures.json";
import type { SearchableItem } from "./search-model";

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";

// One tab file flattened to its items; a malformed file throws, naming the entry.
export function parseSearchRegistry(raw: unknown, name: string): SearchableItem[] {
  const r = raw as { tab?: unknown; sections?: unknown };
  if (!isText(r?.tab) || !Array.isArray(r.sections)) throw new Error(`Search registry ${name}: no tab or sections`);
  const tab = r.tab;
  return (r.sections as Record<string, unknown>[]).flatMap((s, i) => {
    const where = `${name}.sections[${i}]`;
    if (!isText(s.section) || !Array.isArray(s.items)) throw new Error(`Search registry ${where}: no section title or items`);
    if (s.accordionValue !== undefined && !isText(s.accordionValue)) throw new Error(`Search registry ${where}: empty accordion value`);
    return (s.items as Record<string, unknown>[]).map((e, j): SearchableItem => {
      const fail = (why: string): never => {
        throw new Error(`Search registry ${where}.items[${j}] (${String(e.id)}): ${why}`);
      };
      if (!isText(e.id) || !isText(e.label)) fail("no id or label");
      if (e.description !== undefined && !isText(e.description)) fail("empty description");
      if (e.keywords !== undefined && !(Array.isArray(e.keywords) && e.keywords.every(isText))) fail("keywords must be words");
      const item: SearchableItem = { id: e.id as string, label: e.label as string, tab, section: s.section as string };
      if (e.description !== undefined) item.description = e.description as string;
      if (e.keywords !== undefined) item.keywords = e.keywords as string[];
      if (s.accordionValue !== undefined) item.accordionValue = s.accordionValue as string;
      return item;
    });
  });
}

export const generalTabRegistry = parseSearchRegistry(general, "general");
export const clusterTabRegistry = parseSearchRegistry(cluster, "cluster");
export const dinoTabRegistry = parseSearchRegistry(dino, "dino");
export const rulesTabRegistry = parseSearchRegistry(rules, "rules");
export const playerTabRegistry = parseSearchRegistry(player, "player");
export const environmentTabRegistry = parseSearchRegistry(environment, "environment");
export const structuresTabRegistry = parseSearchRegistry(structures, "structures");
export const overridesTabRegistry = parseSearchRegistry(overrides, "overrides");

// Registration order: where two tabs list one id, the later tab's entry is the one kept.
export const TAB_REGISTRIES: readonly (readonly SearchableItem[])[] = [
  generalTabRegistry,
  clusterTabRegistry,
  dinoTabRegistry,
  rulesTabRegistry,
  playerTabRegistry,
  environmentTabRegistry,
  structuresTabRegistry,
  overridesTabRegistry,
];
