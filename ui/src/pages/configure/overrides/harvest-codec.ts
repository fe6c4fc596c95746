// The harvest amount multipliers of Game.ini: one line per resource class,
// HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0).
import { fieldOf, tupleBody } from "./list-editor/tuple";
import { numberText, type ListCodec } from "./list-editor/rows";

export interface HarvestAmount {
  className: string;
  multiplier: number;
}

export const HARVEST_KEY = "HarvestResourceItemAmountClassMultipliers";
export const HARVEST_SLIDER_MAX = 50;

function parseHarvest(value: string): HarvestAmount | null {
  const body = tupleBody(value.replace(/\s+/g, " "));
  if (body === undefined) return null;
  const className = fieldOf(body, "ClassName");
  if (className === undefined || className.trim() === "") return null;
  const text = fieldOf(body, "Multiplier")?.trim() ?? "";
  const n = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text) ? Number(text) : Number.NaN;
  return { className, multiplier: Number.isFinite(n) ? n : 1 };
}

export const harvestCodec: ListCodec<HarvestAmount> = {
  key: HARVEST_KEY,
  parse: parseHarvest,
  format: (e) => (e.className.trim() === "" ? null : `(ClassName="${e.className}",Multiplier=${Number.isFinite(e.multiplier) ? numberText(e.multiplier) : "1"})`),
  mergeKey: (e) => e.className.trim().toLowerCase(),
};

// Each pasted line read from its first "(" to its last ")"; lines without a tuple are skipped.
export function parseHarvestPaste(text: string): HarvestAmount[] {
  const out: HarvestAmount[] = [];
  for (const line of text.split(/\r?\n/)) {
    const open = line.indexOf("(");
    const close = line.lastIndexOf(")");
    if (open < 0 || close < open) continue;
    const e = parseHarvest(line.slice(open, close + 1));
    if (e) out.push(e);
  }
  return out;
}

// Where the slider stands for a multiplier: clamped into its range (the box keeps the real value).
export const sliderPosition = (n: number) => Math.min(HARVEST_SLIDER_MAX, Math.max(0, Number.isFinite(n) ? n : 0));
