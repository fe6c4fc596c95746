// Browser tests of the plugin installer, update helper and remover against the running application: ZIP packages written
// here, two servers with the plugin framework laid out on disk, one of them running the fake game
// server with RCON.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  enableRcon,
  fakesDir,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  tabOrder,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";
import { storedZip } from "./zip.mjs";

const missing = prerequisites();
const hex = () => randomBytes(16).toString("hex");
// Listed by name: the stopped one on the older framework first.
const OLD = { uuid: "9c2e0000-0000-4000-8000-0000000000a1", name: "Alpha", tracking_id: hex(), framework: "1.9" };
const NEW = { uuid: "9c2e0000-0000-4000-8000-0000000000b2", name: "Beta", tracking_id: hex(), framework: "1.10" };

const win64 = (install) => join(install, "ShooterGame", "Binaries", "Win64");
const pluginDir = (install, name) => join(win64(install), "ArkApi", "Plugins", name);

// The framework as the manager detects it; its loader is the fake game server, so starting it works.
function addFramework(install, version) {
  const bin = win64(install);
  mkdirSync(join(bin, "ArkApi", "Plugins"), { recursive: true });
  mkdirSync(join(bin, "logs"), { recursive: true });
  copyFileSync(join(fakesDir, "ark_server"), join(bin, "AsaApiLoader.exe"));
  chmodSync(join(bin, "AsaApiLoader.exe"), 0o755);
  writeFileSync(join(bin, "ArkApi", "AsaApi.dll"), "framework");
  writeFileSync(join(bin, "logs", "ArkApi_1.log"), `[API][info] ARK:SA Api V${version} loaded\n`);
}

function setKnob(install, name, value) {
  const file = join(win64(install), "fake_ark_server.json");
  const knobs = JSON.parse(readFileSync(file, "utf8"));
  writeFileSync(`${file}.tmp`, JSON.stringify({ ...knobs, [name]: value }));
  renameSync(`${file}.tmp`, file);
}

const pluginInfo = JSON.stringify({ FullName: "My Plugin", Description: "Does things", Version: "2.0", MinApiVersion: "1.10" });

describe("plugin installer, update helper and remover", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let answers;
  let tmp;
  const installs = {};
  const zips = {};

  const dialog = () => page.getByRole("dialog", { name: "Plugin Installer" });
  const button = (name) => dialog().getByRole("button", { name, exact: true });
  const extractions = () => readdirSync(tmp).filter((n) => n.startsWith("arkapi_plugin_"));

  // The next file chooser answers with this path.
  function answerNext(path) {
    writeFileSync(answers, `${readFileSync(answers, "utf8")}${path}\n`);
  }
  async function openInstaller() {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "ArkAPI Helpers" }).click();
    await page.getByRole("menuitem", { name: "Plugin Installer", exact: true }).click();
    await dialog().waitFor();
    await dialog().getByText("Target Servers (0 selected)").waitFor();
    await dialog().getByRole("checkbox", { name: OLD.name }).waitFor();
  }
  async function chooseZip(path) {
    answerNext(path);
    await button("Select Zip File").click();
  }
  async function selectBoth() {
    await button("Select All").click();
    await dialog().getByText("Target Servers (2 selected)").waitFor();
  }

  before(async () => {
    app = await startApp({
      env: (dir) => ({ TMPDIR: join(dir, "tmp"), VAM_TEST_FOLDER_ANSWERS: join(dir, "answers.txt") }),
      prepare: (dir) => {
        mkdirSync(join(dir, "tmp"));
        writeFileSync(join(dir, "answers.txt"), "");
      },
    });
    tmp = join(app.dir, "tmp");
    answers = join(app.dir, "answers.txt");
    for (const s of [OLD, NEW]) {
      const install = installFakeServer(app.dir, s.name, { startup_delay_ms: 300 });
      addFramework(install, s.framework);
      installs[s.name] = install;
      await app.invoke("create_profile", { profile: { uuid: s.uuid, name: s.name, tracking_id: s.tracking_id, install_path: install } });
    }
    // The older server has an old copy of the plugin; it must survive a skip.
    mkdirSync(pluginDir(installs.Alpha, "MyPlugin"));
    writeFileSync(join(pluginDir(installs.Alpha, "MyPlugin"), "MyPlugin.dll"), "old");
    writeFileSync(join(pluginDir(installs.Alpha, "MyPlugin"), "PluginInfo.json"), JSON.stringify({ Version: "1.0" }));
    enableRcon(installs.Beta, await freePort());
    await app.invoke("start_server", { profileUuid: NEW.uuid });

    zips.wrapped = join(app.dir, "MyPlugin.zip");
    writeFileSync(
      zips.wrapped,
      storedZip([
        ["MyPlugin/PluginInfo.json", Buffer.from(pluginInfo)],
        ["MyPlugin/MyPlugin.dll", Buffer.from("new dll")],
        ["MyPlugin/config.json", Buffer.from("{}")],
      ]),
    );
    zips.flat = join(app.dir, "Flat.zip");
    writeFileSync(zips.flat, storedZip([["Flat.dll", Buffer.from("flat")], ["settings.ini", Buffer.from("x=1")]]));
    zips.corrupt = join(app.dir, "Corrupt.zip");
    writeFileSync(zips.corrupt, Buffer.from("PK\u0003\u0004 this is not an archive"));

    await until(
      async () => (await app.invoke("get_servers_with_arkapi")).find((s) => s.profile_uuid === NEW.uuid)?.server_status === "Online",
      "Beta online",
      120_000,
    );
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(NEW.tracking_id);
  });

  it("warns of the older framework, skips the server that has the plugin, and removes the unpacked folder", async () => {
    await openInstaller();
    assert.equal(await button("Preview").isDisabled(), true);
    await chooseZip(zips.wrapped);
    const summary = dialog().getByTestId("plugin-summary");
    await summary.getByText("My Plugin").waitFor();
    assert.match(await summary.innerText(), /Version: 2\.0[\s\S]*Min API: 1\.10[\s\S]*3 files \(1 DLLs\)/);
    assert.equal(extractions().length, 1);
    await screenshotsAtSizes(page, "plugin-installer-select");
    await selectBoth();
    assert.match(await dialog().innerText(), /API v1\.9[\s\S]*Offline[\s\S]*API v1\.10[\s\S]*Online/);

    await button("Preview").click();
    await dialog().getByText("Existing Plugin Conflicts").waitFor();
    await dialog().getByText("ArkAPI version warning").waitFor();
    assert.match(await dialog().innerText(), /lower than the required v1\.10\. The plugin may not work correctly\./);
    assert.equal(await button("Install to 1 server").isDisabled(), false);
    await dialog().getByText("Target Servers (1 to install, 1 to skip)").waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "plugin-installer-preview");

    // The skip is the default for a server with the plugin; ticking, then unticking "Overwrite" by keyboard.
    const overwrite = dialog().getByRole("checkbox", { name: `Overwrite ${OLD.name}` });
    await overwrite.focus();
    await page.keyboard.press("Space");
    await button("Install to 2 servers").waitFor();
    await page.keyboard.press("Space");
    await button("Install to 1 server").waitFor();
    const reached = await tabOrder(page, 14);
    assert.ok(reached.some((r) => r.startsWith("Install to")), `Tab reached ${JSON.stringify(reached)}`);

    await button("Install to 1 server").click();
    await dialog().getByText("Plugin installed successfully").waitFor();
    assert.match(await dialog().innerText(), /1 installed, 1 skipped, 0 failed/);
    await screenshotsAtSizes(page, "plugin-installer-results");
    assert.equal(readFileSync(join(pluginDir(installs.Beta, "MyPlugin"), "MyPlugin.dll"), "utf8"), "new dll");
    assert.ok(existsSync(join(pluginDir(installs.Beta, "MyPlugin"), "config.json")));
    assert.equal(readFileSync(join(pluginDir(installs.Alpha, "MyPlugin"), "MyPlugin.dll"), "utf8"), "old");
    assert.equal(existsSync(join(pluginDir(installs.Alpha, "MyPlugin"), "config.json")), false);
    assert.equal(extractions().length, 1);

    await button("Done").click();
    await dialog().waitFor({ state: "detached" });
    await until(async () => extractions().length === 0, "the unpacked folder removed");
  });

  it("asks a folder name for a flat package and refuses one that leaves the plugin folder; shows why a package cannot be read", async () => {
    await openInstaller();
    await chooseZip(zips.corrupt);
    const error = dialog().getByTestId("extract-error");
    await error.waitFor();
    const expected = await app.invoke("extract_plugin_zip_to_temp", { zipPath: zips.corrupt }).then(
      () => "",
      (e) => e.message,
    );
    assert.ok(expected.length > 0);
    assert.equal(await error.innerText(), expected);
    assert.equal(extractions().length, 0);

    await chooseZip(zips.flat);
    await dialog().getByText("2 files (1 DLLs)").waitFor();
    assert.equal(await error.count(), 0);
    await dialog().getByRole("checkbox", { name: OLD.name }).check();
    await button("Preview").click();
    const folder = dialog().getByRole("textbox", { name: "Plugin Folder Name" });
    await folder.waitFor();
    assert.match(await dialog().innerText(), /The zip file doesn't have a parent folder/);
    await folder.fill("..\\x");
    await dialog().getByText("Invalid plugin name: ..\\x").waitFor();
    assert.equal(await button("Install to 1 server").isDisabled(), true);
    await folder.fill("");
    assert.equal(await button("Install to 1 server").isDisabled(), true);
    await folder.fill("Flat");
    await until(async () => !(await button("Install to 1 server").isDisabled()), "Install enabled");
    await screenshotsAtSizes(page, "plugin-installer-folder-name");

    // Closing from the preview removes the unpacked folder too.
    await dialog().getByRole("button", { name: "Close" }).click();
    await dialog().waitFor({ state: "detached" });
    await until(async () => extractions().length === 0, "the unpacked folder removed");
    assert.equal(existsSync(pluginDir(installs.Alpha, "Flat")), false);
  });

  it("loads the plugin on the online server with the preset command, counting each server as it ends", async () => {
    await openInstaller();
    await chooseZip(zips.wrapped);
    await dialog().getByText("3 files (1 DLLs)").waitFor();
    await selectBoth();
    await button("Preview").click();
    await dialog().getByText("Existing Plugin Conflicts").waitFor();
    // Both have the plugin now, so both start as skipped.
    await dialog().getByText("Target Servers (0 to install, 2 to skip)").waitFor();
    for (const s of [OLD, NEW]) await dialog().getByRole("checkbox", { name: `Overwrite ${s.name}` }).check();
    await dialog().getByRole("checkbox", { name: "Load plugin on online servers after install" }).check();
    const command = dialog().getByRole("textbox", { name: "Load Command" });
    await command.fill("");
    assert.match(await dialog().innerText(), /Use preset: plugins\.load MyPlugin/);
    await button("Use Preset").click();
    assert.equal(await command.inputValue(), "plugins.load MyPlugin");
    await dialog().getByText("For online targets, this runs plugins.load MyPlugin after files are copied.").waitFor();
    await dialog().getByText("Applies to 1 online server.").waitFor();

    // Beta's console answers slowly, so its install is still running once Alpha's has ended.
    setKnob(installs.Beta, "rcon_reply_delay_ms", 2500);
    await button("Install to 2 servers").click();
    await until(async () => (await dialog().getByTestId("plugin-progress-count").innerText().catch(() => "")) === "1 of 2 servers", "1 of 2 servers");
    await screenshotsAtSizes(page, "plugin-installer-progress");
    await dialog().getByText("Plugin installed successfully").waitFor({ timeout: 60_000 });
    setKnob(installs.Beta, "rcon_reply_delay_ms", 0);
    assert.match(await dialog().innerText(), /2 installed, 0 skipped, 0 failed/);
    assert.ok(
      transcript(installs.Beta).some((l) => JSON.stringify(l).includes("plugins.load MyPlugin")),
      "the load command reached the server",
    );
    assert.equal(readFileSync(join(pluginDir(installs.Alpha, "MyPlugin"), "MyPlugin.dll"), "utf8"), "new dll");
    await button("Done").click();
    await until(async () => extractions().length === 0, "the unpacked folder removed");
  });

  it("removes the plugin: an online server needs an unload command, the world is saved before it, a missing folder is skipped", async () => {
    const remover = () => page.getByRole("dialog", { name: "Plugin Remover" });
    const removeButton = (name) => remover().getByRole("button", { name, exact: true });
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "ArkAPI Helpers" }).click();
    await page.getByRole("menuitem", { name: "Plugin Remover", exact: true }).click();
    await remover().getByText("Select a plugin to see available servers").waitFor();
    const select = remover().getByRole("combobox", { name: "Select Plugin" });
    await until(async () => (await select.locator("option").allInnerTexts()).includes("My Plugin (2 servers)"), "the installed plugin listed");
    await select.selectOption("MyPlugin");
    await remover().getByRole("checkbox", { name: NEW.name }).check();
    await removeButton("Preview").click();
    await remover().getByText("Online servers require an unload command.").waitFor();
    assert.match(await remover().innerText(), /Stop these servers, or provide an unload command: Beta/);
    assert.equal(await removeButton("Remove from 1 server").isDisabled(), true);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "plugin-remover-blocked");

    await removeButton("Back").click();
    await remover().getByRole("checkbox", { name: OLD.name }).check();
    await removeButton("Use Preset").click();
    assert.equal(await remover().getByRole("textbox", { name: "Unload Command (Optional)" }).inputValue(), "plugins.unload MyPlugin");
    await removeButton("Preview").click();
    await remover().getByText("Online removal flow enabled for 1 server.").waitFor();
    assert.equal(await remover().getByRole("checkbox", { name: "Save world before unload" }).isChecked(), true);
    assert.match(await remover().innerText(), /Unload \+ Remove[\s\S]*Online/);
    await screenshotsAtSizes(page, "plugin-remover-preview");
    // The framework's answer to a good unload.
    setKnob(installs.Beta, "responses", { "plugins.unload MyPlugin": "Successfully unloaded plugin MyPlugin" });
    // Gone from Alpha since the list was read: reported as skipped, not failed.
    rmSync(pluginDir(installs.Alpha, "MyPlugin"), { recursive: true });
    await removeButton("Remove from 2 servers").click();
    await remover().getByRole("status").waitFor({ timeout: 90_000 });
    assert.match(await remover().innerText(), /Plugin removal completed/);
    assert.match(await remover().innerText(), /1 removed, 1 skipped, 0 failed/);
    await remover().getByText("Skipped (plugin folder not found)").waitFor();
    await remover().getByText("Plugin folder removed").waitFor();
    await screenshotsAtSizes(page, "plugin-remover-results");
    assert.equal(existsSync(pluginDir(installs.Beta, "MyPlugin")), false);
    const lines = transcript(installs.Beta).map((l) => JSON.stringify(l));
    const saved = lines.findIndex((l) => l.includes("SaveWorld"));
    const unloaded = lines.findIndex((l) => l.includes("plugins.unload MyPlugin"));
    assert.ok(saved >= 0 && unloaded > saved, `SaveWorld before the unload in ${JSON.stringify(lines.slice(-6))}`);
    await removeButton("Done").click();
    await remover().waitFor({ state: "detached" });
  });

  it("copies new plugin files: a DLL to a running server only with the hot-reload name, a configuration file alone freely", async () => {
    const helper = () => page.getByRole("dialog", { name: "Plugin Update Helper" });
    const helperButton = (name) => helper().getByRole("button", { name, exact: true });
    for (const s of ["Alpha", "Beta"]) {
      mkdirSync(pluginDir(installs[s], "Upd"));
      writeFileSync(join(pluginDir(installs[s], "Upd"), "PluginInfo.json"), JSON.stringify({ FullName: "Updated Plugin", Version: "1.0" }));
      writeFileSync(join(pluginDir(installs[s], "Upd"), "config.json"), "{}");
    }
    const source = join(app.dir, "upd");
    mkdirSync(source);
    writeFileSync(join(source, "MyPlugin.dll"), "dll v2");
    writeFileSync(join(source, "config.json"), '{"v":2}');
    writeFileSync(join(source, "notes.txt"), "read me");
    async function openHelper() {
      await page.getByRole("button", { name: "File", exact: true }).click();
      await page.getByRole("menuitem", { name: "ArkAPI Helpers" }).click();
      await page.getByRole("menuitem", { name: "Plugin Update Helper", exact: true }).click();
      const select = helper().getByRole("combobox", { name: "Select Plugin" });
      await until(async () => (await select.locator("option").allInnerTexts()).includes("Updated Plugin (2 servers)"), "the plugin listed");
      await select.selectOption("Upd");
      await helper().getByRole("checkbox", { name: NEW.name }).check();
    }
    const chosen = () => helper().getByRole("list", { name: "Chosen files" }).locator("li");

    await openHelper();
    answerNext(`${join(source, "MyPlugin.dll")}\t${join(source, "config.json")}`);
    await helperButton("Select Files").click();
    await until(async () => (await chosen().count()) === 2, "two files chosen");
    // The same file again, with a new one in the same pick: only the new one is added.
    answerNext(`${join(source, "config.json")}\t${join(source, "notes.txt")}`);
    await helperButton("Select Files").click();
    await until(async () => (await chosen().count()) === 3, "three files chosen");
    assert.match((await chosen().allInnerTexts()).join("|"), /^MyPlugin\.dll[\s\S]*DLL[^|]*\|config\.json[^|]*\|notes\.txt/);
    await screenshotsAtSizes(page, "plugin-update-select");

    await helperButton("Preview").click();
    await helper().getByText("Cannot copy DLL files to running servers.").waitFor();
    await helper().getByText("Overwrites 1").waitFor();
    assert.match(await helper().innerText(), /or stop the following servers: Beta/);
    assert.equal(await helperButton("Copy to 1 server").isDisabled(), true);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "plugin-update-preview");
    await helper().getByRole("checkbox", { name: "Add .arkapi extension for hot-reload" }).check();
    assert.equal(await helper().getByText("Cannot copy DLL files to running servers.").count(), 0);
    await helperButton("Copy to 1 server").click();
    await helper().getByText("All files copied successfully").waitFor();
    assert.match(await helper().innerText(), /1 succeeded, 0 failed[\s\S]*3 files copied/);
    assert.equal(readFileSync(join(pluginDir(installs.Beta, "Upd"), "MyPlugin.dll.arkapi"), "utf8"), "dll v2");
    assert.equal(existsSync(join(pluginDir(installs.Beta, "Upd"), "MyPlugin.dll")), false);
    await helperButton("Done").click();
    await helper().waitFor({ state: "detached" });

    await openHelper();
    answerNext(join(source, "config.json"));
    await helperButton("Select Files").click();
    await until(async () => (await chosen().count()) === 1, "one file chosen");
    await helperButton("Preview").click();
    await until(async () => !(await helperButton("Copy to 1 server").isDisabled()), "copy allowed");
    await helperButton("Copy to 1 server").click();
    await helper().getByText("All files copied successfully").waitFor();
    assert.equal(readFileSync(join(pluginDir(installs.Beta, "Upd"), "config.json"), "utf8"), '{"v":2}');
    await helperButton("Done").click();
  });

  it("refuses to clean up a folder it did not unpack", async () => {
    await assert.rejects(app.invoke("cleanup_temp_extraction", { tempPath: installs.Alpha }));
    assert.ok(existsSync(join(win64(installs.Alpha), "ArkApi", "AsaApi.dll")));
    assert.ok(existsSync(join(pluginDir(installs.Alpha, "Upd"), "config.json")));
  });
});
