// Browser tests of the custom INI section editors of the configuration page's General tab and of
// "Sync Key": every edit saved and read back from the staged files, repeated keys kept whole.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, clipboardText, dismissToasts, installFakeServer, killServersOf, outputDir, prerequisites, screenshot, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const customIniProfile = (n, name) => ({ uuid: `66666666-7777-4888-9999-0000000000c${n}`, name, tracking_id: randomBytes(16).toString("hex") });
const SOURCE = customIniProfile(1, "Custom Source");
const TARGETS = [customIniProfile(2, "Target One"), customIniProfile(3, "Target Two"), customIniProfile(4, "Target Locked")];
const SOURCE_GUS = [
  "[ServerSettings]",
  "RCONEnabled=False",
  "",
  "[MyPlugin]",
  "Enabled=True",
  "Mode=Fast",
  "Mode=Slow",
  "Mode=Off",
  "",
  "[Other]",
  "A=1",
  "B=2",
  "B=3",
  "",
].join("\r\n");
const SOURCE_GAME = ["[/Script/ShooterGame.ShooterGameMode]", "MaxTribeLogs=400", "", "[/Script/MyMod.Custom]", "Level=5", "Level=6", ""].join("\r\n");
const TARGET_GUS = ["[ServerSettings]", "RCONEnabled=False", "", "[MyPlugin]", "Mode=Old", "Keep=Yes", ""].join("\r\n");

// The non-empty lines of one section, or null when the file has no such section.
function customIniSection(text, name) {
  const lines = text.split(/\r?\n/).map((l) => l.trim());
  const start = lines.findIndex((l) => l.toLowerCase() === `[${name.toLowerCase()}]`);
  if (start < 0) return null;
  const out = [];
  for (const l of lines.slice(start + 1)) {
    if (l.startsWith("[")) break;
    if (l !== "") out.push(l);
  }
  return out;
}

describe("configuration page custom INI sections", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = new Map();
  const staging = (p) => join(installs.get(p.uuid), "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
  const staged = (p, file) => readFileSync(join(staging(p), file), "utf8");
  const lookups = () => pageLookups(page);
  const editor = (file) => page.getByTestId(`custom-ini-${file}`);
  // The editor at both window sizes, its section scrolled to the top each time.
  async function editorShots(file, name) {
    await dismissToasts(page);
    for (const [width, height] of [
      [1600, 1000],
      [1024, 700],
    ]) {
      await page.setViewportSize({ width, height });
      await editor(file).evaluate((el) => el.closest(".settings-accordion-item").scrollIntoView({ block: "start" }));
      await screenshot(page, `${name}-${width}x${height}`);
    }
    await page.setViewportSize({ width: 1600, height: 1000 });
  }
  const sectionRow = (file, name) => page.locator(`tr[data-setting-id="custom-ini-section|${file}|${encodeURIComponent(name)}"]`);

  before(async () => {
    app = await startUnprivilegedApp();
    for (const p of [SOURCE, ...TARGETS]) installs.set(p.uuid, installFakeServer(app.dir, p.name));
    for (const t of TARGETS) writeFileSync(join(staging(t), "GameUserSettings.ini"), TARGET_GUS);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    for (const p of [SOURCE, ...TARGETS]) await app.invoke("create_profile", { profile: { ...p, install_path: installs.get(p.uuid) } });
    // The last target refuses every write into its staged files.
    chmodSync(join(staging(TARGETS[2]), "GameUserSettings.ini"), 0o444);
    chmodSync(staging(TARGETS[2]), 0o555);
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    // The locked target's folder is made removable again, as an ordinary account cannot remove it.
    chmodSync(staging(TARGETS[2]), 0o755);
    await browser?.close();
    await app?.stop();
    for (const p of [SOURCE, ...TARGETS]) killServersOf(p.tracking_id);
  });

  async function open(title) {
    writeFileSync(join(staging(SOURCE), "GameUserSettings.ini"), SOURCE_GUS);
    writeFileSync(join(staging(SOURCE), "Game.ini"), SOURCE_GAME);
    chownForApp([`${NOBODY}:${NOBODY}`, join(staging(SOURCE), "GameUserSettings.ini"), join(staging(SOURCE), "Game.ini")]);
    await page.goto(`${app.origin}/configure?id=${SOURCE.uuid}`);
    await waitForFrame(page);
    await page.getByRole("heading", { name: "General Settings", exact: true }).waitFor();
    const trigger = page.getByRole("button", { name: title, exact: true });
    if ((await trigger.getAttribute("aria-expanded")) !== "true") await trigger.click();
    await dismissToasts(page);
  }
  async function saveAll() {
    await until(async () => await lookups().manageChanges().isEnabled(), "the edits recorded");
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    await until(async () => await lookups().manageChanges().isDisabled(), "nothing left pending");
  }

  it("adds, renames and edits keys of GameUserSettings.ini sections, keeping repeated values", async () => {
    await open("Custom GameUserSettings.ini");
    const gus = editor("GameUserSettings");
    await sectionRow("GameUserSettings", "MyPlugin").waitFor();
    assert.equal(await sectionRow("GameUserSettings", "ServerSettings").count(), 0, "a catalogue section is not listed");
    await gus.getByText("Hidden sections: ServerSettings, /MultiHome, MessageOfTheDay, SessionSettings").waitFor();
    await gus.getByText("Select a section to edit keys.").waitFor();
    assert.ok(await lookups().manageChanges().isDisabled(), "opening records nothing");
    assert.deepEqual(await axeViolations(page, ".settings-tab"), []);

    // A hidden name is refused whatever its letter case; by keyboard, Enter adds.
    const name = gus.getByLabel("New section of GameUserSettings.ini", { exact: true });
    await name.fill("serversettings");
    await name.press("Enter");
    await name.fill("/Script/NewMod.Settings");
    await name.press("Enter");
    await gus.getByText("Editing: /Script/NewMod.Settings", { exact: true }).waitFor();
    assert.equal(await name.inputValue(), "");
    await gus.getByRole("button", { name: "Add Key", exact: true }).click();
    await gus.getByLabel("Value of NewKey1", { exact: true }).fill("one");

    // The first of three values edited; the other two stay.
    await sectionRow("GameUserSettings", "MyPlugin").click();
    await gus.getByText("2 more values kept: Slow, Off", { exact: true }).waitFor();
    await gus.getByLabel("Value of Mode", { exact: true }).fill("Turbo");
    await editorShots("GameUserSettings", "configure-custom-ini-gus");

    // A key renamed onto an existing one: the existing values first.
    await sectionRow("GameUserSettings", "Other").click();
    await gus.getByLabel("Key name A", { exact: true }).fill("B");
    await gus.getByLabel("Key name A", { exact: true }).press("Enter");
    await gus.getByText("2 more values kept: 3, 1", { exact: true }).waitFor();
    await saveAll();

    const text = staged(SOURCE, "GameUserSettings.ini");
    assert.deepEqual(customIniSection(text, "MyPlugin"), ["Enabled=True", "Mode=Turbo", "Mode=Slow", "Mode=Off"]);
    assert.deepEqual(customIniSection(text, "Other"), ["B=2", "B=3", "B=1"]);
    assert.deepEqual(customIniSection(text, "/Script/NewMod.Settings"), ["NewKey=", "NewKey1=one"]);
    assert.deepEqual(customIniSection(text, "ServerSettings"), ["RCONEnabled=False"]);
    assert.equal(text.match(/^\[serversettings\]/gim).length, 1, "no second server settings section");
  });

  it("pastes, copies and deletes Game.ini sections", async () => {
    await open("Custom Game.ini");
    const game = editor("Game");
    await sectionRow("Game", "/Script/MyMod.Custom").waitFor();
    assert.equal(await sectionRow("Game", "/Script/ShooterGame.ShooterGameMode").count(), 0);

    await game.getByRole("button", { name: "Paste", exact: true }).click();
    const paste = lookups().dialog("Paste full INI section(s)");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await paste.getByRole("textbox").fill("y=3");
    await lookups().newToast("Paste requires section header", () => paste.getByRole("button", { name: "Apply", exact: true }).click());
    assert.ok(await paste.isVisible(), "the text stays for another try");
    await paste.getByRole("textbox").fill("[Pasted]\nx=1\n; note\nx=2\n");
    await paste.getByRole("button", { name: "Apply", exact: true }).click();
    await paste.waitFor({ state: "hidden" });
    await game.getByText("Editing: Pasted", { exact: true }).waitFor();
    await game.getByText("1 more value kept: 2", { exact: true }).waitFor();
    await editorShots("Game", "configure-custom-ini-game");

    // Copy of every section: all values of a repeated key.
    await game.getByRole("button", { name: "Copy", exact: true }).click();
    const copy = lookups().dialog("Copy sections");
    // Nothing chosen: the copy warns instead of putting nothing on the clipboard.
    await copy.getByRole("radio", { name: "Choose" }).check();
    await copy.screenshot({ path: join(outputDir, "configure-custom-ini-copy.png") });
    // The title once, and the two buttons apart.
    assert.equal(await copy.getByText("Copy sections").count(), 1);
    const [all, clear] = await Promise.all(["Select All", "Clear"].map((name) => copy.getByRole("button", { name, exact: true }).boundingBox()));
    assert.ok(clear.x - (all.x + all.width) >= 4, `Select All and Clear touch: ${JSON.stringify([all, clear])}`);
    await copy.getByRole("button", { name: "Copy 0 lines", exact: true }).click();
    await page.locator("[data-sonner-toast]").filter({ hasText: "Nothing to copy" }).filter({ hasText: "Select one or more sections." }).waitFor();
    assert.ok(await copy.isVisible(), "the dialog stays open");
    await copy.getByRole("radio", { name: "All (2)" }).check();
    // "Copied" shows for a moment only: watched for from before the click.
    const copiedShown = game.getByRole("button", { name: "Copied", exact: true }).waitFor();
    await copy.getByRole("button", { name: "Copy 7 lines", exact: true }).click();
    await copiedShown;
    await until(
      async () => (await clipboardText(app)) === "[/Script/MyMod.Custom]\nLevel=5\nLevel=6\n\n[Pasted]\nx=1\nx=2",
      "the sections copied",
    );

    await game.getByRole("button", { name: "Delete section /Script/MyMod.Custom", exact: true }).click();
    const confirm = lookups().dialog("Delete section?");
    await confirm.getByText('This removes the entire section "/Script/MyMod.Custom" from Game.ini. This action cannot be undone.').waitFor();
    await confirm.getByRole("button", { name: "Delete", exact: true }).click();
    await sectionRow("Game", "/Script/MyMod.Custom").waitFor({ state: "detached" });
    await saveAll();

    const text = staged(SOURCE, "Game.ini");
    assert.equal(customIniSection(text, "/Script/MyMod.Custom"), null);
    assert.deepEqual(customIniSection(text, "Pasted"), ["x=1", "x=2"]);
    assert.deepEqual(customIniSection(text, "/Script/ShooterGame.ShooterGameMode"), ["MaxTribeLogs=400"]);
  });

  it("syncs one key with all its values to three servers, one refusing the write", async () => {
    await open("Custom GameUserSettings.ini");
    const gus = editor("GameUserSettings");
    await sectionRow("GameUserSettings", "MyPlugin").click();
    const syncMode = gus.getByRole("button", { name: "Sync Mode to other servers", exact: true });
    assert.equal(await syncMode.getAttribute("title"), "Sync this key to other servers");

    // An unsaved edit holds every sync button; typing the loaded value back frees them.
    const enabled = gus.getByLabel("Value of Enabled", { exact: true });
    await enabled.fill("False");
    await until(async () => await syncMode.isDisabled(), "sync held while the page is dirty");
    assert.equal(await syncMode.getAttribute("title"), "Save or discard changes before syncing");
    await enabled.fill("True");
    await until(async () => await syncMode.isEnabled(), "sync free again");
    const before = TARGETS.map((t) => staged(t, "GameUserSettings.ini"));

    // By keyboard through every step.
    await syncMode.focus();
    await page.keyboard.press("Enter");
    const dialog = lookups().dialog("Sync Key");
    await dialog.getByText("Select target profiles to sync this key to", { exact: true }).waitFor();
    await dialog.getByText("GameUserSettings.ini → [MyPlugin]", { exact: true }).waitFor();
    assert.ok(await dialog.getByRole("button", { name: "Select profiles", exact: true }).isDisabled());
    for (const t of TARGETS) {
      await dialog.getByRole("checkbox", { name: t.name }).focus();
      await page.keyboard.press("Space");
    }
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-custom-ini-sync-select");
    await dialog.getByRole("button", { name: "Preview", exact: true }).focus();
    await page.keyboard.press("Enter");
    await dialog.getByText("Target Servers (3)", { exact: true }).waitFor();
    await dialog.getByText("The section [MyPlugin] will be created on target profiles if it doesn't exist.", { exact: true }).waitFor();
    for (const v of ["Fast", "Slow", "Off"]) await dialog.getByText(`Mode = ${v}`, { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-custom-ini-sync-preview");
    await lookups().newToast("Sync partially complete", async () => {
      await dialog.getByRole("button", { name: "Sync to 3 servers", exact: true }).focus();
      await page.keyboard.press("Enter");
    });
    await lookups().toast("Sync partially complete").getByText("2 succeeded, 1 failed", { exact: true }).waitFor();
    await dialog.getByTestId("sync-results").waitFor();
    await dialog.getByText("Sync complete", { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshot(page, "configure-custom-ini-sync-results");

    for (const t of TARGETS.slice(0, 2)) assert.deepEqual(customIniSection(staged(t, "GameUserSettings.ini"), "MyPlugin"), ["Mode=Fast", "Mode=Slow", "Mode=Off", "Keep=Yes"], t.name);
    assert.equal(staged(TARGETS[2], "GameUserSettings.ini"), before[2], "the locked target unchanged");
    assert.equal(staged(SOURCE, "GameUserSettings.ini"), SOURCE_GUS, "the source unchanged");

    // Closed, the dialog starts over.
    await dialog.getByRole("button", { name: "Close", exact: true }).last().click();
    await dialog.waitFor({ state: "hidden" });
    await syncMode.click();
    await lookups().dialog("Sync Key").getByText("0 of 3 profiles selected", { exact: true }).waitFor();
    await lookups().dialog("Sync Key").getByRole("button", { name: "Cancel", exact: true }).click();
  });

  it("finds a custom key by its section and by its value, then opens its section with the row pulsing", async () => {
    await open("Custom Game.ini");
    const id = "custom-ini|GameUserSettings|MyPlugin|Enabled";
    const palette = page.getByTestId("search-palette");
    const term = page.getByPlaceholder("Search settings...");
    const option = page.locator(`[cmdk-item][data-value="${id}"]`);
    for (const text of ["myplugin", "true"]) {
      await page.keyboard.press("Control+k");
      await term.fill(text);
      await option.waitFor();
      await page.keyboard.press("Escape");
      await palette.waitFor({ state: "detached" });
    }
    const section = page.getByRole("button", { name: "Custom GameUserSettings.ini", exact: true });
    assert.notEqual(await section.getAttribute("aria-expanded"), "true", "closed before the search opens it");
    await page.keyboard.press("Control+k");
    await term.fill("myplugin");
    await option.click();
    await palette.waitFor({ state: "detached" });
    await page.locator(`[data-setting-id="${id}"].search-highlight-pulse`).waitFor();
    assert.equal(await section.getAttribute("aria-expanded"), "true");
    await editor("GameUserSettings").getByText("Editing: MyPlugin", { exact: true }).waitFor();
  });
});
