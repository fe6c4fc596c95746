// Browser tests of the configuration page's frame, its INI working copy and its one save, against
// the running application (as an unprivileged user, so a read-only folder refuses its writes).
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  repoRoot,
  screenshotsAtSizes,
  tabOrder,
  until,
  waitForFrame,
} from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const FIXTURES = join(repoRoot, "tests", "data", "config");

const MAIN = { uuid: "22222222-3333-4444-8555-000000000001", name: "Realm", tracking_id: randomBytes(16).toString("hex") };
const WARN = { uuid: "22222222-3333-4444-8555-000000000002", name: "Warned", tracking_id: randomBytes(16).toString("hex") };

// The sections the back end drops from GameUserSettings.ini when it reads it.
const FOREIGN = ["/Script/ShooterGame.ShooterGameUserSettings", "ScalabilityGroups", "/Script/Engine.GameSession"];

// A file's lines as the INI layer splits them, blank lines left out.
function iniLines(text) {
  return text.split(/\r?\n/).filter((l) => l.trim() !== "");
}

function withoutSections(lines, names) {
  const out = [];
  let skipping = false;
  for (const l of lines) {
    const header = l.match(/^\[(.*)\]$/);
    if (header) skipping = names.includes(header[1]);
    if (!skipping) out.push(l);
  }
  return out;
}

describe("configuration page frame", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  let rconPort;
  const staged = (file) => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", file);
  const runCmd = () => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "run.cmd");

  before(async () => {
    app = await startUnprivilegedApp();
    install = installFakeServer(app.dir, MAIN.name);
    rconPort = await freePort();
    const settings = readFileSync(join(FIXTURES, "GameUserSettings.real.ini"), "utf8").replace("RCONPort=27020", `RCONPort=${rconPort}`);
    const config = join(install, "ShooterGame", "Saved", "Config", "WindowsServer");
    writeFileSync(join(config, "GameUserSettings.ini"), settings);
    writeFileSync(staged("GameUserSettings.ini"), settings);
    copyFileSync(join(FIXTURES, "Game.real.ini"), staged("Game.ini"));
    const warned = installFakeServer(app.dir, WARN.name);
    writeFileSync(join(warned, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", "GameUserSettings.ini"), "[ServerSettings]\r\nServerPVE=True\r\nRCONEnabled=False\r\n");
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...MAIN, install_path: install } });
    await app.invoke("create_profile", { profile: { ...WARN, install_path: warned } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of [MAIN, WARN]) killServersOf(s.tracking_id);
  });

  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = (name) => page.getByRole("dialog", { name });
  const button = (name) => page.getByRole("button", { name, exact: true });
  const newToast = (text, action) => pageLookups(page).newToast(text, action);
  const status = () => page.getByTestId("configure-status");
  const fileMenu = () => page.locator('button[aria-label="File"]');
  const manageChanges = () => button("Manage Changes");
  const contextMenu = () => page.locator('[data-context-menu="true"]');

  async function open(uuid) {
    await page.goto(`${app.origin}/configure?id=${uuid}`);
    await waitForFrame(page);
  }
  async function openMain() {
    await open(MAIN.uuid);
    await page.getByTestId("configure-page").waitFor();
    await until(async () => (await button("Reload Config Files").isEnabled()) && /PvP|PvE/.test(await status().innerText()), "the INI files loaded");
  }
  // Opens the viewer in edit mode on a tab and replaces its text through `change`: the text is read
  // through the tab's copy button and typed over everything the editor holds.
  async function editInViewer(tabName, change) {
    await button("View Config Files").click();
    const sheet = dialog("Configuration Files Viewer");
    await sheet.waitFor();
    await button("Edit").click();
    const editorSheet = dialog("Configuration Editor");
    await editorSheet.getByRole("tab", { name: tabName }).click();
    const editor = editorSheet.getByRole("textbox", { name: `${tabName} text` });
    await editor.waitFor();
    await newToast(`${tabName} copied to clipboard`, () => editorSheet.getByRole("button", { name: "Copy to clipboard" }).click());
    const text = await app.invoke("clipboard_manager_custom", { command: "read-text" });
    await editor.click();
    await page.keyboard.press("Control+a");
    await page.keyboard.insertText(change(text));
    await editorSheet.getByRole("tab", { name: `${tabName} Edited` }).waitFor();
  }
  async function applyAndClose() {
    await dialog("Configuration Editor").getByRole("button", { name: "Apply", exact: true }).click();
    await newToast("Applied to working state", () => dialog("Apply Changes").getByRole("button", { name: "Apply", exact: true }).click());
    await dialog("Configuration Editor").getByRole("button", { name: "Close" }).click();
    await dialog("Configuration Editor").waitFor({ state: "detached" });
  }

  it("names an unknown profile, and shows the status line of a stopped server", async () => {
    await open("00000000-0000-4000-8000-00000000dead");
    await page.getByRole("heading", { name: "Profile Not Found" }).waitFor();
    await page.getByText("The requested profile could not be found").waitFor();

    await openMain();
    await page.getByRole("heading", { name: MAIN.name }).waitFor();
    const line = await status().innerText();
    for (const text of ["Offline", "CPU: N/A", "RCON: Offline", "Players: Offline", "PvP"]) assert.ok(line.includes(text), `${text} in ${line}`);
    assert.equal(await page.getByTestId("rcon-warning").count(), 0);
    assert.equal(await page.getByRole("tab").count(), 11);
    await page.getByRole("tab", { name: "ArkAPI" }).click();
    await page.getByRole("tab", { name: "General" }).click();
    await page.getByRole("heading", { name: "Command Line Arguments" }).waitFor();
    assert.deepEqual(await axeViolations(page, '[data-testid="configure-page"]'), []);
    await button("Back to Profiles").focus();
    // The search button's text holds its key hint.
    assert.deepEqual(await tabOrder(page, 5), ["Search SettingsCtrlK", "Import / Sync", "View Config Files", "Reload Config Files", "General"]);
    await screenshotsAtSizes(page, "configure-header");
    await button("View Config Files").click();
    const viewer = dialog("Configuration Files Viewer");
    await viewer.getByText("Server settings, networking, player configuration").waitFor();
    // Read-only, without its context menu, in the colours of the system's preference as it changes.
    const shown = viewer.getByRole("textbox", { name: "GameUserSettings.ini text" });
    assert.equal(await shown.getAttribute("aria-readonly"), "true");
    await shown.click({ button: "right" });
    assert.equal(await contextMenu().count(), 0);
    const background = () => shown.evaluate((e) => getComputedStyle(e.closest(".cm-editor")).backgroundColor);
    await page.emulateMedia({ colorScheme: "dark" });
    await until(async () => (await background()) === "rgb(22, 24, 29)", "the dark editor");
    await page.emulateMedia({ colorScheme: "light" });
    await until(async () => (await background()) === "rgb(255, 255, 255)", "the light editor");
    await viewer.getByRole("button", { name: "View", exact: true }).focus();
    assert.deepEqual(await tabOrder(page, 4), ["Edit", "Close", "GameUserSettings.ini", "Game.ini"]);
    await viewer.getByRole("button", { name: "Close" }).click();
    await viewer.waitFor({ state: "detached" });

    await open(WARN.uuid);
    await until(async () => (await status().innerText()).includes("PvE"), "PvE");
    await page.getByTestId("rcon-warning").waitFor();
  });

  it("round-trips three edits from the viewer through Manage Changes to the staged file and run.cmd", async () => {
    await openMain();
    const loaded = readFileSync(staged("GameUserSettings.ini"), "utf8");
    const fixture = readFileSync(join(FIXTURES, "GameUserSettings.real.ini"), "utf8").replace("RCONPort=27020", `RCONPort=${rconPort}`);
    assert.deepEqual(iniLines(loaded), withoutSections(iniLines(fixture), FOREIGN));
    rmSync(runCmd(), { force: true });

    await editInViewer("GameUserSettings.ini", (t) =>
      t
        .replace("XPMultiplier=2.500000", "XPMultiplier=3.000000")
        .replace('SpawnPoint=(Name="South",X=-100,Y=-200)', 'SpawnPoint=(Name="South",X=-150,Y=-200)')
        .replace("RespawnDelay=30\n", "")
        .replace("\nRespawnDelay=30", ""),
    );
    const editor = dialog("Configuration Editor").getByRole("textbox", { name: "GameUserSettings.ini text" });
    assert.equal(await editor.getAttribute("aria-readonly"), null);
    await editor.click({ button: "right" });
    await contextMenu().waitFor();
    await page.keyboard.press("Escape");
    await contextMenu().waitFor({ state: "detached" });
    await screenshotsAtSizes(page, "configure-viewer");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await applyAndClose();

    assert.equal(await button("Back to Profiles").isDisabled(), true);
    await until(async () => (await fileMenu().getAttribute("data-locked")) === "true", "the menu locked");
    await manageChanges().click();
    const review = dialog("Manage Configuration Changes");
    await review.getByText("INI Files: 3").waitFor();
    await review.getByText("(3 pending changes)").waitFor();
    await review.getByRole("button", { name: "Open All" }).click();
    await review.getByText("XPMultiplier=2.500000").waitFor();
    await review.getByText("XPMultiplier=3.000000").waitFor();
    assert.equal(await review.getByText("Before", { exact: true }).count(), 3);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-pending");
    await review.getByRole("button", { name: "Save Changes" }).click();
    await toast("Configuration saved successfully").waitFor();
    await until(() => existsSync(runCmd()), "run.cmd written");

    const expected = iniLines(loaded)
      .map((l) => (l === "XPMultiplier=2.500000" ? "XPMultiplier=3.000000" : l))
      .map((l) => (l === 'SpawnPoint=(Name="South",X=-100,Y=-200)' ? 'SpawnPoint=(Name="South",X=-150,Y=-200)' : l))
      .filter((l) => l !== "RespawnDelay=30");
    assert.deepEqual(iniLines(readFileSync(staged("GameUserSettings.ini"), "utf8")), expected);
    await until(async () => await manageChanges().isDisabled(), "nothing pending");
    await until(async () => (await fileMenu().getAttribute("data-locked")) === null, "the menu unlocked");
  });

  it("records nothing for unchanged text or a value typed back, and Ctrl+S asks Apply & Save", async () => {
    await openMain();
    await editInViewer("GameUserSettings.ini", (t) => t.replace("XPMultiplier=3.000000", "XPMultiplier = 3.000000 ").concat("\n"));
    await applyAndClose();
    assert.equal(await manageChanges().isDisabled(), true);

    await editInViewer("Game.ini", (t) => t.replace("MaxTribeLogs=400", "MaxTribeLogs=500"));
    await applyAndClose();
    await until(async () => await manageChanges().isEnabled(), "one edit pending");
    await editInViewer("Game.ini", (t) => t.replace("MaxTribeLogs=500", "MaxTribeLogs=400"));
    await page.keyboard.press("Control+s");
    await dialog("Apply & Save").waitFor();
    await dialog("Apply & Save").getByRole("button", { name: "Cancel" }).click();
    await applyAndClose();
    await until(async () => await manageChanges().isDisabled(), "the value typed back leaves nothing pending");
  });

  it("shows a refused write, keeps the edits, and saves after the folder is writable again", async () => {
    await openMain();
    const folder = join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
    chmodSync(folder, 0o555);
    try {
      await editInViewer("GameUserSettings.ini", (t) => t.replace("XPMultiplier=3.000000", "XPMultiplier=4.000000"));
      await page.keyboard.press("Control+s");
      await dialog("Apply & Save").getByRole("button", { name: "Apply & Save" }).click();
      await toast("Cannot write to configuration files. Check file permissions.").waitFor();
      assert.match(await toast("Failed to save configuration").innerText(), /Permission denied/);
      await dialog("Configuration Editor").getByRole("button", { name: "Close" }).click();
      await until(async () => await manageChanges().isEnabled(), "still dirty");
    } finally {
      chmodSync(folder, 0o755);
    }
    await manageChanges().click();
    await newToast("Configuration saved successfully", () => dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.ok(iniLines(readFileSync(staged("GameUserSettings.ini"), "utf8")).includes("XPMultiplier=4.000000"));
  });

  it("discards, reloads on the in-page event for this profile, and asks before reloading", async () => {
    await openMain();
    await editInViewer("Game.ini", (t) => t.replace("MaxTribeLogs=400", "MaxTribeLogs=10"));
    await applyAndClose();
    await manageChanges().click();
    await dialog("Manage Configuration Changes").getByRole("button", { name: "Discard Changes" }).click();
    await toast("All unsaved changes discarded").waitFor();
    await until(async () => await manageChanges().isDisabled(), "nothing pending after the discard");
    assert.equal(await button("Back to Profiles").isEnabled(), true);

    const reloaded = "All configuration files reloaded successfully";
    await newToast(reloaded, () =>
      page.evaluate((uuid) => window.dispatchEvent(new CustomEvent("configSettingUpdated", { detail: { targetProfile: { uuid } } })), MAIN.uuid),
    );
    await button("Reload Config Files").click();
    await newToast(reloaded, () => dialog("Reload Configuration").getByRole("button", { name: "Reload All Files" }).click());
  });

  it("reloads a staged file deleted after the load and keeps the edits for the next save", async () => {
    await openMain();
    const original = readFileSync(staged("GameUserSettings.ini"));
    try {
      await editInViewer("GameUserSettings.ini", (t) => t.replace("XPMultiplier=4.000000", "XPMultiplier=5.000000"));
      rmSync(staged("GameUserSettings.ini"));
      await page.keyboard.press("Control+s");
      await dialog("Apply & Save").getByRole("button", { name: "Apply & Save" }).click();
      await toast("Configuration file missing").waitFor();
      await toast("Configuration files recreated").waitFor();
      assert.match(await toast("Failed to save configuration").innerText(), /GameUserSettings\.ini file not found/);
      await dialog("Configuration Editor").getByRole("button", { name: "Close" }).click();
      // The file is back with its defaults, and the edit is pending on the new copy.
      assert.ok(existsSync(staged("GameUserSettings.ini")));
      assert.ok(!readFileSync(staged("GameUserSettings.ini"), "utf8").includes("XPMultiplier"));
      await until(async () => await manageChanges().isEnabled(), "the edit still pending");
      await manageChanges().click();
      await newToast("Configuration saved successfully", () => dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
      assert.ok(iniLines(readFileSync(staged("GameUserSettings.ini"), "utf8")).includes("XPMultiplier=5.000000"));
    } finally {
      // The next case starts the server on the fixture's RCON settings.
      writeFileSync(staged("GameUserSettings.ini"), original);
    }
  });

  it("follows the started server's RCON connection", async () => {
    await openMain();
    await app.invoke("start_server", { profileUuid: MAIN.uuid });
    await until(async () => (await page.getByTestId("configure-server-status").innerText()).includes("Online"), "Online", 90_000);
    // The ports cannot change under a running server: all three boxes are greyed, the raw port too.
    for (const id of ["port", "rawPort", "rconPort"]) await until(async () => await page.locator(`input#${id}`).isDisabled(), `${id} disabled while running`);
    await until(async () => (await page.getByTestId("configure-rcon").innerText()) === "RCON: Connected", "RCON: Connected", 120_000);
  });
});
