// Browser tests of the configuration page's launch arguments: the custom argument section, its
// checks, its share of the one save, the command line preview and the viewer's command-line tab,
// against the running application (as an unprivileged user, so a read-only folder refuses writes).
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  installFakeServer,
  killServersOf,
  prerequisites,
  screenshotsAtSizes,
  tabOrder,
  until,
  waitForFrame,
} from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();

const MAIN = { uuid: "33333333-4444-4555-8666-000000000001", name: "Launch", tracking_id: randomBytes(16).toString("hex") };
const EMPTY = { uuid: "33333333-4444-4555-8666-000000000002", name: "Bare", tracking_id: randomBytes(16).toString("hex") };

const LAUNCH = {
  map_argument: "TheIsland_WP",
  arguments: { listen: true, Port: "7791", WinLiveMaxPlayers: "30", NoBattlEye: true },
  custom_arguments: { question_mark_commands: ["SessionHeader=Realm"], dash_commands: ["ExtraLogs", "LegacyFlag"] },
};

describe("configuration page launch arguments", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  let iniEdits = 0;
  const configDir = () => join(install, "ShooterGame", "Saved", "Config");
  const argsFile = () => join(configDir(), "CommandLineArgs.json");
  const runCmd = () => join(configDir(), "WindowsServer", "run.cmd");
  const stored = () => JSON.parse(readFileSync(argsFile(), "utf8"));

  before(async () => {
    app = await startUnprivilegedApp();
    install = installFakeServer(app.dir, MAIN.name);
    writeFileSync(argsFile(), JSON.stringify(LAUNCH, null, 2));
    const bare = installFakeServer(app.dir, EMPTY.name);
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...MAIN, install_path: install } });
    await app.invoke("create_profile", { profile: { ...EMPTY, install_path: bare } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of [MAIN, EMPTY]) killServersOf(s.tracking_id);
  });

  const toast = (text) => pageLookups(page).toast(text);
  const dialog = (name) => pageLookups(page).dialog(name);
  const button = (name) => pageLookups(page).button(name);
  const manageChanges = () => pageLookups(page).manageChanges();
  const newToast = (text, action) => pageLookups(page).newToast(text, action);
  const field = () => page.getByRole("textbox", { name: "Custom argument" });
  const message = () => page.locator("#cmdline-message");
  const countBadge = () => page.getByTestId("custom-count");

  async function open(uuid) {
    await page.goto(`${app.origin}/configure?id=${uuid}`);
    await waitForFrame(page);
    // The General tab opens on its first section; the launch arguments are a later one.
    await page.getByRole("button", { name: "Command Line Arguments", exact: true }).click();
    await until(async () => await field().isEnabled(), "the launch arguments loaded");
  }
  // One INI edit through the viewer, so that the save has two services to write.
  async function editIni() {
    await button("View Config Files").click();
    await button("Edit").click();
    const sheet = dialog("Configuration Editor");
    await sheet.getByRole("textbox", { name: "GameUserSettings.ini text" }).click();
    await page.keyboard.press("Control+End");
    await page.keyboard.insertText(`\nLaunchTestEdit${++iniEdits}=1`);
    await sheet.getByRole("button", { name: "Apply", exact: true }).click();
    await newToast("Applied to working state", () => dialog("Apply Changes").getByRole("button", { name: "Apply", exact: true }).click());
    await sheet.getByRole("button", { name: "Close" }).click();
    await sheet.waitFor({ state: "detached" });
  }

  it("counts and lists the custom arguments, and names an empty list", async () => {
    await open(EMPTY.uuid);
    await page.getByText("No custom arguments configured").waitFor();
    assert.equal(await countBadge().innerText(), "0 arguments");

    await open(MAIN.uuid);
    assert.equal(await countBadge().innerText(), "3 arguments");
    for (const chip of ["?SessionHeader=Realm", "-ExtraLogs", "-LegacyFlag"]) await page.getByRole("button", { name: `Remove ${chip}` }).waitFor();
    assert.deepEqual(await axeViolations(page, '[data-testid="configure-page"]'), []);
    await button("- Dash").focus();
    assert.deepEqual(await tabOrder(page, 4), ["? Question", "Custom argument", "Add", "Remove ?SessionHeader=Realm"]);
    await screenshotsAtSizes(page, "configure-cmdline");
  });

  it("refuses predefined, repeated, blank and run.cmd-breaking arguments while typing", async () => {
    await open(MAIN.uuid);
    const predefined = '"nobattleye" is already available in the predefined arguments. Use the UI controls instead.';
    await field().fill("-nobattleye=1");
    await until(async () => (await message().innerText()) === predefined, "the predefined message");
    await newToast(predefined, () => button("Add").click());
    await newToast(predefined, () => field().press("Enter"));

    await field().fill("-ExtraLogs");
    await until(async () => (await message().innerText()) === "This custom argument already exists.", "the duplicate message");
    await field().fill("   ");
    await newToast("Please enter a valid argument", () => button("Add").click());

    const refused = "Invalid run.cmd arguments: '&' is only allowed inside double quotes";
    await button("? Question").click();
    await field().fill("Foo=a&b");
    await until(async () => (await message().innerText()) === refused, "the run.cmd message");
    await newToast(refused, () => button("Add").click());
    // The back end refuses it the same way, and the file stays as it was.
    const before = readFileSync(argsFile(), "utf8");
    await assert.rejects(app.invoke("add_custom_cmdline_argument", { installPath: install, customArg: "?Foo=a&b", argType: "question" }), { message: refused });
    assert.equal(readFileSync(argsFile(), "utf8"), before);
    assert.equal(await manageChanges().isDisabled(), true);
  });

  it("records an added argument for review and forgets it when removed again", async () => {
    await open(MAIN.uuid);
    await button("? Question").click();
    await field().fill("?MaxPlayers=70");
    await newToast("Custom argument added", () => button("Add").click());
    assert.equal(await field().inputValue(), "");
    assert.equal(await countBadge().innerText(), "4 arguments");
    await manageChanges().click();
    const review = dialog("Manage Configuration Changes");
    await review.getByText("Command Line: 1").waitFor();
    await review.getByRole("button", { name: "Open All" }).click();
    const item = review.getByTestId("pending-item").filter({ hasText: "?MaxPlayers=70" });
    assert.deepEqual(await item.locator(".pending-text").allInnerTexts(), ["Not present", "Present"]);
    await review.getByRole("button", { name: "Cancel" }).click();
    await review.waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Remove ?MaxPlayers=70" }).click();
    const ask = dialog("Remove Custom Argument");
    await ask.getByText('Are you sure you want to remove the custom argument "?MaxPlayers=70"?').waitFor();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("button", { name: "Remove ?MaxPlayers=70" }).waitFor();
    await page.getByRole("button", { name: "Remove ?MaxPlayers=70" }).click();
    await newToast("Custom argument removed", () => dialog("Remove Custom Argument").getByRole("button", { name: "Remove" }).click());
    await until(async () => await manageChanges().isDisabled(), "nothing pending after the removal");
  });

  it("saves the launch arguments with an INI edit and rewrites run.cmd", async () => {
    await open(MAIN.uuid);
    await field().fill("-CustomFlag");
    await newToast("Custom argument added", () => field().press("Enter"));
    await editIni();
    await manageChanges().click();
    await dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click();
    await until(async () => (await toast("Configuration saved successfully").innerText()).includes("Saved: INI, Command Line"), "the save of both");
    assert.deepEqual(stored().custom_arguments.dash_commands, ["ExtraLogs", "LegacyFlag", "CustomFlag"]);
    await until(() => readFileSync(runCmd(), "utf8").includes("-CustomFlag -as"), "run.cmd with the new flag");
    await until(async () => await manageChanges().isDisabled(), "nothing pending");
  });

  it("reports a refused command-line write apart from the INI save", async () => {
    await open(MAIN.uuid);
    await field().fill("-Refused");
    await newToast("Custom argument added", () => field().press("Enter"));
    await editIni();
    chmodSync(configDir(), 0o555);
    try {
      await manageChanges().click();
      await dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click();
      await until(async () => (await toast("Partial save completed").innerText()).includes("Saved: INI. Failed: Command Line"), "the partial save");
      await toast("Failed to save command line settings").waitFor();
      await until(async () => await manageChanges().isEnabled(), "the command line still pending");
      assert.ok(!stored().custom_arguments.dash_commands.includes("Refused"));
    } finally {
      chmodSync(configDir(), 0o755);
    }
    await manageChanges().click();
    await newToast("Configuration saved successfully", () => dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.ok(stored().custom_arguments.dash_commands.includes("Refused"));
  });

  it("previews the saved command line and run.cmd, and says when edits are not in it", async () => {
    await app.invoke("regenerate_run_cmd_by_profile_uuid", { profileUuid: MAIN.uuid });
    await open(MAIN.uuid);
    await button("Preview").click();
    const preview = dialog("Command Line Preview");
    const text = preview.getByRole("textbox");
    await until(async () => (await text.inputValue()).startsWith("TheIsland_WP?listen?Port=7791"), "the arguments");
    assert.equal(await text.getAttribute("rows"), "6");
    assert.equal(await preview.getByRole("status").count(), 0);
    await preview.getByRole("switch").focus();
    assert.deepEqual(await tabOrder(page, 3), ["Command line arguments", "Copy Arguments", "Close"]);
    await preview.getByRole("switch", { name: "Show full run.cmd command" }).click();
    await until(async () => (await text.inputValue()).startsWith("@echo off\n"), "the file");
    assert.equal(await text.getAttribute("rows"), "8");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-cmdline-preview");
    await newToast("Full command copied to clipboard", () => preview.getByRole("button", { name: "Copy Full Command" }).click());
    assert.equal(await app.invoke("clipboard_manager_custom", { command: "read-text" }), await app.invoke("get_run_cmd_content", { installPath: install }));
    await preview.getByRole("button", { name: "Close" }).last().click();

    // With run.cmd gone the preview falls back to the built line; with edits it says they are not in it.
    rmSync(runCmd());
    await field().fill("-Pending");
    await newToast("Custom argument added", () => field().press("Enter"));
    await button("Preview").click();
    await preview.getByRole("status").waitFor();
    const fallback = await text.inputValue();
    assert.match(fallback, /^@echo off\nstart "ARK Server" \/normal \/min "ShooterGame\\Binaries\\Win64\\ArkAscendedServer\.exe" TheIsland_WP\?listen/);
    assert.ok(!fallback.includes("-Pending"));
    await preview.getByRole("button", { name: "Close" }).last().click();
    await page.getByRole("button", { name: "Remove -Pending" }).click();
    await newToast("Custom argument removed", () => dialog("Remove Custom Argument").getByRole("button", { name: "Remove" }).click());
    await until(async () => await manageChanges().isDisabled(), "nothing pending");
  });

  it("applies the viewer's command-line tab to the file at once", async () => {
    await open(MAIN.uuid);
    await button("View Config Files").click();
    await button("Edit").click();
    const sheet = dialog("Configuration Editor");
    await sheet.getByRole("tab", { name: "Command Line" }).click();
    const editor = sheet.getByRole("textbox", { name: "CommandLineArgs.json text" });
    await editor.waitFor();
    const live = JSON.parse(await (async () => {
      await newToast("CommandLineArgs.json copied to clipboard", () => sheet.getByRole("button", { name: "Copy to clipboard" }).click());
      return app.invoke("clipboard_manager_custom", { command: "read-text" });
    })());
    assert.equal(live.arguments.WinLiveMaxPlayers, "30");

    // Invalid JSON marks the tab and changes nothing.
    const before = readFileSync(argsFile(), "utf8");
    await editor.click();
    await page.keyboard.press("Control+a");
    await page.keyboard.insertText("{ nope");
    await sheet.getByRole("button", { name: "Apply", exact: true }).click();
    await dialog("Apply Changes").getByText("write CommandLineArgs.json now").waitFor();
    await dialog("Apply Changes").getByRole("button", { name: "Apply", exact: true }).click();
    await sheet.getByRole("tab", { name: "Command Line Error" }).waitFor();
    await sheet.getByRole("alert").filter({ hasText: /JSON/ }).waitFor();
    assert.equal(readFileSync(argsFile(), "utf8"), before);

    // "30" made true keeps the argument with its value cleared; a deleted one is disabled.
    const next = { ...live, arguments: { ...live.arguments, WinLiveMaxPlayers: true } };
    delete next.arguments.NoBattlEye;
    await editor.click();
    await page.keyboard.press("Control+a");
    await page.keyboard.insertText(JSON.stringify(next, null, 2));
    await sheet.getByRole("button", { name: "Apply", exact: true }).click();
    await newToast("Applied to working state", () => dialog("Apply Changes").getByRole("button", { name: "Apply", exact: true }).click());
    await until(() => stored().arguments.WinLiveMaxPlayers === true, "the value cleared on disk");
    assert.equal(stored().arguments.NoBattlEye, undefined);
    await until(() => existsSync(runCmd()) && !readFileSync(runCmd(), "utf8").includes("-NoBattlEye"), "run.cmd following the file");
  });
});
