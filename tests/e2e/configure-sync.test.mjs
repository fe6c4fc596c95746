// Browser tests of the sync of settings to other servers: a section's settings, whole custom INI
// sections and single override entries, from one profile to others whose staged INI files and
// launch arguments are read back from disk (one target's staged folder read-only).
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, dismissToasts, installFakeServer, killServersOf, prerequisites, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const prof = (n, name) => ({ uuid: `77777777-8888-4999-8aaa-00000000000${n}`, name, tracking_id: randomBytes(16).toString("hex") });
const SRC = prof(1, "Sync Source");
const TA = prof(2, "Target Alpha");
const TB = prof(3, "Target Beta");
const RO = prof(4, "Target Locked");
const GM = "[/Script/ShooterGame.ShooterGameMode]";

const BOW_NEW = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Bow_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="PrimalItemResource_Wood_C",BaseResourceRequirement=9,bCraftingRequireExactResourceType=False)))';
const BOW_OLD1 = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Bow_C",BaseCraftingResourceRequirements=())';
const BOW_OLD2 = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Bow_C",BaseCraftingResourceRequirements=((ResourceItemTypeString="X_C",BaseResourceRequirement=1)))';
const PIKE = 'ConfigOverrideItemCraftingCosts=(ItemClassString="Pike_C",BaseCraftingResourceRequirements=())';
const SPAWN = (dino, pct) =>
  `ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesBeach_C",NPCSpawnEntries=((AnEntryName="Beach",EntryWeight=0.5,NPCsToSpawnStrings=("${dino}"))),NPCSpawnLimits=((NPCClassString="${dino}",MaxPercentageOfDesiredNumToAllow=${pct})))`;
const SPAWN_NEW = SPAWN("Rex_Character_BP_C", 0.1);
const SPAWN_OTHER = 'ConfigAddNPCSpawnEntriesContainer=(NPCSpawnEntriesContainerClassString="DinoSpawnEntriesSwamp_C",NPCSpawnEntries=((AnEntryName="Swamp",EntryWeight=1,NPCsToSpawnStrings=("Dodo_Character_BP_C"))),NPCSpawnLimits=((NPCClassString="Dodo_Character_BP_C",MaxPercentageOfDesiredNumToAllow=1)))';
const CRATE = (sets) =>
  `ConfigOverrideSupplyCrateItems=(SupplyCrateClassString="SupplyCrate_Level03_C",MinItemSets=1,MaxItemSets=${sets},NumItemSetsPower=1,bSetsRandomWithoutReplacement=True,bAppendItemSets=False,bAppendPreventIncreasingMinMaxItemSets=False,ItemSets=((SetName="Tools",MinNumItems=1,MaxNumItems=1,NumItemsPower=1,SetWeight=1,bItemsRandomWithoutReplacement=True,ItemEntries=((ItemEntryName="Picks",EntryWeight=1,ItemClassStrings=("PrimalItem_WeaponMetalPick_C"),ItemsWeights=(1),MinQuantity=1,MaxQuantity=1,MinQuality=1,MaxQuality=3,bForceBlueprint=False,ChanceToBeBlueprintOverride=0.25)))))`;

const SOURCE_GUS = [
  "[ServerSettings]",
  "RCONEnabled=False",
  "ServerPassword=sourcepw",
  "[SessionSettings]",
  "SessionName=Source Realm",
  "[/MultiHome]",
  "MultiHome=True",
  "[MyPlugin]",
  "Spawn=Rex",
  "Spawn=Raptor",
  "Enabled=True",
  "",
].join("\r\n");
const TARGET_GUS = (name) => ["[ServerSettings]", "RCONEnabled=False", `ServerPassword=${name}pw`, "[SessionSettings]", `SessionName=${name}`, ""].join("\r\n");
const SOURCE_GAME = [
  GM,
  BOW_NEW,
  "ExcludeItemIndices=77",
  'PreventDinoTameClassNames="Rex_Character_BP_C"',
  'DinoClassDamageMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=2)',
  SPAWN_NEW,
  CRATE(2),
  "",
].join("\r\n");
const TARGET_GAME = [
  GM,
  BOW_OLD1,
  PIKE,
  BOW_OLD2,
  "ExcludeItemIndices=5",
  "ExcludeItemIndices=77",
  'PreventBreedingForClassNames="Rex_Character_BP_C"',
  'TamedDinoClassSpeedMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=3)',
  'TamedDinoClassSpeedMultipliers=(ClassName="Dodo_Character_BP_C",Multiplier=1)',
  SPAWN("Raptor_Character_BP_C", 0.5),
  SPAWN_OTHER,
  SPAWN("Dodo_Character_BP_C", 0.2),
  CRATE(5),
  "",
].join("\r\n");

const lines = (text) => text.split(/\r?\n/).filter((l) => l.trim() !== "");
const keyLines = (text, key) => lines(text).filter((l) => l.startsWith(`${key}=`));
// The lines of one section, header excluded.
function sectionLines(text, name) {
  const out = [];
  let inside = false;
  for (const l of lines(text)) {
    if (/^\[.*\]$/.test(l.trim())) inside = l.trim().toLowerCase() === `[${name.toLowerCase()}]`;
    else if (inside) out.push(l);
  }
  return out;
}

describe("configuration page sync to other servers", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};
  const configDir = (p) => join(installs[p.uuid], "ShooterGame", "Saved", "Config");
  const staging = (p) => join(configDir(p), "WindowsServer", "staging_configs");
  const gus = (p) => readFileSync(join(staging(p), "GameUserSettings.ini"), "utf8");
  const game = (p) => readFileSync(join(staging(p), "Game.ini"), "utf8");
  const launch = (p) => JSON.parse(readFileSync(join(configDir(p), "CommandLineArgs.json"), "utf8"));
  const runCmd = (p) => readFileSync(join(configDir(p), "WindowsServer", "run.cmd"), "utf8");
  const lookups = () => pageLookups(page);
  const dialog = (name) => lookups().dialog(name);

  function stage(p, gusText, gameText) {
    writeFileSync(join(staging(p), "GameUserSettings.ini"), gusText);
    writeFileSync(join(staging(p), "Game.ini"), gameText);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, staging(p)]);
  }
  function stageAll() {
    stage(SRC, SOURCE_GUS, SOURCE_GAME);
    for (const p of [TA, RO]) stage(p, TARGET_GUS(p.name), TARGET_GAME);
    // Beta lacks the excluded ItemID the source holds.
    stage(TB, TARGET_GUS(TB.name), TARGET_GAME.replace("ExcludeItemIndices=77\r\n", ""));
  }

  before(async () => {
    app = await startUnprivilegedApp();
    for (const p of [SRC, TA, TB, RO]) installs[p.uuid] = installFakeServer(app.dir, p.name);
    const src = launch(SRC);
    src.arguments.MULTIHOME = "10.1.2.3";
    src.custom_arguments = { question_mark_commands: ["SessionHeader=Src"], dash_commands: ["ExtraLogs"] };
    writeFileSync(join(configDir(SRC), "CommandLineArgs.json"), JSON.stringify(src, null, 2));
    const own = launch(TA);
    own.custom_arguments = { question_mark_commands: ["Own=1"], dash_commands: [] };
    writeFileSync(join(configDir(TA), "CommandLineArgs.json"), JSON.stringify(own, null, 2));
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    for (const p of [SRC, TA, TB, RO]) await app.invoke("create_profile", { profile: { ...p, install_path: installs[p.uuid] } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const p of [SRC, TA, TB, RO]) killServersOf(p.tracking_id);
  });

  async function open(tab) {
    stageAll();
    await page.goto(`${app.origin}/configure?id=${SRC.uuid}`);
    await waitForFrame(page);
    await page.getByRole("heading", { name: "General Settings", exact: true }).waitFor();
    if (tab) {
      await page.getByRole("tab", { name: tab, exact: true }).click();
      await page.getByRole("heading", { name: `${tab === "Overrides" ? "Override" : tab} Settings`, exact: true }).waitFor();
    }
    await dismissToasts(page);
  }
  const syncButton = (label) => page.getByRole("button", { name: `Sync ${label} to other servers`, exact: true });
  const check = (scope, name) => scope.getByRole("checkbox", { name: new RegExp(`^${name}`) });
  async function stepChecks(name) {
    assert.deepEqual(await axeViolations(page, ".sync-dialog"), [], `axe on ${name}`);
    await screenshotsAtSizes(page, name);
  }

  it("syncs chosen Server Settings to two targets by keyboard, with backups, and leaves the rest", async () => {
    await open();
    const button = syncButton("Server Settings");
    await button.focus();
    await page.keyboard.press("Enter");
    const d = dialog("Sync Server Settings");
    await d.getByText("Select settings and target profiles to sync").waitFor();
    assert.ok(await d.getByRole("button", { name: "Select settings and profiles" }).isDisabled());
    for (const name of ["Session Name", "Multihome"]) {
      await check(d.getByTestId("settings-pick"), name).focus();
      await page.keyboard.press("Space");
    }
    for (const p of [TA, TB]) {
      await check(d.getByTestId("target-profiles"), p.name).focus();
      await page.keyboard.press("Space");
    }
    await d.getByText("2 of 3 profiles selected").waitFor();
    await stepChecks("configure-sync-section-select");
    await d.getByRole("button", { name: "Preview", exact: true }).focus();
    await page.keyboard.press("Enter");

    await d.getByText("2 settings will be copied to 2 servers").waitFor();
    const backup = d.getByRole("checkbox", { name: /^Create backup before overwriting/ });
    assert.ok(await backup.isChecked());
    await d.getByText("Backs up GameUserSettings.ini on each target before its first write").waitFor();
    await stepChecks("configure-sync-section-preview");
    await d.getByRole("button", { name: "Sync 2 settings to 2 servers" }).focus();
    await page.keyboard.press("Enter");

    await d.getByText("Sync Complete", { exact: true }).waitFor();
    await d.getByText("All settings synced successfully").waitFor();
    await stepChecks("configure-sync-section-results");
    await d.getByRole("button", { name: "Done" }).focus();
    await page.keyboard.press("Enter");
    await d.waitFor({ state: "hidden" });

    for (const p of [TA, TB]) {
      const text = gus(p);
      assert.deepEqual(sectionLines(text, "SessionSettings"), ["SessionName=Source Realm"], `${p.name} session name`);
      assert.deepEqual(sectionLines(text, "/MultiHome"), ["MultiHome=True"], `${p.name} MultiHome key`);
      assert.ok(sectionLines(text, "ServerSettings").includes(`ServerPassword=${p.name}pw`), "an unchosen key keeps the target's value");
      const args = await app.invoke("read_cmdline_config", { installPath: installs[p.uuid] });
      const multihome = args.arguments.find((a) => a.name === "MULTIHOME");
      assert.deepEqual([multihome.enabled, multihome.value], [true, "10.1.2.3"], `${p.name} MULTIHOME`);
      assert.ok(runCmd(p).includes("10.1.2.3"), `${p.name} run.cmd rewritten`);
      const backups = readdirSync(staging(p)).filter((f) => f.startsWith("GameUserSettings.ini.backup."));
      assert.equal(backups.length, 1, `${p.name} has one backup beside the file`);
      assert.equal(readFileSync(join(staging(p), backups[0]), "utf8"), TARGET_GUS(p.name), "the backup holds the file as it was");
      assert.equal(readdirSync(staging(p)).filter((f) => f.startsWith("Game.ini.backup.")).length, 0, "an untouched file is not backed up");
    }
    assert.equal(gus(SRC), SOURCE_GUS, "the source unchanged");
  });

  it("adds the source's custom launch arguments and keeps the target's own", async () => {
    await open();
    await syncButton("Command Line Arguments").click();
    const d = dialog("Sync Command Line Arguments");
    await check(d.getByTestId("settings-pick"), "Custom Command Line Arguments").check();
    await check(d.getByTestId("target-profiles"), TA.name).check();
    await d.getByRole("button", { name: "Preview", exact: true }).click();
    await d.getByRole("button", { name: "Sync 1 setting to 1 server" }).click();
    await d.getByText("Sync Complete", { exact: true }).waitFor();
    const custom = launch(TA).custom_arguments;
    assert.deepEqual(custom.question_mark_commands, ["Own=1", "SessionHeader=Src"]);
    assert.deepEqual(custom.dash_commands, ["ExtraLogs"]);
    await d.getByRole("button", { name: "Done" }).click();
  });

  it("shows the read-only target's error per setting and syncs the other", async () => {
    await open();
    chmodSync(staging(RO), 0o555);
    try {
      await syncButton("Server Settings").click();
      const d = dialog("Sync Server Settings");
      await check(d.getByTestId("settings-pick"), "Session Name").check();
      await check(d.getByTestId("target-profiles"), TB.name).check();
      await check(d.getByTestId("target-profiles"), RO.name).check();
      await d.getByRole("button", { name: "Preview", exact: true }).click();
      await d.getByRole("checkbox", { name: /^Create backup before overwriting/ }).uncheck();
      await d.getByRole("button", { name: "Sync 1 setting to 2 servers" }).click();
      await d.getByText("Sync Partially Complete", { exact: true }).waitFor();
      await d.getByText("1 succeeded, 1 failed").waitFor();
      const failed = d.locator(`li[data-profile="${RO.name}"]`);
      assert.match(await failed.innerText(), /0 synced, 1 failed[\s\S]*sessionName: Failed/);
      assert.match(await d.locator(`li[data-profile="${TB.name}"]`).innerText(), /1 synced/);
      await stepChecks("configure-sync-section-failure");
      await d.locator(".modal-footer").getByRole("button", { name: "Close", exact: true }).click();
    } finally {
      chmodSync(staging(RO), 0o755);
    }
    assert.deepEqual(sectionLines(gus(TB), "SessionSettings"), ["SessionName=Source Realm"]);
    assert.deepEqual(sectionLines(gus(RO), "SessionSettings"), [`SessionName=${RO.name}`]);
  });

  it("syncs a custom section with a repeated key: it arrives with both lines", async () => {
    await open();
    const button = syncButton("Custom GameUserSettings.ini sections");
    await button.focus();
    await page.keyboard.press("Enter");
    const d = dialog("Sync Custom GameUserSettings.ini");
    const sections = d.getByTestId("sections-pick");
    await sections.getByText("MyPlugin").waitFor();
    assert.equal(await sections.getByRole("checkbox").count(), 1, "the page's own sections are left out");
    await check(sections, "MyPlugin").focus();
    await page.keyboard.press("Space");
    await check(d.getByTestId("target-profiles"), TA.name).focus();
    await page.keyboard.press("Space");
    await stepChecks("configure-sync-custom-select");
    await d.getByRole("button", { name: "Preview", exact: true }).click();
    await d.getByText("1 section will be copied to 1 server").waitFor();
    await d.getByText("2 keys").waitFor();
    await stepChecks("configure-sync-custom-preview");
    await lookups().newToast("Sections synced successfully", () => d.getByRole("button", { name: "Sync 1 section to 1 server" }).click());
    await d.getByText("Sync Complete", { exact: true }).waitFor();
    assert.deepEqual(sectionLines(gus(TA), "MyPlugin"), ["Spawn=Rex", "Spawn=Raptor", "Enabled=True"]);
    await d.getByRole("button", { name: "Done" }).click();
  });

  it("syncs override entries: replaces in place, skips a held ItemID and rewrites a dino class", async () => {
    await open("Overrides");
    // The crafting cost entry: the target's two values of the class become the one new line.
    await page.getByRole("button", { name: "Crafting Cost", exact: true }).click();
    await page.getByRole("table", { name: "Crafting cost overrides" }).waitFor();
    await page.getByRole("button", { name: "Sync crafting cost entry to other servers" }).first().click();
    let d = dialog("Sync Crafting Cost Entry");
    await d.getByText("Bow_C", { exact: true }).waitFor();
    const alpha = d.locator(`li[data-server="${TA.name}"]`);
    await alpha.getByText("Will replace").waitFor();
    await alpha.getByRole("checkbox").focus();
    await page.keyboard.press("Space");
    await stepChecks("configure-sync-entry-select");
    await d.getByRole("button", { name: "Preview (1)" }).focus();
    await page.keyboard.press("Enter");
    await d.getByText(BOW_NEW).waitFor();
    await d.getByText("Note:").waitFor();
    await stepChecks("configure-sync-entry-preview");
    await d.getByRole("button", { name: "Sync to 1 server" }).focus();
    await page.keyboard.press("Enter");
    await d.getByText("All servers updated successfully").waitFor();
    await d.locator(`li[data-server="${TA.name}"]`).getByText("Replaced").waitFor();
    await stepChecks("configure-sync-entry-results");
    await d.getByRole("button", { name: "Done" }).click();
    assert.deepEqual(keyLines(game(TA), "ConfigOverrideItemCraftingCosts"), [BOW_NEW, PIKE]);

    // The excluded ItemID: Alpha has it and is skipped; Beta lacks it and gets it.
    await page.getByRole("button", { name: "Exclude ItemIDs from Supply Crates", exact: true }).click();
    await page.getByRole("button", { name: "Sync excluded ItemID to other servers" }).first().click();
    d = dialog("Sync Excluded ItemID");
    await d.getByText("ItemID: 77").waitFor();
    await d.locator(`li[data-server="${TA.name}"]`).getByText("Already has").waitFor();
    await d.locator(`li[data-server="${TA.name}"]`).getByRole("checkbox").check();
    await d.locator(`li[data-server="${TB.name}"]`).getByRole("checkbox").check();
    await d.getByRole("button", { name: "Preview (2)" }).click();
    await d.getByRole("button", { name: "Sync to 2 servers" }).click();
    await d.locator(`li[data-server="${TA.name}"]`).getByText("Skipped").waitFor();
    await d.locator(`li[data-server="${TB.name}"]`).getByText("Added").waitFor();
    await d.getByRole("button", { name: "Done" }).click();
    assert.deepEqual(keyLines(game(TA), "ExcludeItemIndices"), ["ExcludeItemIndices=5", "ExcludeItemIndices=77"]);
    assert.deepEqual(keyLines(game(TB), "ExcludeItemIndices"), ["ExcludeItemIndices=5", "ExcludeItemIndices=77"]);

    // The dino class: every one of its eight keys rewritten on the target.
    await page.getByRole("tab", { name: "Dino", exact: true }).click();
    await page.getByRole("button", { name: "Dino Customisation", exact: true }).click();
    await page.getByRole("button", { name: "Sync dino class settings to other servers" }).first().click();
    d = dialog("Sync Dino Class Settings");
    await d.getByText("Prevent taming").waitFor();
    await d.getByText("Wild damage: 2").waitFor();
    await d.locator(`li[data-server="${TA.name}"]`).getByRole("checkbox").check();
    await d.getByRole("button", { name: "Preview (1)" }).click();
    await d.getByRole("button", { name: "Sync to 1 server" }).click();
    await d.locator(`li[data-server="${TA.name}"]`).getByText("Replaced").waitFor();
    await d.getByRole("button", { name: "Done" }).click();
    const after = game(TA);
    assert.deepEqual(keyLines(after, "PreventDinoTameClassNames"), ['PreventDinoTameClassNames="Rex_Character_BP_C"']);
    assert.deepEqual(keyLines(after, "PreventBreedingForClassNames"), []);
    assert.deepEqual(keyLines(after, "DinoClassDamageMultipliers"), ['DinoClassDamageMultipliers=(ClassName="Rex_Character_BP_C",Multiplier=2)']);
    assert.deepEqual(keyLines(after, "TamedDinoClassSpeedMultipliers"), ['TamedDinoClassSpeedMultipliers=(ClassName="Dodo_Character_BP_C",Multiplier=1)']);
  });

  it("syncs a map spawner container and a supply crate: the target's values of the class become the one line", async () => {
    await open("Overrides");
    for (const [section, member, title, key, expected] of [
      ["Map Spawner", "map spawner entry", "Sync Map Spawner Entry", "ConfigAddNPCSpawnEntriesContainer", [SPAWN_NEW, SPAWN_OTHER]],
      ["Supply Crates", "supply crate entry", "Sync Supply Crate Entry", "ConfigOverrideSupplyCrateItems", [CRATE(2)]],
    ]) {
      await page.getByRole("button", { name: section, exact: true }).click();
      await page.getByRole("button", { name: `Sync ${member} to other servers` }).first().click();
      const d = dialog(title);
      const alpha = d.locator(`li[data-server="${TA.name}"]`);
      await alpha.getByText("Will replace").waitFor();
      await alpha.getByRole("checkbox").check();
      await d.getByRole("button", { name: "Preview (1)" }).click();
      await d.getByRole("button", { name: "Sync to 1 server" }).click();
      await alpha.getByText("Replaced").waitFor();
      await d.getByRole("button", { name: "Done" }).click();
      assert.deepEqual(keyLines(game(TA), key), expected, section);
    }
  });

  // Last: it leaves an edit pending.
  it("disables every sync button while an edit is unsaved", async () => {
    await open();
    await page.locator('input[data-setting-id="sessionName"]').fill("Pending Name");
    await until(async () => await lookups().manageChanges().isEnabled(), "the edit pending");
    const blocked = async (button) => {
      await until(async () => await button.isDisabled(), "the sync button disabled");
      assert.equal(await button.locator("xpath=..").getAttribute("title"), "Save or discard changes before syncing");
    };
    await blocked(syncButton("Server Settings"));
    await blocked(syncButton("Custom GameUserSettings.ini sections"));
    await page.getByRole("tab", { name: "Overrides", exact: true }).click();
    await page.getByRole("button", { name: "Crafting Cost", exact: true }).click();
    await blocked(page.getByRole("button", { name: "Sync crafting cost entry to other servers" }).first());
    await blocked(syncButton("Crafting Cost"));
    // Last: the Mods tab may open its own prompt above the page, which hides the cards from the
    // accessibility tree, so the cards' buttons are found by their section.
    await page.getByRole("tab", { name: "Mods", exact: true }).click();
    await blocked(page.locator('[data-sync-section="modIDs"] button'));
    await blocked(page.locator('[data-sync-section="passiveModIDs"] button'));
  });
});
