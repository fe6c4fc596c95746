// Typing into the Overrides tab's list editors with long lists against short ones: one profile
// whose Game.ini holds 3,000 crafting-cost and 2,000 engram lines, one with 10 of each. In rounds
// that alternate the two, 20 characters are typed one at a time into the first crafting class
// cell, each timed from the input event to the next frame; reports the medians of the rounds' p95
// and their spread. Target: the long lists at most 1.5 times the short ones.
// Run: node bench/override_editing.mjs (VAM_APP_PATH names the program).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { installFakeServer, startApp, startBrowser, waitForFrame } from "../tests/e2e/harness.mjs";

const ROUNDS = 5;
const CHARACTERS = 20;
const hex = (n) => n.toString(16).padStart(32, "0");

function gameIni(crafting, engrams) {
  const lines = ["[/Script/ShooterGame.ShooterGameMode]"];
  for (let i = 0; i < crafting; i++)
    lines.push(
      `ConfigOverrideItemCraftingCosts=(ItemClassString="PrimalItem_Bench${i}_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Stone_C",BaseResourceRequirement=${i % 50},bCraftingRequireExactResourceType=False)))`,
    );
  for (let i = 0; i < engrams; i++) lines.push(`OverrideNamedEngramEntries=(EngramClassName="EngramEntry_Bench${i}_C",EngramHidden=True,EngramPointsCost=${i % 30})`);
  return `${lines.join("\r\n")}\r\n`;
}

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
  for (const [name, crafting, engrams, n] of [
    ["long", 3000, 2000, 1],
    ["short", 10, 10, 2],
  ]) {
    const install = installFakeServer(app.dir, `overrides-${name}`);
    writeFileSync(join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", "Game.ini"), gameIni(crafting, engrams));
    profiles[name] = `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
    await app.invoke("create_profile", { profile: { uuid: profiles[name], name: `Overrides ${name}`, install_path: install, tracking_id: hex(n) } });
  }
  const page = await browser.page();
  // The typed edits stay unsaved: leaving the page for the next round answers the prompt.
  page.on("dialog", (d) => void d.accept());
  await page.goto(app.url);
  await waitForFrame(page);

  const cell = 'div[data-setting-id="craftingCostOverrides"] input[aria-label="Item class"]';
  async function openEditors(uuid) {
    await page.goto(`${app.origin}/configure?id=${uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Overrides", exact: true }).click();
    for (const title of ["Crafting Cost", "Engrams"]) await page.getByRole("button", { name: title, exact: true }).click();
    await page.locator(cell).first().waitFor();
    await page.locator('div[data-setting-id="engramOverrides"] input[aria-label="Engram class"]').first().waitFor();
  }

  const results = { long: [], short: [] };
  for (let r = 0; r < ROUNDS; r++)
    for (const name of r % 2 === 0 ? ["long", "short"] : ["short", "long"]) {
      await openEditors(profiles[name]);
      results[name].push(p95(await typeTimed(page, cell, CHARACTERS)));
    }

  const result = {
    rounds: ROUNDS,
    longKeyP95MedianMs: median(results.long),
    longKeyP95SpreadMs: spread(results.long),
    shortKeyP95MedianMs: median(results.short),
    shortKeyP95SpreadMs: spread(results.short),
    ratio: median(results.long) / median(results.short),
  };
  console.log(JSON.stringify(result));
  const ok = result.ratio <= 1.5;
  console.log(ok ? "within the target" : "OUTSIDE the target");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
