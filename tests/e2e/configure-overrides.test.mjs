// Browser tests of the configuration page's Overrides tab: the list editors, the item stat clamps
// and the level progressions, every edit saved and read back from the staged Game.ini, which holds
// hand-written lines the editors cannot read.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, clipboardText, dismissToasts, installFakeServer, killServersOf, prerequisites, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const OVR = { uuid: "55555555-6666-4777-8888-0000000000a7", name: "Overrides", tracking_id: randomBytes(16).toString("hex") };
const KEEP = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Keep_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Stone_C",BaseResourceRequirement=2.0,bCraftingRequireExactResourceType=false)))';
const HAND = "ConfigOverrideItemCraftingCosts=(ItemClassString=Unclosed_C,BaseCraftingResourceRequirements=((";
const EDIT = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Edit_C",BaseCraftingResourceRequirements=())';
const SWAP = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Swap_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Wood_C",BaseResourceRequirement=5,bCraftingRequireExactResourceType=False)))';
const rampOf = (xps) => `(${xps.map((xp, i) => `ExperiencePointsForLevel[${i}]=${xp}`).join(",")})`;
const GAME_INI = [
  "[/Script/ShooterGame.ShooterGameMode]",
  "MaxTribeLogs=400",
  KEEP,
  HAND,
  EDIT,
  SWAP,
  'OverrideNamedEngramEntries=(EngramClassName="EngramEntry_Campfire_C",EngramHidden=True)',
  "OverrideNamedEngramEntries=hand written engram",
  "ExcludeItemIndices=77",
  "ExcludeItemIndices=seventy",
  'ConfigOverrideItemMaxQuantity=(ItemClassString="PrimalItemResource_Wood_C",Quantity=(MaxItemQuantity=200,bIgnoreMultiplier=False))',
  `LevelExperienceRampOverrides=${rampOf([5, 20, 40, 80, 101])}`,
  "OverridePlayerLevelEngramPoints=8",
  "OverridePlayerLevelEngramPoints=9",
  "OverridePlayerLevelEngramPoints=10",
  "",
].join("\r\n");

const ovrLines = (text) => text.split(/\r?\n/).filter((l) => l.trim() !== "");
const ovrKeyLines = (text, key) => ovrLines(text).filter((l) => l.startsWith(`${key}=`));

describe("configuration page Overrides tab", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  const staging = () => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
  const staged = () => readFileSync(join(staging(), "Game.ini"), "utf8");
  const answers = () => join(app.dir, "save-answers.txt");
  const lookups = () => pageLookups(page);
  const section = () => page.locator(".settings-tab");

  before(async () => {
    app = await startUnprivilegedApp((dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "save-answers.txt") }));
    writeFileSync(answers(), "");
    install = installFakeServer(app.dir, OVR.name);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...OVR, install_path: install } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(OVR.tracking_id);
  });

  // A fresh Game.ini, then the page opened on the Overrides tab.
  async function open() {
    writeFileSync(join(staging(), "Game.ini"), GAME_INI);
    chownForApp([`${NOBODY}:${NOBODY}`, join(staging(), "Game.ini")]);
    await page.goto(`${app.origin}/configure?id=${OVR.uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Overrides", exact: true }).click();
    await page.getByRole("heading", { name: "Override Settings", exact: true }).waitFor();
    await dismissToasts(page);
  }
  async function openSection(title) {
    const trigger = page.getByRole("button", { name: title, exact: true });
    if ((await trigger.getAttribute("aria-expanded")) !== "true") await trigger.click();
  }
  async function saveAll() {
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    await until(async () => await lookups().manageChanges().isDisabled(), "nothing left pending");
  }
  const table = (name) => page.getByRole("table", { name, exact: true });
  const editor = (id) => page.locator(`div[data-setting-id="${id}"]`);
  const buttonIn = (id, name) => editor(id).getByRole("button", { name, exact: true });

  it("edits crafting costs, keeping hand-written and untouched lines byte for byte, and resets them", async () => {
    await open();
    await openSection("Crafting Cost");
    const crafting = table("Crafting cost overrides");
    await crafting.waitFor();
    assert.ok(await lookups().manageChanges().isDisabled(), "opening records nothing");
    await crafting.getByText("Unrecognised line").waitFor();
    assert.deepEqual(await axeViolations(page, ".settings-tab"), []);
    await screenshotsAtSizes(page, "configure-overrides-crafting");

    // Another row edited: a blank resource type is left out, a blank class writes nothing.
    await crafting.getByLabel("Item class").nth(1).fill("Edited_C");
    await buttonIn("craftingCostOverrides", "Add Resource").click();
    await buttonIn("craftingCostOverrides", "Add Resource").click();
    await page.getByLabel("Resource", { exact: true }).nth(1).fill("PrimalItemResource_Fiber_C");
    await buttonIn("craftingCostOverrides", "Add Item").click();
    await until(async () => (await crafting.getByLabel("Item class").count()) === 4, "the blank item added");

    // A pasted class differing only in letter case replaces its row.
    await buttonIn("craftingCostOverrides", "Paste").click();
    const paste = lookups().dialog("Paste crafting cost override(s)");
    await paste.getByRole("textbox").fill('ConfigOverrideItemCraftingCosts=(ItemClassString="swap_c",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Metal_C",BaseResourceRequirement=3)))');
    await paste.getByRole("button", { name: "Add", exact: true }).click();
    await paste.waitFor({ state: "hidden" });
    await saveAll();

    assert.deepEqual(ovrKeyLines(staged(), "ConfigOverrideItemCraftingCosts"), [
      KEEP,
      HAND,
      'ConfigOverrideItemCraftingCosts=(ItemClassString="Edited_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Fiber_C",BaseResourceRequirement=1,bCraftingRequireExactResourceType=False)))',
      'ConfigOverrideItemCraftingCosts=(ItemClassString="swap_c",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Metal_C",BaseResourceRequirement=3,bCraftingRequireExactResourceType=False)))',
    ]);
    assert.ok(ovrLines(staged()).includes("OverrideNamedEngramEntries=hand written engram"), "other keys untouched");

    await openSection("Crafting Cost");
    await buttonIn("craftingCostOverrides", "Reset All").click();
    const reset = lookups().dialog("Reset All Crafting Cost Overrides?");
    // The blank item is still a row of the table, though it writes nothing.
    await reset.getByText("This will remove all 5 item entries. This action cannot be undone.").waitFor();
    await reset.getByRole("button", { name: "Reset All", exact: true }).click();
    await page.getByText("No items. Add one to begin.").waitFor();
    await saveAll();
    assert.deepEqual(ovrKeyLines(staged(), "ConfigOverrideItemCraftingCosts"), []);
  });

  it("copies and exports crafting costs, and shows a refused export", async () => {
    await open();
    await openSection("Crafting Cost");
    await table("Crafting cost overrides").waitFor();
    await buttonIn("craftingCostOverrides", "Copy").click();
    let dialog = lookups().dialog("Copy crafting cost overrides");
    await dialog.getByRole("button", { name: "Copy 4 lines", exact: true }).click();
    await until(async () => (await clipboardText(app)) === [KEEP, HAND, EDIT, SWAP].join("\n"), "the lines copied");

    const target = join(app.dir, "exports", "CraftingCostOverrides.txt");
    mkdirSync(join(app.dir, "exports"), { recursive: true });
    chownForApp([`${NOBODY}:${NOBODY}`, join(app.dir, "exports")]);
    const refused = join(app.dir, "locked");
    mkdirSync(refused, { recursive: true });
    // Not writable by the program under any account: under root it runs as another user, under an
    // ordinary account as the folder's owner.
    chmodSync(refused, 0o555);
    writeFileSync(answers(), `${target}\n${join(refused, "CraftingCostOverrides.txt")}\n`);

    await buttonIn("craftingCostOverrides", "Copied").or(buttonIn("craftingCostOverrides", "Copy")).click();
    dialog = lookups().dialog("Copy crafting cost overrides");
    await lookups().newToast(`Crafting cost overrides exported successfully to ${target}`, () => dialog.getByRole("button", { name: "Export & Save", exact: true }).click());
    assert.equal(readFileSync(target, "utf8"), [KEEP, HAND, EDIT, SWAP].join("\n"));
    await lookups().newToast("Failed to export crafting cost overrides", () => dialog.getByRole("button", { name: "Export & Save", exact: true }).click());
    assert.ok(await dialog.getByTestId("copy-preview").isVisible(), "the text stays in the dialog");
    assert.equal(existsSync(join(refused, "CraftingCostOverrides.txt")), false);
    await dialog.getByRole("button", { name: "Close", exact: true }).first().click();
  });

  it("writes engram rules and auto-unlocks, excluded ids, stack sizes and item stat clamps", async () => {
    await open();
    await openSection("Engrams");
    const engrams = table("Engram overrides");
    await engrams.waitFor();
    await page.locator('input[data-setting-id="only-allow"]').check();
    await buttonIn("engramOverrides", "Add Engram").click();
    await engrams.getByLabel("Engram class").nth(1).fill("EngramEntry_StoneHatchet_C");
    await buttonIn("engramOverrides", "Add Engram").click();
    await engrams.getByLabel("Engram class").nth(2).fill("EngramEntry_Spear_C");
    await engrams.getByLabel("Autounlock").nth(2).check();
    await engrams.getByLabel("Auto Unlock Level").nth(2).fill("5");

    await openSection("Exclude ItemIDs from Supply Crates");
    await buttonIn("excludeCrateItemIds", "Paste").click();
    const paste = lookups().dialog("Paste ExcludeItemIndices lines");
    await paste.getByRole("textbox").fill("12, 34 and 12");
    await paste.getByRole("button", { name: "Apply", exact: true }).click();
    await table("Excluded ItemIDs").getByText("34", { exact: true }).waitFor();
    // By keyboard: the add dialog takes digits only and Enter adds; a listed id changes nothing.
    await buttonIn("excludeCrateItemIds", "Add ItemID").focus();
    await page.keyboard.press("Enter");
    const add = lookups().dialog("Add ItemID to exclude");
    await add.getByLabel("ItemID").waitFor();
    await page.keyboard.type("4x");
    await page.keyboard.press("Enter");
    assert.ok(await add.isVisible(), "a non-digit text is refused");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("2");
    await page.keyboard.press("Enter");
    await add.waitFor({ state: "hidden" });
    await table("Excluded ItemIDs").getByText("42", { exact: true }).waitFor();

    await openSection("Stack Sizes");
    const stacks = table("Stack size overrides");
    await stacks.waitFor();
    await buttonIn("stackSizeOverrides", "Add Item").click();
    await stacks.getByLabel("Item class").nth(1).fill("PrimalItemResource_Stone_C");
    await stacks.getByLabel("Max Stack").nth(1).fill("0");

    await openSection("Item Stat Clamping");
    const armor = page.locator('input[type="range"][data-setting-id="itemStatClampArmor"]');
    assert.ok(await armor.isDisabled(), "the sliders wait for the switch");
    await page.locator('input[data-setting-id="clampItemStats"]').check();
    await until(async () => await armor.isEnabled(), "the sliders enabled");
    assert.deepEqual(await axeViolations(page, ".settings-tab"), []);
    await screenshotsAtSizes(page, "configure-overrides-editors");
    await saveAll();

    const game = staged();
    assert.deepEqual(ovrKeyLines(game, "OverrideNamedEngramEntries"), [
      'OverrideNamedEngramEntries=(EngramClassName="EngramEntry_Campfire_C",EngramHidden=True)',
      "OverrideNamedEngramEntries=hand written engram",
      'OverrideNamedEngramEntries=(EngramClassName="EngramEntry_StoneHatchet_C",EngramHidden=False)',
      'OverrideNamedEngramEntries=(EngramClassName="EngramEntry_Spear_C",EngramHidden=False)',
    ]);
    assert.deepEqual(ovrKeyLines(game, "EngramEntryAutoUnlocks"), ['EngramEntryAutoUnlocks=(EngramClassName="EngramEntry_Spear_C",LevelToAutoUnlock=5)']);
    assert.ok(ovrLines(game).includes("bOnlyAllowSpecifiedEngrams=True"));
    assert.deepEqual(ovrKeyLines(game, "ExcludeItemIndices"), ["ExcludeItemIndices=77", "ExcludeItemIndices=seventy", "ExcludeItemIndices=12", "ExcludeItemIndices=34", "ExcludeItemIndices=42"]);
    assert.deepEqual(ovrKeyLines(game, "ConfigOverrideItemMaxQuantity")[1], 'ConfigOverrideItemMaxQuantity=(ItemClassString="PrimalItemResource_Stone_C",Quantity=(MaxItemQuantity=1,bIgnoreMultiplier=False))');
    assert.ok(ovrLines(readFileSync(join(staging(), "GameUserSettings.ini"), "utf8")).includes("ClampItemStats=True"));

    // Off again: the class-only rule goes, the rule with a field stays.
    await openSection("Engrams");
    await page.locator('input[data-setting-id="only-allow"]').uncheck();
    await saveAll();
    assert.deepEqual(ovrKeyLines(staged(), "OverrideNamedEngramEntries"), [
      'OverrideNamedEngramEntries=(EngramClassName="EngramEntry_Campfire_C",EngramHidden=True)',
      "OverrideNamedEngramEntries=hand written engram",
    ]);
  });

  it("reads, extends, pastes and removes the player level progression", async () => {
    await open();
    const levels = table("Custom player levels");
    await levels.waitFor();
    const points = levels.getByLabel(/^Engram Points, level/);
    await until(async () => (await points.count()) === 5, "five levels");
    assert.deepEqual(await points.evaluateAll((els) => els.map((e) => e.value)), ["8", "9", "10", "0", "0"]);
    assert.ok(await lookups().manageChanges().isDisabled(), "reading writes nothing");
    await screenshotsAtSizes(page, "configure-overrides-levels");

    await levels.getByRole("button", { name: "Add level", exact: true }).click();
    await until(async () => (await levels.getByLabel("XP Required, level 6").inputValue()) === "121", "the added level at 121");

    // Keyboard: the cell takes typed digits and writes them once typing rests.
    const xp = levels.getByLabel("XP Required, level 2");
    await xp.focus();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("33");
    await page.keyboard.press("Tab");
    await saveAll();
    assert.deepEqual(ovrKeyLines(staged(), "LevelExperienceRampOverrides"), [`LevelExperienceRampOverrides=${rampOf([5, 33, 40, 80, 101, 121])}`]);
    assert.deepEqual(ovrKeyLines(staged(), "OverridePlayerLevelEngramPoints").length, 6);

    await buttonIn("levelProgressionOverrides", "Paste").click();
    const paste = lookups().dialog("Paste player level overrides");
    await paste.getByRole("textbox").fill(`LevelExperienceRampOverrides=${rampOf(Array.from({ length: 260 }, (_, i) => i * 7))}`);
    await lookups().newToast("Player levels imported successfully (missing engram points filled from defaults and 0 for high levels)", () =>
      paste.getByRole("button", { name: "Apply", exact: true }).click(),
    );

    await page.getByRole("switch", { name: "Enable custom level progressions" }).click();
    await lookups().dialog("Disable Custom Level Progressions?").getByRole("button", { name: "Remove Configuration", exact: true }).click();
    await saveAll();
    assert.deepEqual(ovrKeyLines(staged(), "LevelExperienceRampOverrides"), []);
    assert.deepEqual(ovrKeyLines(staged(), "OverridePlayerLevelEngramPoints"), []);
  });
});
