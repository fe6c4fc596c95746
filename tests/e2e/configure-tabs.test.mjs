// Browser tests of the configuration page's settings tabs: every tab and section opened, an edit
// in each saved and read back from the staged files, the rules that tie fields together, the
// memorial names, the cluster fields, and a refused write.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, killServersOf, prerequisites, repoRoot, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const FIXTURES = join(repoRoot, "tests", "data", "config");
const MAIN = { uuid: "55555555-6666-4777-8888-000000000001", name: "Tabbed", tracking_id: randomBytes(16).toString("hex") };
const CLUSTER_FOLDER = "/srv/clusters/tabbed";

const TABS = [
  ["General", "General Settings"],
  ["Rules", "Rules Settings"],
  ["Player", "Player Settings"],
  ["Dino", "Dino Settings"],
  ["Environment", "Environment Settings"],
  ["Structures", "Structure Settings"],
  ["Cluster", "Cluster Settings"],
];

const UI_CONFIGURE = join(repoRoot, "ui", "src", "pages", "configure");
const CONFIG_TABS_FILES = { General: "general", Rules: "rules", Player: "player", Dino: "dino", Environment: "environment", Structures: "structures", Cluster: "cluster" };
const configTabsCatalogue = new Map(
  ["general", "rules", "player", "dino", "environment", "structures", "cluster"].flatMap((c) =>
    JSON.parse(readFileSync(join(UI_CONFIGURE, "catalogue", `${c}.json`), "utf8")).map((r) => [r.id, r]),
  ),
);
// The fields of a tab whose settings live in GameUserSettings.ini, with their catalogue records.
function configTabsGusFields(label) {
  const tab = JSON.parse(readFileSync(join(UI_CONFIGURE, "sections", `${CONFIG_TABS_FILES[label]}.json`), "utf8"));
  return tab.sections
    .flatMap((s) => s.panel.flatMap((g) => g.fields ?? []))
    .map((field) => ({ field, record: configTabsCatalogue.get(field.id) }))
    .filter(({ record }) => record?.storage === "ini" && record.fileType === "GameUserSettings");
}

const configTabsLines = (text) => text.split(/\r?\n/).filter((l) => l.trim() !== "");
// A file's lines with those of the given keys left out, to compare everything an edit must not touch.
const configTabsOthers = (lines, keys) => lines.filter((l) => !keys.some((k) => l.toLowerCase().startsWith(`${k.toLowerCase()}=`)));

describe("configuration page settings tabs", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  const config = () => join(install, "ShooterGame", "Saved", "Config");
  const staging = () => join(config(), "WindowsServer", "staging_configs");
  const staged = (file) => readFileSync(join(staging(), file), "utf8");
  const launch = () => JSON.parse(readFileSync(join(config(), "CommandLineArgs.json"), "utf8"));

  before(async () => {
    app = await startUnprivilegedApp((dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "folder-answers.txt") }));
    writeFileSync(join(app.dir, "folder-answers.txt"), `${CLUSTER_FOLDER}\n`);
    chmodSync(join(app.dir, "folder-answers.txt"), 0o644);
    install = installFakeServer(app.dir, MAIN.name);
    const settings = readFileSync(join(FIXTURES, "GameUserSettings.real.ini"), "utf8").replace(
      "ServerPVE=False\r\n",
      'ServerPVE=False\r\nBadWordListURL="https://example.com/bad.txt"\r\n',
    );
    writeFileSync(join(config(), "WindowsServer", "GameUserSettings.ini"), settings);
    writeFileSync(join(staging(), "GameUserSettings.ini"), settings);
    copyFileSync(join(FIXTURES, "Game.real.ini"), join(staging(), "Game.ini"));
    writeFileSync(join(staging(), "Game.ini"), `${staged("Game.ini")}bDisablePhotoMode=TRUE\r\nValgueroMemorialEntries=;;Name1;;Name2;\r\n`);
    const args = JSON.parse(readFileSync(join(FIXTURES, "CommandLineArgs.default.json"), "utf8"));
    args.arguments.ServerRCONOutputTribeLogs = true;
    writeFileSync(join(config(), "CommandLineArgs.json"), JSON.stringify(args, null, 2));
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...MAIN, install_path: install } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(MAIN.tracking_id);
  });

  const lookups = () => pageLookups(page);
  const control = (id) => page.locator(`input[data-setting-id="${id}"]`);
  const box = (id) => page.locator(`div[data-setting-id="${id}"] .slider-box`);
  const trigger = (title) => page.getByRole("button", { name: title, exact: true });

  async function open() {
    await page.goto(`${app.origin}/configure?id=${MAIN.uuid}`);
    await waitForFrame(page);
    await page.locator('[data-accordion-value="server-settings"]').waitFor();
    await until(async () => await page.locator('input[data-setting-id="rconPort"]').isEnabled(), "the settings loaded");
  }
  async function showTab(label, heading) {
    await page.getByRole("tab", { name: label, exact: true }).click();
    await page.getByRole("heading", { name: heading, exact: true }).waitFor();
  }
  async function openSection(title) {
    if ((await trigger(title).getAttribute("aria-expanded")) !== "true") await trigger(title).click();
  }
  async function openEverySection() {
    const closed = page.locator('.settings-accordion-trigger[aria-expanded="false"]');
    while ((await closed.count()) > 0) await closed.first().click();
  }
  async function saveAll(toast = "Configuration saved successfully") {
    await lookups().manageChanges().click();
    await lookups().newToast(toast, () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
  }

  it("opens every tab and section without recording anything, and saves an edit made in each", async () => {
    await open();
    const gusBefore = configTabsLines(staged("GameUserSettings.ini"));
    const gameBefore = configTabsLines(staged("Game.ini"));
    for (const [label, heading] of TABS) {
      await showTab(label, heading);
      await openEverySection();
      assert.ok(await lookups().manageChanges().isDisabled(), `nothing pending on ${label}`);
      assert.deepEqual(await axeViolations(page, ".settings-tab"), [], `axe on ${label}`);
      await screenshotsAtSizes(page, `configure-tab-${label.toLowerCase()}`);
    }

    // A change undone records nothing.
    await showTab("General", "General Settings");
    await openSection("Logging");
    await openSection("Word Filtering");
    await control("adminLogging").check();
    assert.ok(await lookups().manageChanges().isEnabled());
    await control("adminLogging").uncheck();
    await until(async () => await lookups().manageChanges().isDisabled(), "the undone change dropped");

    await control("adminLogging").check();
    assert.equal(await control("badWordListUrl").inputValue(), "https://example.com/bad.txt");
    await control("badWordListUrl").fill("https://example.com/other.txt");
    await showTab("Rules", "Rules Settings");
    await openSection("Tribe Settings");
    await box("maxTribeLogs").fill("450");
    await showTab("Player", "Player Settings");
    await openSection("Basic Multipliers");
    await box("xpMultiplier").fill("3.5");
    await showTab("Dino", "Dino Settings");
    await box("maxTamedDinos").fill("4000");
    await showTab("Environment", "Environment Settings");
    await control("disableWeatherFog").check();
    await showTab("Structures", "Structure Settings");
    await openSection("Pick Up Settings");
    await control("alwaysAllowStructurePickup").check();
    await showTab("Cluster", "Cluster Settings");
    await openSection("Tribute Uploads");
    await control("preventUploadItems").check();
    await saveAll();

    const gus = configTabsLines(staged("GameUserSettings.ini"));
    const gusKeys = ["AdminLogging", "BadWordListURL", "XPMultiplier", "MaxTamedDinos", "DisableWeatherFog", "AlwaysAllowStructurePickup", "PreventUploadItems"];
    for (const line of ["AdminLogging=True", 'BadWordListURL="https://example.com/other.txt"', "XPMultiplier=3.5", "MaxTamedDinos=4000", "DisableWeatherFog=True", "AlwaysAllowStructurePickup=True", "PreventUploadItems=True"])
      assert.ok(gus.includes(line), `${line} in GameUserSettings.ini`);
    assert.deepEqual(configTabsOthers(gus, gusKeys), configTabsOthers(gusBefore, gusKeys));
    const game = configTabsLines(staged("Game.ini"));
    assert.ok(game.includes("MaxTribeLogs=450"));
    assert.deepEqual(configTabsOthers(game, ["MaxTribeLogs"]), configTabsOthers(gameBefore, ["MaxTribeLogs"]));

    await open();
    await showTab("Rules", "Rules Settings");
    await openSection("Tribe Settings");
    assert.equal(await box("maxTribeLogs").inputValue(), "450");
    await showTab("Player", "Player Settings");
    await openSection("Basic Multipliers");
    assert.equal(await box("xpMultiplier").inputValue(), "3.5");
    assert.ok(await lookups().manageChanges().isDisabled());
  });

  it("ties the logging pair, photo mode and the PvP respawn sliders to their switches", async () => {
    await open();
    await openSection("Logging");
    // As loaded: the RCON output is on and the server log's tribe logs off; nothing is corrected.
    assert.ok(await control("serverRconOutputTribeLogs").isChecked());
    assert.equal(await control("serverGameLogIncludeTribeLogs").isChecked(), false);
    assert.ok(await control("serverGameLogIncludeTribeLogs").isDisabled());
    assert.ok(await lookups().manageChanges().isDisabled());
    await control("serverRconOutputTribeLogs").uncheck();
    assert.ok(await control("serverGameLogIncludeTribeLogs").isEnabled());
    await control("serverRconOutputTribeLogs").check();
    assert.ok(await control("serverGameLogIncludeTribeLogs").isChecked());
    assert.ok(await control("serverGameLogIncludeTribeLogs").isDisabled());

    await showTab("Rules", "Rules Settings");
    assert.ok(await control("photoModeRangeLimit").isDisabled(), "TRUE counts as on");
    await openSection("PvP Respawn Settings");
    await box("increasePvPRespawnIntervalBaseAmount").fill("90");
    await control("bIncreasePvPRespawnInterval").uncheck();
    for (const id of ["increasePvPRespawnIntervalBaseAmount", "increasePvPRespawnIntervalCheckPeriod", "increasePvPRespawnIntervalMultiplier"])
      assert.ok(await control(id).isDisabled(), `${id} disabled`);
    await saveAll();
    const game = configTabsLines(staged("Game.ini"));
    for (const line of ["IncreasePvPRespawnIntervalBaseAmount=90", "bIncreasePvPRespawnInterval=False"]) assert.ok(game.includes(line), `${line} in Game.ini`);
    const args = launch().arguments;
    assert.ok(args.ServerRCONOutputTribeLogs);
    assert.ok(Object.keys(args).some((k) => k.toLowerCase() === "servergamelogincludetribelogs"), JSON.stringify(args));
  });

  it("keeps the spawn switches apart and edits the memorial names", async () => {
    await open();
    await showTab("Dino", "Dino Settings");
    const four = ["noDinosExceptForcedSpawn", "noDinosExceptStreamingSpawn", "noDinosExceptManualSpawn", "noDinosExceptWaterSpawn"];
    await control("noDinosExceptForcedSpawn").check();
    for (const id of four.slice(1)) assert.ok(await control(id).isDisabled(), `${id} held by the forced spawn`);
    await control("noDinos").check();
    assert.equal(await control("noDinosExceptForcedSpawn").isChecked(), false);
    for (const id of four) assert.ok(await control(id).isDisabled(), `${id} held by No Dinos`);
    await control("noDinos").uncheck();
    assert.ok(await control("noDinosExceptWaterSpawn").isEnabled());

    await showTab("Environment", "Environment Settings");
    await openSection("Valguero");
    const count = page.getByTestId("memorial-count");
    assert.equal(await count.innerText(), "2 Names Added");
    const name = page.getByPlaceholder("Enter name...");
    await name.fill("Name1");
    await page.getByText("This name is already in the list.").waitFor();
    assert.ok(await page.getByRole("button", { name: "Add", exact: true }).isDisabled());
    await name.fill("Name3");
    await name.press("Enter");
    assert.equal(await count.innerText(), "3 Names Added");
    await page.getByLabel("Search Memorial Entries").fill("name3");
    assert.equal(await count.innerText(), "3 Names Added • 1 matching");
    await lookups().button("Clear").click();
    for (const n of ["Name1", "Name2", "Name3"]) await page.getByRole("button", { name: `Remove ${n}` }).click();
    await page.getByText("No names added yet").waitFor();
    await saveAll();
    assert.ok(!staged("Game.ini").includes("ValgueroMemorialEntries"), "the key removed with the last name");
  });

  it("generates a cluster id, takes the chosen folder and shows the expiry badges", async () => {
    await open();
    await showTab("Cluster", "Cluster Settings");
    await lookups().button("Generate random UUID").click();
    const id = await control("clusterId").inputValue();
    assert.match(id, /^[0-9a-f]{32}$/);
    await lookups().button("Browse for directory").click();
    await until(async () => (await control("clusterDirOverride").inputValue()) === CLUSTER_FOLDER, "the chosen folder written");

    await openSection("Cluster Tribute Options");
    const badge = (setting) => page.getByTestId(`duration-${setting}`);
    assert.equal(await badge("tributeItemExpirationSeconds").innerText(), "1d 0h");
    for (const [seconds, text] of [
      ["604800", "7d 0h"],
      ["3600", "1h 0m"],
      ["600", "10m"],
      ["3601", "1h 0m 1s"],
    ]) {
      await box("tributeItemExpirationSeconds").fill(seconds);
      await until(async () => (await badge("tributeItemExpirationSeconds").innerText()) === text, `the badge ${text}`);
    }
    await saveAll();
    const saved = JSON.stringify(launch());
    assert.ok(saved.includes(id) && saved.includes(CLUSTER_FOLDER), saved);
    assert.ok(configTabsLines(staged("GameUserSettings.ini")).includes("TributeItemExpirationSeconds=3601"));
  });

  it("saves a new value for every GameUserSettings.ini field of the tabs, touching no other line", async () => {
    await open();
    const before = configTabsLines(staged("GameUserSettings.ini"));
    const edited = [];
    for (const [label, heading] of TABS) {
      await showTab(label, heading);
      await openEverySection();
      for (const { field, record } of configTabsGusFields(label)) {
        // The time picker is the one editor left out: it has no single box to type into.
        if (field.editor === "time") continue;
        const input = control(field.id);
        if (await input.isDisabled()) continue;
        let written;
        if (field.editor === "checkbox") {
          written = (await input.isChecked()) ? "False" : "True";
          await input.setChecked(written === "True");
        } else if (field.editor === "slider" || field.editor === "duration") {
          written = String((await box(field.id).inputValue()) === String(field.max) ? field.min : field.max);
          await box(field.id).fill(written);
        } else if (field.editor === "quoted-url" || field.editor === "text") {
          const address = `https://example.com/${field.id}.txt`;
          await input.fill(address);
          written = field.editor === "quoted-url" ? `"${address}"` : address;
        } else continue;
        edited.push({ label, heading, field, key: record.key, written });
      }
    }
    assert.ok(edited.length > 100, `${edited.length} fields edited`);
    await saveAll();

    const after = configTabsLines(staged("GameUserSettings.ini"));
    for (const e of edited) assert.ok(after.includes(`${e.key}=${e.written}`), `${e.key}=${e.written} in GameUserSettings.ini`);
    const keys = edited.map((e) => e.key);
    // Settings of a section the file did not have yet bring its header along.
    const added = after.filter((l) => /^\[.*\]$/.test(l) && !before.includes(l));
    assert.deepEqual(added, ["[Ragnarok]"]);
    assert.deepEqual(
      configTabsOthers(after, keys).filter((l) => !added.includes(l)),
      configTabsOthers(before, keys),
    );

    await open();
    for (const [label, heading] of TABS) {
      await showTab(label, heading);
      await openEverySection();
      for (const e of edited.filter((x) => x.label === label)) {
        if (e.field.editor === "checkbox") assert.equal(await control(e.field.id).isChecked(), e.written === "True", e.field.id);
        else if (e.field.editor === "quoted-url") assert.equal(await control(e.field.id).inputValue(), e.written.slice(1, -1), e.field.id);
        else if (e.field.editor === "text") assert.equal(await control(e.field.id).inputValue(), e.written, e.field.id);
        else assert.equal(await box(e.field.id).inputValue(), e.written, e.field.id);
      }
    }
    assert.ok(await lookups().manageChanges().isDisabled());
  });

  it("moves between section headers by keyboard", async () => {
    await open();
    await showTab("Structures", "Structure Settings");
    await trigger("Basic Settings").focus();
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "section-auto-decay-header");
    await page.keyboard.press("End");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "section-bloodforge-header");
    await page.keyboard.press("Enter");
    assert.equal(await trigger("Blood Forge").getAttribute("aria-expanded"), "true");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "BloodforgeReinforceExtraDurability");
  });

  // Last: it leaves a Rules edit pending.
  it("reports a refused write and keeps the edit", async () => {
    await open();
    await showTab("Rules", "Rules Settings");
    await openSection("Tribe Settings");
    await box("maxTribeLogs").fill("475");
    chmodSync(join(staging(), "Game.ini"), 0o444);
    chmodSync(staging(), 0o555);
    try {
      await saveAll("Failed to save configuration");
    } finally {
      chmodSync(staging(), 0o755);
      chmodSync(join(staging(), "Game.ini"), 0o644);
    }
    assert.equal(await box("maxTribeLogs").inputValue(), "475");
    assert.ok(await lookups().manageChanges().isEnabled());
    assert.ok(configTabsLines(staged("Game.ini")).includes("MaxTribeLogs=450"));
  });
});
