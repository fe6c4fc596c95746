// Browser tests of the supply crate overrides of the Overrides tab, every edit saved and read back
// from the staged Game.ini, which holds a crate whose only set is empty and a line the editor
// cannot read.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, clipboardText, dismissToasts, installFakeServer, killServersOf, prerequisites, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, saveAllChanges, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const CRATES = { uuid: "55555555-6666-4777-8888-0000000000c3", name: "Crates", tracking_id: randomBytes(16).toString("hex") };
const CRATE_KEY = "ConfigOverrideSupplyCrateItems";
const crateTuple = (cls, maxSets) =>
  `(SupplyCrateClassString="${cls}",MinItemSets=1,MaxItemSets=${maxSets},NumItemSetsPower=1,bSetsRandomWithoutReplacement=True,bAppendItemSets=False,bAppendPreventIncreasingMinMaxItemSets=False,ItemSets=((SetName="Tools",MinNumItems=1,MaxNumItems=1,NumItemsPower=1,SetWeight=1,bItemsRandomWithoutReplacement=True,ItemEntries=((ItemEntryName="Picks",EntryWeight=1,ItemClassStrings=("PrimalItem_WeaponMetalPick_C","PrimalItem_WeaponStonePick_C"),ItemsWeights=(1,0.5),MinQuantity=1,MaxQuantity=1,MinQuality=1,MaxQuality=3,bForceBlueprint=False,ChanceToBeBlueprintOverride=0.25)))))`;
const CRATE_FULL = `${CRATE_KEY}=${crateTuple("SupplyCrate_Level03_C", 2)}`;
const CRATE_EMPTY_SET = `${CRATE_KEY}=(SupplyCrateClassString="SupplyCrate_Cave_C",MinItemSets=1.0,MaxItemSets=1.0,ItemSets=((SetName="Nothing yet",MinNumItems=1,MaxNumItems=1,ItemEntries=())))`;
const CRATE_HAND = `${CRATE_KEY}=(SupplyCrateClassString="SupplyCrate_Hand_C",ItemSets=((SetName="open"`;
const CRATES_GAME_INI = ["[/Script/ShooterGame.ShooterGameMode]", "MaxTribeLogs=400", CRATE_FULL, CRATE_EMPTY_SET, CRATE_HAND, ""].join("\r\n");

const crateLines = (text) => text.split(/\r?\n/).filter((l) => l.startsWith(`${CRATE_KEY}=`));

describe("configuration page supply crate overrides", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  const staging = () => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
  const staged = () => readFileSync(join(staging(), "Game.ini"), "utf8");
  const answers = () => join(app.dir, "save-answers.txt");
  const lookups = () => pageLookups(page);
  const editor = () => page.locator('div[data-setting-id="supplyCrateOverrides"]');
  const table = (name) => editor().getByRole("table", { name, exact: true });
  const heading = (text) => editor().getByRole("heading", { name: text, exact: true });

  before(async () => {
    app = await startUnprivilegedApp((dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "save-answers.txt") }));
    writeFileSync(answers(), "");
    install = installFakeServer(app.dir, CRATES.name);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...CRATES, install_path: install } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(CRATES.tracking_id);
  });

  // A fresh Game.ini, then the page opened on the Overrides tab with the crates shown.
  async function openCrates() {
    writeFileSync(join(staging(), "Game.ini"), CRATES_GAME_INI);
    chownForApp([`${NOBODY}:${NOBODY}`, join(staging(), "Game.ini")]);
    await page.goto(`${app.origin}/configure?id=${CRATES.uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Overrides", exact: true }).click();
    await page.getByRole("heading", { name: "Override Settings", exact: true }).waitFor();
    await dismissToasts(page);
    const trigger = page.getByRole("button", { name: "Supply Crates", exact: true });
    if ((await trigger.getAttribute("aria-expanded")) !== "true") await trigger.click();
    await table("Supply crates").getByText("Unrecognised line").waitFor();
  }
  const saveAll = () => saveAllChanges(page);
  // Presses Tab until the button `name` has the focus.
  async function tabTo(name) {
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      if ((await page.evaluate(() => document.activeElement?.textContent?.trim() ?? "")) === name) return;
    }
    throw new Error(`Tab never reached ${name}`);
  }
  const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");

  it("follows the selection through the four tables and keeps the stored line of the crate whose only set is empty", async () => {
    await openCrates();
    assert.ok(await lookups().manageChanges().isDisabled(), "opening records nothing");
    await heading("Item sets for: (select a crate)").waitFor();

    await table("Supply crates").getByLabel("Supply crate", { exact: true }).first().click();
    await heading("Item sets for: SupplyCrate_Level03_C").waitFor();
    await table("Item sets").getByLabel("Description").first().click();
    await heading("Item set entries for: Tools").waitFor();
    await table("Item set entries").getByLabel("Description").first().click();
    await heading("Items for entry: Picks").waitFor();
    const items = table("Items").getByLabel("Item", { exact: true });
    assert.deepEqual(await items.evaluateAll((els) => els.map((e) => e.value)), ["PrimalItem_WeaponMetalPick_C", "PrimalItem_WeaponStonePick_C"]);
    assert.deepEqual(await axeViolations(page, '[data-setting-id="supplyCrateOverrides"]'), []);
    await editor().scrollIntoViewIfNeeded();
    await screenshotsAtSizes(page, "configure-supply-crates");

    // The crate with the empty set: its own flag changed, it still has nothing complete to write.
    await table("Supply crates").getByLabel("Supply crate", { exact: true }).nth(1).click();
    await heading("Item set entries for: (select a set)").waitFor();
    await table("Supply crates").getByLabel("Append item sets").nth(1).check();
    await editor().getByText("Incomplete", { exact: true }).waitFor();
    // An edit elsewhere, by keyboard: the first crate's maximum sets.
    await table("Supply crates").getByLabel("Max itemsets").first().focus();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("3");
    await saveAll();
    assert.deepEqual(crateLines(staged()), [`${CRATE_KEY}=${crateTuple("SupplyCrate_Level03_C", 3)}`, CRATE_EMPTY_SET, CRATE_HAND]);
  });

  it("writes nothing for a new crate until its first item, reached by keyboard through the four tables, writes the whole line", async () => {
    await openCrates();
    await editor().getByRole("button", { name: "Add Crate", exact: true }).focus();
    await page.keyboard.press("Enter");
    assert.equal(await focusedLabel(), "Supply crate");
    await page.keyboard.type("SupplyCrate_New_C");
    await heading("Item sets for: SupplyCrate_New_C").waitFor();

    await tabTo("Add Set");
    await page.keyboard.press("Enter");
    assert.equal(await focusedLabel(), "Description");
    await page.keyboard.type("Water");
    await heading("Item set entries for: Water").waitFor();

    await tabTo("Add Entry");
    await page.keyboard.press("Enter");
    assert.equal(await focusedLabel(), "Description");
    await page.keyboard.type("Wells");
    await heading("Items for entry: Wells").waitFor();

    await tabTo("Add Item");
    await page.keyboard.press("Enter");
    assert.equal(await focusedLabel(), "Item");
    assert.ok(await lookups().manageChanges().isDisabled(), "an incomplete new crate writes nothing");
    await page.keyboard.type("PrimalItemStructure_WaterWell_C");
    await until(async () => !(await lookups().manageChanges().isDisabled()), "the new crate's line recorded");
    await saveAll();
    assert.deepEqual(crateLines(staged()), [
      CRATE_FULL,
      CRATE_EMPTY_SET,
      CRATE_HAND,
      `${CRATE_KEY}=(SupplyCrateClassString="SupplyCrate_New_C",MinItemSets=1,MaxItemSets=1,NumItemSetsPower=1,bSetsRandomWithoutReplacement=False,bAppendItemSets=False,bAppendPreventIncreasingMinMaxItemSets=False,ItemSets=((SetName="Water",MinNumItems=1,MaxNumItems=1,NumItemsPower=1,SetWeight=1,bItemsRandomWithoutReplacement=False,ItemEntries=((ItemEntryName="Wells",EntryWeight=1,ItemClassStrings=("PrimalItemStructure_WaterWell_C"),ItemsWeights=(1),MinQuantity=1,MaxQuantity=1,MinQuality=1,MaxQuality=1,bForceBlueprint=False,ChanceToBeBlueprintOverride=0)))))`,
    ]);
  });

  it("pastes a bare tuple over the crate of its class, copies and exports the lines and shows the line a delete removes", async () => {
    await openCrates();
    const pasted = crateTuple("supplycrate_level03_c", 5);
    await editor().getByRole("button", { name: "Paste", exact: true }).click();
    const paste = lookups().dialog("Paste supply crate override(s)");
    await paste.getByRole("textbox").fill(`nothing to read here\n${pasted}`);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await paste.getByRole("button", { name: "Apply", exact: true }).click();
    await paste.waitFor({ state: "hidden" });
    const lines = [`${CRATE_KEY}=${pasted}`, CRATE_EMPTY_SET, CRATE_HAND];

    const target = join(app.dir, "exports", "SupplyCrateOverrides.txt");
    mkdirSync(join(app.dir, "exports"), { recursive: true });
    chownForApp([`${NOBODY}:${NOBODY}`, join(app.dir, "exports")]);
    appendFileSync(answers(), `${target}\n`);
    await editor().getByRole("button", { name: "Copy", exact: true }).click();
    const copy = lookups().dialog("Copy supply crate overrides");
    await lookups().newToast(`Supply crate overrides exported successfully to ${target}`, () => copy.getByRole("button", { name: "Export & Save", exact: true }).click());
    assert.equal(readFileSync(target, "utf8"), lines.join("\n"));
    await copy.getByRole("button", { name: "Copy 3 lines", exact: true }).click();
    await until(async () => (await clipboardText(app)) === lines.join("\n"), "the lines copied");
    await copy.waitFor({ state: "hidden" });

    await table("Supply crates").getByRole("button", { name: "Delete supply crate override" }).nth(1).click();
    const confirm = lookups().dialog("Delete this supply crate override?");
    await confirm.getByText(CRATE_EMPTY_SET, { exact: true }).waitFor();
    await confirm.getByRole("button", { name: "Copy INI Line", exact: true }).click();
    await until(async () => (await clipboardText(app)) === CRATE_EMPTY_SET, "the crate's line copied");
    await confirm.getByRole("button", { name: "Delete", exact: true }).click();
    await confirm.waitFor({ state: "hidden" });
    await saveAll();
    assert.deepEqual(crateLines(staged()), [`${CRATE_KEY}=${pasted}`, CRATE_HAND]);
  });
});
