import { describe, expect, it } from "vitest";
import { npcReplacementCodec, parseLinesAfterKey, spawnWeightCodec, type NpcReplacement, type SpawnWeight } from "./dino-list-codecs";

const BRONTO = '(DinoNameTag="Bronto",SpawnWeightMultiplier=10.0,OverrideSpawnLimitPercentage=True,SpawnLimitPercentage=0.5)';

describe("spawn weight lines", () => {
  it.each<[string, string, SpawnWeight | null]>([
    ["the full form", BRONTO, { dinoNameTag: "Bronto", spawnWeightMultiplier: 10, overrideSpawnLimitPercentage: true, spawnLimitPercentage: 0.5 }],
    ["a bare tag, nothing else", "(DinoNameTag=Rex)", { dinoNameTag: "Rex", spawnWeightMultiplier: undefined, overrideSpawnLimitPercentage: false, spawnLimitPercentage: undefined }],
    ["escaped quotes in the tag", '(DinoNameTag="Say \\"hi\\", Rex",SpawnWeightMultiplier=2)', { dinoNameTag: 'Say "hi", Rex', spawnWeightMultiplier: 2, overrideSpawnLimitPercentage: false, spawnLimitPercentage: undefined }],
    ["a non-finite weight", "(DinoNameTag=Rex,SpawnWeightMultiplier=nan)", { dinoNameTag: "Rex", spawnWeightMultiplier: undefined, overrideSpawnLimitPercentage: false, spawnLimitPercentage: undefined }],
    ["a blank tag", '(DinoNameTag="",SpawnWeightMultiplier=2)', null],
  ])("reads %s", (_, text, want) => {
    expect(spawnWeightCodec.parse(text)).toEqual(want);
  });

  it.each<[string, SpawnWeight, string | null]>([
    ["the full form", { dinoNameTag: "Bronto", spawnWeightMultiplier: 10, overrideSpawnLimitPercentage: true, spawnLimitPercentage: 0.5 }, '(DinoNameTag="Bronto",SpawnWeightMultiplier=10,OverrideSpawnLimitPercentage=True,SpawnLimitPercentage=0.5)'],
    ["no percentage without the override", { dinoNameTag: "Rex", spawnWeightMultiplier: 2, overrideSpawnLimitPercentage: false, spawnLimitPercentage: 0.3 }, '(DinoNameTag="Rex",SpawnWeightMultiplier=2)'],
    ["the override without values", { dinoNameTag: "Rex", overrideSpawnLimitPercentage: true, spawnWeightMultiplier: Number.POSITIVE_INFINITY }, '(DinoNameTag="Rex",OverrideSpawnLimitPercentage=True)'],
    ["quotes escaped", { dinoNameTag: 'a"b', overrideSpawnLimitPercentage: false }, '(DinoNameTag="a\\"b")'],
    ["nothing for a blank tag", { dinoNameTag: "  ", overrideSpawnLimitPercentage: false, spawnWeightMultiplier: 2 }, null],
  ])("writes %s", (_, entry, want) => {
    expect(spawnWeightCodec.format(entry)).toBe(want);
  });

  it("reads an escaped tag back as written", () => {
    const e: SpawnWeight = { dinoNameTag: 'x "y" z', spawnWeightMultiplier: 1.5, overrideSpawnLimitPercentage: false };
    expect(spawnWeightCodec.parse(spawnWeightCodec.format(e)!)).toEqual({ ...e, spawnLimitPercentage: undefined });
  });
});

describe("NPC replacement lines", () => {
  it.each<[string, NpcReplacement | null]>([
    ['(FromClassName="MegaRaptor_Character_BP_C",ToClassName="Dodo_Character_BP_C")', { fromClassName: "MegaRaptor_Character_BP_C", toClassName: "Dodo_Character_BP_C" }],
    ['(FromClassName=" Rex_C ")', { fromClassName: "Rex_C", toClassName: "" }],
    ['(ToClassName="Dodo_C")', null],
  ])("reads %s", (text, want) => {
    expect(npcReplacementCodec.parse(text)).toEqual(want);
  });

  it("writes trimmed classes, an empty target, and nothing for a blank source", () => {
    expect(npcReplacementCodec.format({ fromClassName: " A_C ", toClassName: "" })).toBe('(FromClassName="A_C",ToClassName="")');
    expect(npcReplacementCodec.format({ fromClassName: " ", toClassName: "B_C" })).toBeNull();
  });
});

it("reads pasted lines after their first equals sign, the same line twice giving two entries", () => {
  const line = `DinoSpawnWeightMultipliers=${BRONTO}`;
  expect(parseLinesAfterKey(spawnWeightCodec, `${line}\n\nnot a line\n${line}\n(DinoNameTag=Rex)`).map((e) => e.dinoNameTag)).toEqual(["Bronto", "Bronto", "Rex"]);
});
