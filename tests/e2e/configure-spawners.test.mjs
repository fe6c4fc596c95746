// Browser tests of the nested list editors of Game.ini outside the Overrides tab, every edit saved
// and read back from the staged Game.ini, which holds lines the editors cannot read.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, clipboardText, dismissToasts, installFakeServer, killServersOf, prerequisites, screenshot, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const SPAWN = { uuid: "55555555-6666-4777-8888-0000000000b4", name: "Spawners", tracking_id: randomBytes(16).toString("hex") };
const HARVEST_NEG = 'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Stone_C",Multiplier=-1)';
const HARVEST_HAND = "HarvestResourceItemAmountClassMultipliers=(ClassName=,Multiplier=2";
const HARVEST_THATCH = 'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)';
const DINO_BRED = 'PreventBreedingForClassNames="Bred_Character_BP_C"';
const DINO_REX = 'DinoClassDamageMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=2.0)';
const DINO_HAND = "TamedDinoClassSpeedMultipliers=(ClassName=Rex_Character_BP_C,Multiplier=fast)";
const WEIGHT_BRONTO = "DinoSpawnWeightMultipliers=(DinoNameTag=Bronto,SpawnWeightMultiplier=10.0)";
const SPAWN_GAME_INI = ["[/Script/ShooterGame.ShooterGameMode]", "MaxTribeLogs=400", HARVEST_NEG, HARVEST_HAND, HARVEST_THATCH, DINO_BRED, DINO_REX, DINO_HAND, WEIGHT_BRONTO, ""].join("\r\n");

const spawnKeyLines = (text, key) => text.split(/\r?\n/).filter((l) => l.startsWith(`${key}=`));

describe("configuration page nested list editors", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  const staging = () => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
  const staged = () => readFileSync(join(staging(), "Game.ini"), "utf8");
  const answers = () => join(app.dir, "save-answers.txt");
  const lookups = () => pageLookups(page);

  before(async () => {
    app = await startUnprivilegedApp((dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "save-answers.txt") }));
    writeFileSync(answers(), "");
    install = installFakeServer(app.dir, SPAWN.name);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...SPAWN, install_path: install } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(SPAWN.tracking_id);
  });

  // A fresh Game.ini, then the page opened on a tab with one of its sections open.
  async function openOn(tab, heading, sectionTitle, gameIni = SPAWN_GAME_INI) {
    writeFileSync(join(staging(), "Game.ini"), gameIni);
    chownForApp([`${NOBODY}:${NOBODY}`, join(staging(), "Game.ini")]);
    await page.goto(`${app.origin}/configure?id=${SPAWN.uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: tab, exact: true }).click();
    await page.getByRole("heading", { name: heading, exact: true }).waitFor();
    await dismissToasts(page);
    const trigger = page.getByRole("button", { name: sectionTitle, exact: true });
    if ((await trigger.getAttribute("aria-expanded")) !== "true") await trigger.click();
  }
  async function saveAll() {
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    await until(async () => await lookups().manageChanges().isDisabled(), "nothing left pending");
  }
  const harvest = () => page.locator('div[data-setting-id="harvestAmountClassMultipliers"]');

  it("edits harvest amounts: a negative multiplier is kept as stored and a typed 75 is written as 75", async () => {
    await openOn("Environment", "Environment Settings", "Harvest");
    const table = page.getByRole("table", { name: "Harvest amount multipliers", exact: true });
    await table.waitFor();
    await table.getByText("Unrecognised line").waitFor();
    assert.ok(await lookups().manageChanges().isDisabled(), "opening records nothing");
    assert.equal(await table.getByLabel("Multiplier slider").first().inputValue(), "0");
    assert.equal(await table.getByLabel("Multiplier", { exact: true }).first().inputValue(), "-1");
    assert.deepEqual(await axeViolations(page, '[data-setting-id="harvestAmountClassMultipliers"]'), []);
    await harvest().scrollIntoViewIfNeeded();
    await screenshotsAtSizes(page, "configure-harvest-amounts");

    // By keyboard: the thatch row's box takes 75, beyond the slider's end.
    await table.getByLabel("Multiplier", { exact: true }).nth(1).focus();
    await page.keyboard.press("Control+a");
    await page.keyboard.type("75");
    await until(async () => (await table.getByLabel("Multiplier slider").nth(1).inputValue()) === "50", "the slider at its end");
    await saveAll();
    assert.deepEqual(spawnKeyLines(staged(), "HarvestResourceItemAmountClassMultipliers"), [
      HARVEST_NEG,
      HARVEST_HAND,
      'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=75)',
    ]);
  });

  it("copies and exports harvest amounts through the save dialog", async () => {
    await openOn("Environment", "Environment Settings", "Harvest");
    await page.getByRole("table", { name: "Harvest amount multipliers", exact: true }).waitFor();
    const target = join(app.dir, "exports", "HarvestAmountMultipliers.txt");
    mkdirSync(join(app.dir, "exports"), { recursive: true });
    chownForApp([`${NOBODY}:${NOBODY}`, join(app.dir, "exports")]);
    // The save dialog answers the file's lines in turn, one per dialog of the whole run.
    appendFileSync(answers(), `${target}\n`);

    await harvest().getByRole("button", { name: "Copy", exact: true }).focus();
    await page.keyboard.press("Enter");
    const dialog = lookups().dialog("Copy Harvest Amount Multipliers");
    await dialog.waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await lookups().newToast(`Harvest amount multipliers exported successfully to ${target}`, () => dialog.getByRole("button", { name: "Export & Save", exact: true }).click());
    assert.equal(readFileSync(target, "utf8"), [HARVEST_NEG, HARVEST_HAND, HARVEST_THATCH].join("\n"));
    await dialog.getByRole("button", { name: "Copy 3 lines", exact: true }).click();
    await until(async () => (await clipboardText(app)) === [HARVEST_NEG, HARVEST_HAND, HARVEST_THATCH].join("\n"), "the lines copied");
    await dialog.waitFor({ state: "hidden" });
  });

  const dinoTable = () => page.getByRole("table", { name: "Per-class customisation", exact: true });
  const dinoPaste = () => lookups().dialog("Paste dino class customisation");

  it("reads dino classes, pastes a speed for a new class and writes all eight keys", async () => {
    await openOn("Dino", "Dino Settings", "Dino Customisation");
    const table = dinoTable();
    await table.waitFor();
    await table.getByText("Unrecognised line").waitFor();
    const bred = table.locator("tr", { has: page.locator('input[value="Bred_Character_BP_C"]') });
    assert.equal(await bred.getByLabel("Tameable").isChecked(), true, "a breeding-only class stays tameable");
    assert.equal(await bred.getByLabel("Breedable").isChecked(), false);
    assert.deepEqual(await axeViolations(page, '[data-setting-id="dinoClassCustomisation"]'), []);
    await page.locator(".dino-customisation").scrollIntoViewIfNeeded();
    await screenshotsAtSizes(page, "configure-dino-classes");

    // By keyboard: Paste opens the dialog, the text is typed and Apply takes it.
    await page.locator('[data-setting-id="dinoClassCustomisation"]').getByRole("button", { name: "Paste", exact: true }).focus();
    await page.keyboard.press("Enter");
    await dinoPaste().getByRole("textbox").waitFor();
    await dinoPaste().getByRole("textbox").fill('TamedDinoClassSpeedMultipliers=(ClassName="Raptor_Character_BP_C",Multiplier=1.8)');
    await dinoPaste().getByRole("button", { name: "Apply", exact: true }).click();
    await dinoPaste().waitFor({ state: "hidden" });
    const raptor = table.locator("tr", { has: page.locator('input[value="Raptor_Character_BP_C"]') });
    assert.equal(await raptor.getByLabel("Speed Multiplier (Tamed)").inputValue(), "1.8");
    await saveAll();
    const lines = staged().split(/\r?\n/);
    assert.deepEqual(lines.filter((l) => /^(PreventDinoTameClassNames|PreventBreedingForClassNames|DinoClass|TamedDinoClass)/.test(l)), [
      DINO_BRED,
      DINO_REX,
      DINO_HAND,
      'TamedDinoClassSpeedMultipliers=(ClassName="Raptor_Character_BP_C",Multiplier=1.8)',
    ]);
  });

  it("lists a pasted line of another key as not understood and exports the dino classes", async () => {
    await openOn("Dino", "Dino Settings", "Dino Customisation");
    await dinoTable().waitFor();
    const foreign = 'HarvestResourceItemAmountClassMultipliers=(ClassName="PrimalItemResource_Thatch_C",Multiplier=2.0)';
    await page.locator('[data-setting-id="dinoClassCustomisation"]').getByRole("button", { name: "Paste", exact: true }).click();
    await dinoPaste().getByRole("textbox").fill(foreign);
    await dinoPaste().getByRole("button", { name: "Apply", exact: true }).click();
    await dinoPaste().getByRole("alert").filter({ hasText: "Not understood:" }).getByText(foreign, { exact: true }).waitFor();
    await dinoPaste().getByRole("button", { name: "Cancel", exact: true }).click();
    await dinoPaste().waitFor({ state: "hidden" });
    assert.ok(await lookups().manageChanges().isDisabled(), "no row changed");

    const target = join(app.dir, "exports", "DinoClassCustomisation.txt");
    mkdirSync(join(app.dir, "exports"), { recursive: true });
    chownForApp([`${NOBODY}:${NOBODY}`, join(app.dir, "exports")]);
    appendFileSync(answers(), `${target}\n`);
    await page.locator('[data-setting-id="dinoClassCustomisation"]').getByRole("button", { name: "Copy", exact: true }).click();
    const dialog = lookups().dialog("Copy dino class customisation");
    await lookups().newToast(`Dino class customisation exported successfully to ${target}`, () => dialog.getByRole("button", { name: "Export & Save", exact: true }).click());
    assert.equal(readFileSync(target, "utf8"), [DINO_BRED, DINO_REX, DINO_HAND].join("\n"));
    await dialog.getByRole("button", { name: "Close", exact: true }).first().click();
    await dialog.waitFor({ state: "hidden" });
  });

  it("writes spawn weights without a percentage unless overridden, appends pasted ones and adds NPC replacements", async () => {
    await openOn("Dino", "Dino Settings", "Dino Customisation");
    const weights = page.getByRole("table", { name: "Dino spawn weight multipliers", exact: true });
    await weights.waitFor();
    const weightEditor = page.locator('[data-setting-id="dinoSpawnWeightMultipliers"]');
    // A percentage typed under the override, then the override turned off again.
    await weights.getByLabel("Override Spawn Limit").first().check();
    await weights.getByLabel("Spawn Limit Percentage").first().fill("0.3");
    await weights.getByLabel("Override Spawn Limit").first().uncheck();
    assert.ok(await weights.getByLabel("Spawn Limit Percentage").first().isDisabled());

    const pasted = 'DinoSpawnWeightMultipliers=(DinoNameTag="Rex",SpawnWeightMultiplier=0.5,OverrideSpawnLimitPercentage=True,SpawnLimitPercentage=0.1)';
    await weightEditor.getByRole("button", { name: "Paste", exact: true }).click();
    const paste = lookups().dialog("Paste spawn weight multipliers");
    await paste.getByRole("textbox").fill(`${pasted}\n${pasted}`);
    await paste.getByRole("button", { name: "Apply", exact: true }).click();
    await paste.waitFor({ state: "hidden" });
    await until(async () => (await weights.getByLabel("Dino Name Tag").count()) === 3, "both pasted rows added");

    const npc = page.locator('[data-setting-id="npcReplacements"]');
    await npc.getByRole("button", { name: "Add Row", exact: true }).click();
    await npc.getByLabel("From ClassName").fill(" MegaRaptor_Character_BP_C ");
    await npc.getByLabel("To ClassName").fill("Dodo_Character_BP_C");
    await saveAll();
    assert.deepEqual(spawnKeyLines(staged(), "DinoSpawnWeightMultipliers"), ['DinoSpawnWeightMultipliers=(DinoNameTag="Bronto",SpawnWeightMultiplier=10)', pasted, pasted]);
    assert.deepEqual(spawnKeyLines(staged(), "NPCReplacements"), ['NPCReplacements=(FromClassName="MegaRaptor_Character_BP_C",ToClassName="Dodo_Character_BP_C")']);
  });

  const SPAWNER_ADD_BEACH =
    'ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesBeach_C",NPCSpawnEntries=((AnEntryName="Rexes",EntryWeight=0.5,NPCsToSpawnStrings=("Rex_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Rex_Character_BP_C",MaxPercentageOfDesiredNumToAllow=0.1)))';
  const SPAWNER_HAND = 'ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="Half_C",NPCSpawnEntries=(';
  const SPAWNER_SUB_SWAMP =
    'ConfigSubtractNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesSwamp_C",NPCSpawnEntries=((NPCsToSpawnStrings=("Sarco_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Sarco_Character_BP_C")))';
  const SPAWNER_OVR_CAVE =
    'ConfigOverrideNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesCave_C",NPCSpawnEntries=((AnEntryName="Bats",EntryWeight=1.0,NPCsToSpawnStrings=("Bat_Character_BP_C"))),NPCSpawnLimits=())';
  const SPAWNER_GAME_INI = ["[/Script/ShooterGame.ShooterGameMode]", "MaxTribeLogs=400", SPAWNER_ADD_BEACH, SPAWNER_HAND, SPAWNER_SUB_SWAMP, SPAWNER_OVR_CAVE, ""].join("\r\n");
  const spawnerEditor = () => page.locator('[data-setting-id="mapSpawnerOverrides"]');
  const spawnerTable = () => page.getByRole("table", { name: "Map spawn containers", exact: true });
  const spawnerRow = (cls) => spawnerTable().locator("tr", { has: page.locator(`input[value="${cls}"]`) });
  const spawnerLists = () => ({
    add: spawnKeyLines(staged(), "ConfigAddNPCSpawnEntriesContainer"),
    subtract: spawnKeyLines(staged(), "ConfigSubtractNPCSpawnEntriesContainer"),
    override: spawnKeyLines(staged(), "ConfigOverrideNPCSpawnEntriesContainer"),
  });
  async function openSpawners() {
    await openOn("Overrides", "Override Settings", "Map Spawner", SPAWNER_GAME_INI);
    await spawnerTable().waitFor();
    await spawnerTable().getByText("Unrecognised line").waitFor();
  }

  it("moves an add container switched to override to the override key in one write, other lines as stored", async () => {
    await openSpawners();
    assert.ok(await lookups().manageChanges().isDisabled(), "opening records nothing");
    // Subtract lines are read first, then add lines, then override lines.
    assert.deepEqual(await spawnerTable().getByLabel("Spawner", { exact: true }).evaluateAll((els) => els.map((e) => e.value)), [
      "DinoSpawnEntriesSwamp_C",
      "DinoSpawnEntriesBeach_C",
      "DinoSpawnEntriesCave_C",
    ]);
    assert.deepEqual(await axeViolations(page, '[data-setting-id="mapSpawnerOverrides"]'), []);
    // Each size with the editor scrolled into its view.
    for (const [width, height] of [
      [1600, 1000],
      [1024, 700],
    ]) {
      await page.setViewportSize({ width, height });
      await spawnerEditor().evaluate((el) => el.scrollIntoView({ block: "start" }));
      await screenshot(page, `configure-map-spawner-${width}x${height}`);
    }
    await page.setViewportSize({ width: 1600, height: 1000 });

    await spawnerRow("DinoSpawnEntriesBeach_C").getByLabel("Type", { exact: true }).selectOption("override");
    await page.getByRole("heading", { name: "Editing: DinoSpawnEntriesBeach_C", exact: true }).waitFor();
    assert.equal(await page.getByRole("table", { name: "Spawn entries", exact: true }).getByLabel("Max %").inputValue(), "0.1");
    await saveAll();
    assert.deepEqual(spawnerLists(), {
      add: [SPAWNER_HAND],
      subtract: [SPAWNER_SUB_SWAMP],
      override: [SPAWNER_ADD_BEACH.replace("ConfigAddNPCSpawnEntriesContainer=", "ConfigOverrideNPCSpawnEntriesContainer="), SPAWNER_OVR_CAVE],
    });
  });

  it("writes a dino listed by two entries of a subtract container once in its limits, without a percentage", async () => {
    await openSpawners();
    await spawnerRow("DinoSpawnEntriesSwamp_C").getByLabel("Spawner", { exact: true }).click();
    await page.getByRole("heading", { name: "Editing: DinoSpawnEntriesSwamp_C", exact: true }).waitFor();
    // By keyboard: Add Entry, then the new entry's dino typed into its input.
    await spawnerEditor().getByRole("button", { name: "Add Entry", exact: true }).focus();
    await page.keyboard.press("Enter");
    const entries = page.getByRole("table", { name: "Spawn entries", exact: true });
    await until(async () => (await entries.getByLabel("Dino", { exact: true }).count()) === 2, "the new entry drawn");
    assert.ok(await entries.getByLabel("Weight").nth(1).isDisabled(), "a subtract entry has no weight");
    assert.ok(await entries.getByLabel("Max %").nth(1).isDisabled(), "nor a percentage");
    await entries.getByLabel("Dino", { exact: true }).nth(1).focus();
    await page.keyboard.type("Sarco_Character_BP_C");
    await saveAll();
    assert.deepEqual(spawnerLists(), {
      add: [SPAWNER_ADD_BEACH, SPAWNER_HAND],
      subtract: [
        'ConfigSubtractNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesSwamp_C",NPCSpawnEntries=((NPCsToSpawnStrings=("Sarco_Character_BP_C")),(NPCsToSpawnStrings=("Sarco_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Sarco_Character_BP_C")))',
      ],
      override: [SPAWNER_OVR_CAVE],
    });
  });

  it("pastes a container, shows the line a delete removes and copies it with Copy INI Line", async () => {
    await openSpawners();
    const pastedLine =
      'ConfigSubtractNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesSnow_C",NPCSpawnEntries=((NPCsToSpawnStrings=("Ptero_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Ptero_Character_BP_C")))';
    await spawnerEditor().getByRole("button", { name: "Paste", exact: true }).click();
    const paste = lookups().dialog("Paste map spawner entry(ies)");
    await paste.getByRole("textbox").fill(`${pastedLine}\nnot a container`);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await paste.getByRole("button", { name: "Apply", exact: true }).click();
    await paste.waitFor({ state: "hidden" });
    await page.getByRole("heading", { name: "Editing: DinoSpawnEntriesSnow_C", exact: true }).waitFor();

    // By keyboard: the cave container's delete button opens the confirmation.
    await spawnerRow("DinoSpawnEntriesCave_C").getByRole("button", { name: "Delete map spawner container", exact: true }).focus();
    await page.keyboard.press("Enter");
    const confirm = lookups().dialog("Delete this map spawner container?");
    await confirm.getByText("Removing this entry will clear the container for DinoSpawnEntriesCave_C (override).", { exact: true }).waitFor();
    await confirm.getByText("Entries: 1", { exact: true }).waitFor();
    assert.equal(await confirm.locator("pre").textContent(), SPAWNER_OVR_CAVE);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await confirm.getByRole("button", { name: "Copy INI Line", exact: true }).focus();
    await page.keyboard.press("Enter");
    await until(async () => (await clipboardText(app)) === SPAWNER_OVR_CAVE, "the line copied");
    await confirm.getByRole("button", { name: "Delete", exact: true }).click();
    await confirm.waitFor({ state: "hidden" });
    await saveAll();
    assert.deepEqual(spawnerLists(), { add: [SPAWNER_ADD_BEACH, SPAWNER_HAND], subtract: [SPAWNER_SUB_SWAMP, pastedLine], override: [] });
  });

  it("copies the selected container by keyboard and exports all of them in table order", async () => {
    await openSpawners();
    const target = join(app.dir, "exports", "map_spawner_overrides.txt");
    mkdirSync(join(app.dir, "exports"), { recursive: true });
    chownForApp([`${NOBODY}:${NOBODY}`, join(app.dir, "exports")]);
    appendFileSync(answers(), `${target}\n`);

    await spawnerEditor().getByRole("button", { name: "Copy", exact: true }).focus();
    await page.keyboard.press("Enter");
    const dialog = lookups().dialog("Copy map spawner overrides");
    // The first container is selected when the editor opens, so the dialog starts with it.
    await until(async () => (await dialog.getByTestId("copy-preview").textContent()) === SPAWNER_SUB_SWAMP, "the selected line previewed");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await dialog.getByRole("button", { name: "Copy 1 line", exact: true }).focus();
    await page.keyboard.press("Enter");
    await dialog.waitFor({ state: "hidden" });
    await until(async () => (await clipboardText(app)) === SPAWNER_SUB_SWAMP, "the line copied");

    await spawnerEditor().getByRole("button", { name: "Copy", exact: true }).click();
    await dialog.getByRole("radio", { name: "All (4)", exact: true }).check();
    const all = [SPAWNER_SUB_SWAMP, SPAWNER_ADD_BEACH, SPAWNER_HAND, SPAWNER_OVR_CAVE];
    await lookups().newToast(`Map spawner overrides exported successfully to ${target}`, () => dialog.getByRole("button", { name: "Export & Save", exact: true }).click());
    assert.equal(readFileSync(target, "utf8"), all.join("\n"));
    await dialog.getByRole("button", { name: "Close", exact: true }).first().click();
    await dialog.waitFor({ state: "hidden" });
  });
});
