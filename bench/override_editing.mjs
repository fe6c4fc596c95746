// Typing into the Overrides tab's list editors with long lists against short ones, two cases:
// - crafting: one profile whose Game.ini holds 3,000 crafting-cost and 2,000 engram lines, one
//   with 10 of each; typed into the first crafting class cell;
// - crates: 2,000 supply-crate lines and 1,000 spawner container lines against 10 of each; typed
//   into the first supply crate class cell.
// In rounds that alternate the long and the short profile, 20 characters are typed one at a time,
// each timed from the input event to the next frame; reports per case the medians of the rounds'
// p95 and their spread. Target: the long lists at most 1.5 times the short ones.
// Run: node bench/override_editing.mjs (VAM_APP_PATH names the program).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { installFakeServer, startApp, startBrowser, waitForFrame } from "../tests/e2e/harness.mjs";

const ROUNDS = 5;
const CHARACTERS = 20;
const hex = (n) => n.toString(16).padStart(32, "0");

function craftingIni(crafting, engrams) {
  const lines = ["[/Script/ShooterGame.ShooterGameMode]"];
  for (let i = 0; i < crafting; i++)
    lines.push(
      `ConfigOverrideItemCraftingCosts=(ItemClassString="PrimalItem_Bench${i}_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Stone_C",BaseResourceRequirement=${i % 50},bCraftingRequireExactResourceType=False)))`,
    );
  for (let i = 0; i < engrams; i++) lines.push(`OverrideNamedEngramEntries=(EngramClassName="EngramEntry_Bench${i}_C",EngramHidden=True,EngramPointsCost=${i % 30})`);
  return `${lines.join("\r\n")}\r\n`;
}

const SPAWNER_KEYS = ["ConfigAddNPCSpawnEntriesContainer", "ConfigSubtractNPCSpawnEntriesContainer", "ConfigOverrideNPCSpawnEntriesContainer"];
function cratesIni(crates, spawners) {
  const lines = ["[/Script/ShooterGame.ShooterGameMode]"];
  for (let i = 0; i < crates; i++)
    lines.push(
      `ConfigOverrideSupplyCrateItems=(SupplyCrateClassString="SupplyCrate_Bench${i}_C",MinItemSets=1,MaxItemSets=2,NumItemSetsPower=1,bSetsRandomWithoutReplacement=True,bAppendItemSets=False,bAppendPreventIncreasingMinMaxItemSets=False,ItemSets=((SetName="Set${i}",MinNumItems=1,MaxNumItems=2,NumItemsPower=1,SetWeight=1,bItemsRandomWithoutReplacement=True,ItemEntries=((ItemEntryName="Entry${i}",EntryWeight=1,ItemClassStrings=("PrimalItem_Bench${i}_C","PrimalItemResource_Stone_C"),ItemsWeights=(1,${i % 7}),MinQuantity=1,MaxQuantity=${(i % 20) + 1},MinQuality=1,MaxQuality=3,bForceBlueprint=False,ChanceToBeBlueprintOverride=0.1)))))`,
    );
  for (let i = 0; i < spawners; i++)
    lines.push(
      `${SPAWNER_KEYS[i % 3]}=(NPCSpawnEntriesContainerClassString="DinoSpawnEntries_Bench${i}_C",NPCSpawnEntries=((AnEntryName="Bench${i}",EntryWeight=1,NPCsToSpawnStrings=("Rex_Character_BP_C","Raptor_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Rex_Character_BP_C",MaxPercentageOfDesiredNumToAllow=0.1),(NPCClassString="Raptor_Character_BP_C")))`,
    );
  return `${lines.join("\r\n")}\r\n`;
}

// Each case: the Game.ini of a profile with long or short lists, the sections to open, the cell
// typed into and the cells that show the editors drawn.
const CASES = [
  {
    name: "crafting",
    gameIni: (long) => (long ? craftingIni(3000, 2000) : craftingIni(10, 10)),
    sections: ["Crafting Cost", "Engrams"],
    cell: 'div[data-setting-id="craftingCostOverrides"] input[aria-label="Item class"]',
    drawn: ['div[data-setting-id="engramOverrides"] input[aria-label="Engram class"]'],
  },
  {
    name: "crates",
    gameIni: (long) => (long ? cratesIni(2000, 1000) : cratesIni(10, 10)),
    sections: ["Supply Crates", "Map Spawner"],
    cell: 'div[data-setting-id="supplyCrateOverrides"] input[aria-label="Supply crate"]',
    drawn: [],
  },
];

// Characters appended one by one to the input `selector`, each timed to the next frame.
function typeTimed(page, selector, count) {
  return page.evaluate(
    ({ selector, count }) =>
      (async () => {
        const input = document.querySelector(selector);
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const out = [];
        for (let i = 0; i < count; i++) {
          await new Promise((r) => setTimeout(r, 20));
          out.push(
            await new Promise((resolve) => {
              const t0 = performance.now();
              setter.call(input, `${input.value}${String.fromCharCode(97 + (i % 26))}`);
              input.dispatchEvent(new Event("input", { bubbles: true }));
              requestAnimationFrame(() => resolve(performance.now() - t0));
            }),
          );
        }
        return out;
      })(),
    { selector, count },
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
const spread = (xs) => Math.max(...xs) - Math.min(...xs);

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  const profiles = {};
  let n = 0;
  for (const c of CASES)
    for (const name of ["long", "short"]) {
      n++;
      const install = installFakeServer(app.dir, `overrides-${c.name}-${name}`);
      writeFileSync(join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", "Game.ini"), c.gameIni(name === "long"));
      profiles[`${c.name}-${name}`] = `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
      await app.invoke("create_profile", { profile: { uuid: profiles[`${c.name}-${name}`], name: `Overrides ${c.name} ${name}`, install_path: install, tracking_id: hex(n) } });
    }
  const page = await browser.page();
  // The typed edits stay unsaved: leaving the page for the next round answers the prompt.
  page.on("dialog", (d) => void d.accept());
  await page.goto(app.url);
  await waitForFrame(page);

  async function openEditors(c, uuid) {
    await page.goto(`${app.origin}/configure?id=${uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Overrides", exact: true }).click();
    for (const title of c.sections) await page.getByRole("button", { name: title, exact: true }).click();
    await page.locator(c.cell).first().waitFor();
    for (const drawn of c.drawn) await page.locator(drawn).first().waitFor();
  }

  const results = {};
  let ok = true;
  for (const c of CASES) {
    const times = { long: [], short: [] };
    for (let r = 0; r < ROUNDS; r++)
      for (const name of r % 2 === 0 ? ["long", "short"] : ["short", "long"]) {
        await openEditors(c, profiles[`${c.name}-${name}`]);
        times[name].push(p95(await typeTimed(page, c.cell, CHARACTERS)));
      }
    results[c.name] = {
      rounds: ROUNDS,
      longKeyP95MedianMs: median(times.long),
      longKeyP95SpreadMs: spread(times.long),
      shortKeyP95MedianMs: median(times.short),
      shortKeyP95SpreadMs: spread(times.short),
      ratio: median(times.long) / median(times.short),
    };
    ok &&= results[c.name].ratio <= 1.5;
  }
  console.log(JSON.stringify(results));
  console.log(ok ? "within the target" : "OUTSIDE the target");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
