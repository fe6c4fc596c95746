// Browser tests of the configuration page's ArkAPI tab against the running application: the plugin
// framework installed from a local release host (keeping an existing Permissions plugin), a corrupt
// release refused, the update check rate-limited and refused while the server runs, the support mod
// and its broadcast option, and the plugin list read from real plugin folders.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, fakesDir, installFakeServer, killServersOf, prerequisites, repoRoot, screenshotsAtSizes, startApp, tabOrder, until, waitForFrame } from "./harness.mjs";
import { openBrowserOn, pageLookups } from "./configure-support.mjs";
import { storedZip } from "./zip.mjs";

const missing = prerequisites();
const profileOf = (n, name) => ({ uuid: `7a7a0000-0000-4000-8000-00000000000${n}`, name, tracking_id: randomBytes(16).toString("hex") });
const FRESH = profileOf(1, "Fresh");
const BROKEN = profileOf(2, "Broken");
const PLUGGED = profileOf(3, "Plugged");
const OTHER = profileOf(4, "Other");

const FRAMEWORK_PATH = "/repos/ArkServerApi/AsaApi/releases/latest";
const BRIDGE_PATH = "/repos/VelkorVizIverizovArurodEdidovu/VelkorServerManagerHelper/releases/latest";
const BRIDGE = "VelkorServerManagerHelper";
const win64 = (install) => join(install, "ShooterGame", "Binaries", "Win64");
const pluginDir = (install, name) => join(win64(install), "ArkApi", "Plugins", name);

// The framework's release host: the latest release with its archive, a corrupt archive, or a 403
// rate-limit answer, as `mode` says.
function frameworkHost() {
  const archive = storedZip([
    ["AsaApiLoader.exe", Buffer.from("loader")],
    ["ArkApi/AsaApi.dll", Buffer.from("framework")],
    ["ArkApi/Plugins/Permissions/PluginInfo.json", Buffer.from(JSON.stringify({ FullName: "Permissions", Version: "9.9" }))],
    ["ArkApi/Plugins/Permissions/config.json", Buffer.from('{"default":true}')],
  ]);
  const bridgeArchive = storedZip([
    ["VelkorServerManagerHelper/VelkorServerManagerHelper.dll", Buffer.from("new plugin")],
    ["VelkorServerManagerHelper/PluginInfo.json", Buffer.from(JSON.stringify({ Version: "1.1.0" }))],
  ]);
  const host = { mode: "ok", bridgeTag: "v1.0.0" };
  const server = createServer((req, res) => {
    const base = `http://127.0.0.1:${server.address().port}`;
    if (req.url === FRAMEWORK_PATH) {
      if (host.mode === "limited")
        return res.writeHead(403, { "Content-Type": "application/json", "x-ratelimit-remaining": "0" }).end(JSON.stringify({ message: "API rate limit exceeded" }));
      return res
        .writeHead(200, { "Content-Type": "application/json" })
        .end(JSON.stringify({ tag_name: "v2.0", name: "AsaApi 2.0", assets: [{ name: "AsaApi.zip", browser_download_url: `${base}/download/${host.mode}.zip` }] }));
    }
    if (req.url === BRIDGE_PATH)
      return res
        .writeHead(200, { "Content-Type": "application/json" })
        .end(JSON.stringify({ tag_name: host.bridgeTag, name: host.bridgeTag, body: "", assets: [{ name: "bridge.zip", browser_download_url: `${base}/download/bridge.zip` }] }));
    if (req.url === "/download/bridge.zip") return res.writeHead(200, { "Content-Type": "application/zip" }).end(bridgeArchive);
    if (req.url === "/download/ok.zip") return res.writeHead(200, { "Content-Type": "application/zip" }).end(archive);
    if (req.url === "/download/corrupt.zip") return res.writeHead(200, { "Content-Type": "application/zip" }).end(Buffer.from("PK\u0003\u0004 not an archive"));
    res.writeHead(404).end();
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(Object.assign(host, { base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) }))),
  );
}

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

function addPlugin(install, name, info, config) {
  mkdirSync(pluginDir(install, name), { recursive: true });
  writeFileSync(join(pluginDir(install, name), "PluginInfo.json"), JSON.stringify(info));
  if (config !== undefined) writeFileSync(join(pluginDir(install, name), "config.json"), config);
}

describe("configuration page ArkAPI tab", { skip: missing ?? false, timeout: 600_000 }, () => {
  let host;
  let app;
  let browser;
  let page;
  let openerLog;
  const installs = {};
  const bridgeUpdates = [];
  const argsFile = (p) => join(installs[p.uuid], "ShooterGame", "Saved", "Config", "CommandLineArgs.json");
  const stored = (p) => JSON.parse(readFileSync(argsFile(p), "utf8")).arguments;
  const permissionsConfig = '{\n  "mine": [1, 2]\n}\n';

  before(async () => {
    host = await frameworkHost();
    app = await startApp({
      prepare: (dir) =>
        execFileSync("sqlite3", [
          join(dir, "velkor_ark_manager.db"),
          "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);" +
            `INSERT INTO settings (key, value) VALUES ('github_api_base_url', '${host.base}');`,
        ]),
      env: (dir) => {
        openerLog = join(dir, "opened.log");
        return { PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${process.env.PATH}`, VAM_FILE_MANAGER_LOG: openerLog };
      },
    });
    for (const p of [FRESH, BROKEN, PLUGGED, OTHER]) {
      installs[p.uuid] = installFakeServer(app.dir, p.name);
      await app.invoke("create_profile", { profile: { ...p, install_path: installs[p.uuid] } });
    }
    // An operator's own Permissions plugin, left from an earlier framework.
    addPlugin(installs[FRESH.uuid], "Permissions", { FullName: "Permissions", Version: "1.0" }, permissionsConfig);
    for (const p of [PLUGGED, OTHER]) {
      addFramework(installs[p.uuid], "1.5");
      addPlugin(installs[p.uuid], "MyPlugin", { FullName: "My Plugin", Version: "2.1", Description: "Does things", MinApiVersion: "1.4" }, `{"who":"${p.name}"}`);
    }
    addPlugin(installs[PLUGGED.uuid], "Bare", { FullName: "Bare Plugin", Version: "0.1" });
    // The local bridge on both framework servers; the manager writes its config.json at start.
    for (const p of [PLUGGED, OTHER]) {
      addPlugin(installs[p.uuid], BRIDGE, { Version: "1.0.0" });
      writeFileSync(join(pluginDir(installs[p.uuid], BRIDGE), `${BRIDGE}.dll`), "old plugin");
    }
    ({ browser, page } = await openBrowserOn(app));
    page.on("request", (r) => {
      if (new URL(r.url()).pathname === "/ipc/update_local_bridge_plugin_multi") bridgeUpdates.push(r.postDataJSON());
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await host?.close();
    for (const p of [FRESH, BROKEN, PLUGGED, OTHER]) killServersOf(p.tracking_id);
  });

  const toast = (text) => pageLookups(page).toast(text);
  const dialog = (name) => pageLookups(page).dialog(name);
  const button = (name) => pageLookups(page).button(name);
  const newToast = (text, action) => pageLookups(page).newToast(text, action);
  const panel = () => page.getByTestId("arkapi-panel");
  const badge = () => page.getByTestId("arkapi-status-badge");

  async function open(p) {
    await page.goto(`${app.origin}/configure?id=${p.uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "ArkAPI", exact: true }).click();
    await panel().waitFor();
  }

  it("installs keeping the operator's Permissions plugin, and configures the profile for it", async () => {
    await open(FRESH);
    assert.equal(await badge().innerText(), "Not Installed");
    await page.getByText("ArkAPI is not installed. Install it to enable plugin support and enhanced server features.").waitFor();
    assert.equal(await page.getByRole("heading", { name: "Installed Plugins" }).count(), 0);
    assert.deepEqual(await axeViolations(page, '[data-testid="arkapi-panel"]'), []);
    await screenshotsAtSizes(page, "configure-arkapi-not-installed");

    // "About ArkAPI" opens by keyboard.
    await page.getByRole("button", { name: "About ArkAPI" }).focus();
    await page.keyboard.press("Enter");
    await page.getByText("• Default Permissions plugin").waitFor();

    await button("Install ArkAPI").click();
    const d = dialog("Existing Plugin Detected");
    await d.getByText("Permissions", { exact: true }).waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-arkapi-existing-plugin");
    await newToast("ArkAPI configured successfully!", () => d.getByRole("button", { name: "Keep Existing" }).click());
    await toast("ArkAPI installed successfully!").first().waitFor();
    await d.waitFor({ state: "detached" });
    await until(async () => (await badge().innerText()) === "Installed", "the status badge reads Installed");

    const bin = win64(installs[FRESH.uuid]);
    assert.equal(readFileSync(join(bin, "AsaApiLoader.exe"), "utf8"), "loader");
    assert.equal(readFileSync(join(pluginDir(installs[FRESH.uuid], "Permissions"), "config.json"), "utf8"), permissionsConfig);
    assert.deepEqual(JSON.parse(readFileSync(join(pluginDir(installs[FRESH.uuid], "Permissions"), "PluginInfo.json"), "utf8")), { FullName: "Permissions", Version: "1.0" });
    assert.equal(stored(FRESH).OldConsole, true);
    await page.getByRole("table", { name: "Installed plugins" }).getByText("Permissions", { exact: true }).first().waitFor();
  });

  it("shows the back end's text when the release archive is corrupt, and changes nothing", async () => {
    host.mode = "corrupt";
    try {
      await open(BROKEN);
      await newToast("Failed to install ArkAPI: ", () => button("Install ArkAPI").click());
      assert.equal(existsSync(join(win64(installs[BROKEN.uuid]), "AsaApiLoader.exe")), false);
      assert.equal(existsSync(join(win64(installs[BROKEN.uuid]), "ArkApi")), false);
      assert.equal(await badge().innerText(), "Not Installed");
      assert.equal(stored(BROKEN).OldConsole, undefined);
    } finally {
      host.mode = "ok";
    }
  });

  it("lists the plugins from their folders and opens one's folder", async () => {
    await open(PLUGGED);
    assert.equal(await page.getByTestId("arkapi-version").innerText(), "v1.5");
    const table = page.getByRole("table", { name: "Installed plugins" });
    const row = table.getByRole("row").filter({ hasText: "My Plugin" });
    await row.waitFor();
    assert.deepEqual(
      (await row.getByRole("cell").allInnerTexts()).slice(0, 5).map((t) => t.trim()),
      ["My Plugin", "v2.1", "Does things", "v1.4", "MyPlugin"],
    );
    const bare = table.getByRole("row").filter({ hasText: "Bare Plugin" });
    assert.equal(await bare.getByRole("button", { name: "Config of Bare Plugin" }).isDisabled(), true);
    assert.equal(await bare.getByText("No description available").count(), 1);
    await row.getByRole("button", { name: "Folder of My Plugin" }).click();
    await until(() => existsSync(openerLog) && readFileSync(openerLog, "utf8").includes(join("Plugins", "MyPlugin")), "the plugin folder opened");

    // A plugin added on disk shows after Refresh.
    addPlugin(installs[PLUGGED.uuid], "Late", { FullName: "Late Plugin", Version: "3" });
    await button("Refresh").click();
    await table.getByText("Late Plugin").waitFor();
    assert.deepEqual(await axeViolations(page, '[data-testid="arkapi-panel"]'), []);
    await screenshotsAtSizes(page, "configure-arkapi-installed");
  });

  it("edits a plugin's config.json, refuses invalid JSON, and syncs it to the other server", async () => {
    await open(PLUGGED);
    const configOf = (p) => readFileSync(join(pluginDir(installs[p.uuid], "MyPlugin"), "config.json"), "utf8");
    const before = configOf(PLUGGED);
    await page.getByRole("button", { name: "Config of My Plugin" }).click();
    const editor = dialog("My Plugin Configuration");
    const text = editor.getByRole("textbox", { name: "My Plugin config.json" });
    await text.waitFor();
    await until(async () => (await text.innerText()).includes('"who": "Plugged"'), "the configuration shown pretty-printed");
    assert.equal(await editor.getByRole("button", { name: "Save & Sync..." }).isDisabled(), true);

    await text.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.insertText('{"who": }');
    await editor.getByText("Unsaved Changes").waitFor();
    await page.keyboard.press("Control+s");
    const error = page.getByTestId("plugin-config-error");
    await error.getByText("Invalid JSON:").waitFor();
    assert.ok((await error.innerText()).length > "Invalid JSON: ".length, "the parser's message shown");
    assert.equal(configOf(PLUGGED), before);
    // Escape does not close an editor with unsaved text.
    await page.keyboard.press("Escape");
    assert.equal(await editor.isVisible(), true);
    await screenshotsAtSizes(page, "configure-arkapi-editor");

    await text.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.insertText('{"who": "everyone"}');
    assert.equal(await error.count(), 0);
    await page.keyboard.press("Control+s");
    const save = dialog("Save Plugin Configuration");
    await save.getByText("1 server found").waitFor();
    await save.getByRole("checkbox", { name: /Other/ }).check();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]:last-of-type'), []);
    await screenshotsAtSizes(page, "configure-arkapi-save-dialog");
    await newToast("My Plugin configuration synced successfully to 1 server(s)!", () => save.getByRole("button", { name: "Save & Sync (1)" }).click());
    await save.waitFor({ state: "detached" });
    assert.deepEqual(JSON.parse(configOf(PLUGGED)), { who: "everyone" });
    assert.deepEqual(JSON.parse(configOf(OTHER)), { who: "everyone" });
    await editor.getByRole("button", { name: "Close", exact: true }).click();
    await editor.waitFor({ state: "detached" });
  });

  it("adds the support mod into the launch arguments, and the broadcast switch reads back", async () => {
    await open(PLUGGED);
    assert.equal(await page.getByTestId("arkapi-mod-badge").innerText(), "Not Installed");
    await newToast("ArkAPI mod added successfully!", () => button("Add ArkAPI Mod").click());
    assert.equal(await page.getByTestId("arkapi-mod-badge").innerText(), "Installed");
    const sw = page.getByRole("switch", { name: "Use broadcast command" });
    await until(async () => await sw.isEnabled(), "the broadcast switch read");
    assert.equal(await sw.getAttribute("aria-checked"), "false");
    await newToast("Broadcast setting enabled", () => sw.click());
    assert.equal((await app.invoke("get_or_create_arkapi_settings", { profileUuid: PLUGGED.uuid })).use_broadcast_command, true);

    await page.getByRole("button", { name: "Manage Changes", exact: true }).click();
    await newToast("Configuration saved successfully", () => dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.equal(stored(PLUGGED).mods, "955333");

    // Removing it switches the option off again.
    await newToast("ArkAPI mod removed successfully!", () => button("Remove ArkAPI Mod").click());
    await until(async () => (await app.invoke("get_or_create_arkapi_settings", { profileUuid: PLUGGED.uuid })).use_broadcast_command === false, "broadcast off");
    await page.getByRole("button", { name: "Manage Changes", exact: true }).click();
    await newToast("Configuration saved successfully", () => dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.equal(stored(PLUGGED).mods, undefined);
  });

  it("reports a rate-limited update check, and refuses the update while the server runs", async () => {
    await open(PLUGGED);
    host.mode = "limited";
    try {
      await newToast("Cannot check for updates: GitHub API rate limited. Please try again later.", () => button("Check for Updates").click());
    } finally {
      host.mode = "ok";
    }
    await app.invoke("start_server", { profileUuid: PLUGGED.uuid });
    await until(async () => (await app.invoke("is_server_running_for_profile", { profileUuid: PLUGGED.uuid })) === true, "the server running", 120_000);
    await until(async () => await button("Uninstall ArkAPI").isDisabled(), "uninstall refused while running");
    await button("Check for Updates").click();
    const d = dialog("ArkAPI Update Available");
    await d.getByText("v2.0", { exact: true }).waitFor();
    await d.getByText("v1.5", { exact: true }).waitFor();
    await d.getByText("Server is currently running.").waitFor();
    assert.equal(await d.getByRole("button", { name: "Stop Server to Update" }).isDisabled(), true);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-arkapi-update");
    await d.getByRole("button", { name: "Cancel" }).focus();
    await page.keyboard.press("Enter");
    await d.waitFor({ state: "detached" });
    // Tab order across the management buttons.
    await button("Check for Updates").focus();
    assert.deepEqual(await tabOrder(page, 3), ["View on GitHub", "Add ArkAPI Mod", "View Mod"]);
  });

  it("tests the running server's bridge once, offers only newer releases, and updates with hot-reload", async () => {
    // The server still runs from the case before. Its plugin's pipe opens a moment after its
    // process starts, and the card tests once, as soon as it sees the server running: under load
    // that test could come first and find no pipe. Once the pipe answers, a card opened anew tests it.
    const pipeAnswers = async () => (await app.invoke("test_local_bridge_connection", { profileUuid: PLUGGED.uuid })) === true;
    await until(pipeAnswers, "the bridge's pipe answering", 60_000);
    await open(PLUGGED);
    const card = page.getByTestId("bridge-card");
    const connection = card.getByTestId("bridge-connection");
    await until(async () => (await connection.innerText()) === "Connected", "the automatic test connected", 60_000);
    await card.getByText(`VelkorControl_${PLUGGED.uuid}`).waitFor();
    const check = card.getByRole("button", { name: "Check for Updates of the Local Bridge plugin" });
    await newToast("Plugin is up to date!", () => check.click());

    const info = join(pluginDir(installs[PLUGGED.uuid], BRIDGE), "PluginInfo.json");
    writeFileSync(info, JSON.stringify({ Version: "1.2.0" }));
    host.bridgeTag = "v1.1.0";
    await open(PLUGGED);
    await until(async () => (await card.getByTestId("bridge-version").innerText()) === "v1.2.0", "the newer build read");
    await newToast("Plugin is up to date!", () => check.click());

    writeFileSync(info, JSON.stringify({ Version: "1.0.0" }));
    await open(PLUGGED);
    await until(async () => (await card.getByTestId("bridge-version").innerText()) === "v1.0.0", "the older build read");
    await newToast("Plugin update available: v1.1.0", () => check.click());
    const d = dialog("Plugin Update Available");
    await d.getByRole("checkbox", { name: "Other" }).check();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-arkapi-bridge-update");
    await d.getByRole("button", { name: "Update 2 servers" }).click();
    await d.getByText("Update operation complete").waitFor();
    assert.deepEqual(bridgeUpdates, [
      { profileUuids: [PLUGGED.uuid], useArkapiForUuids: [PLUGGED.uuid] },
      { profileUuids: [OTHER.uuid], useArkapiForUuids: [] },
    ]);
    assert.equal(existsSync(join(pluginDir(installs[PLUGGED.uuid], BRIDGE), `${BRIDGE}.dll.arkapi`)), true);
    assert.equal(readFileSync(join(pluginDir(installs[OTHER.uuid], BRIDGE), `${BRIDGE}.dll`), "utf8"), "new plugin");
    await d.getByRole("button", { name: "Done" }).click();

    await app.invoke("stop_server", { trackingId: PLUGGED.tracking_id });
    await until(async () => (await connection.innerText()) === "Server Offline", "the card showing the server offline", 60_000);
  });
  const REFUSED = "The server is running; stop it before changing ArkAPI";
  const running = (p) => app.invoke("is_server_running_for_profile", { profileUuid: p.uuid });
  async function startServer(p) {
    await app.invoke("start_server", { profileUuid: p.uuid });
    await until(async () => (await running(p)) === true, `${p.name} running`, 120_000);
  }
  async function stopServer(p) {
    await app.invoke("stop_server", { trackingId: p.tracking_id });
    await until(async () => (await running(p)) === false, `${p.name} stopped`, 60_000);
  }

  it("updates the framework of a stopped server, keeping its plugins", async () => {
    const install = installs[OTHER.uuid];
    const config = readFileSync(join(pluginDir(install, "MyPlugin"), "config.json"), "utf8");
    await open(OTHER);
    assert.equal(await page.getByTestId("arkapi-version").innerText(), "v1.5");
    await button("Check for Updates").click();
    const d = dialog("ArkAPI Update Available");
    const go = d.getByRole("button", { name: "Update ArkAPI" });
    await go.waitFor();
    assert.equal(await go.isEnabled(), true);
    await newToast("ArkAPI updated successfully!", () => go.click());
    await d.waitFor({ state: "detached" });
    const bin = win64(install);
    assert.equal(readFileSync(join(bin, "AsaApiLoader.exe"), "utf8"), "loader");
    assert.equal(readFileSync(join(bin, "ArkApi", "AsaApi.dll"), "utf8"), "framework");
    // The existing plugin tree stays whole: nothing of the archive's plugins is written into it.
    assert.equal(readFileSync(join(pluginDir(install, "MyPlugin"), "config.json"), "utf8"), config);
    assert.equal(existsSync(join(pluginDir(install, BRIDGE), `${BRIDGE}.dll`)), true);
    assert.equal(existsSync(pluginDir(install, "Permissions")), false);
    assert.equal(await badge().innerText(), "Installed");
  });

  it("uninstalls: the back end's refusal once the server runs, then Keep Plugins and Delete All", async () => {
    const install = installs[PLUGGED.uuid];
    const bin = win64(install);
    const config = readFileSync(join(pluginDir(install, "MyPlugin"), "config.json"), "utf8");
    await open(PLUGGED);
    await button("Uninstall ArkAPI").click();
    const d = dialog("Uninstall ArkAPI");
    await d.getByRole("button", { name: "Keep Plugins" }).waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-arkapi-uninstall");

    // The server started after the dialog opened: the back end refuses and nothing goes.
    await startServer(PLUGGED);
    await newToast(`Failed to uninstall ArkAPI: ${REFUSED}`, () => d.getByRole("button", { name: "Keep Plugins" }).click());
    assert.equal(existsSync(join(bin, "AsaApiLoader.exe")), true);
    assert.equal(readFileSync(join(bin, "ArkApi", "AsaApi.dll"), "utf8"), "framework");
    await stopServer(PLUGGED);

    await newToast("ArkAPI uninstalled successfully (plugins preserved)!", () => d.getByRole("button", { name: "Keep Plugins" }).click());
    await d.waitFor({ state: "detached" });
    await until(async () => (await badge().innerText()) === "Not Installed", "the status badge reads Not Installed");
    assert.equal(existsSync(join(bin, "AsaApiLoader.exe")), false);
    assert.equal(existsSync(join(bin, "ArkApi", "AsaApi.dll")), false);
    assert.equal(readFileSync(join(pluginDir(install, "MyPlugin"), "config.json"), "utf8"), config);

    await open(OTHER);
    await button("Uninstall ArkAPI").click();
    const all = dialog("Uninstall ArkAPI");
    await all.getByRole("button", { name: "Delete All" }).focus();
    await newToast("ArkAPI uninstalled successfully (including plugins)!", () => page.keyboard.press("Enter"));
    await all.waitFor({ state: "detached" });
    await until(async () => (await badge().innerText()) === "Not Installed", "the other badge reads Not Installed");
    assert.equal(existsSync(join(win64(installs[OTHER.uuid]), "ArkApi")), false);
    assert.equal(existsSync(join(win64(installs[OTHER.uuid]), "AsaApiLoader.exe")), false);
  });

  it("installs with Use Default, which writes the framework's own Permissions plugin", async () => {
    const install = installs[PLUGGED.uuid];
    const config = readFileSync(join(pluginDir(install, "MyPlugin"), "config.json"), "utf8");
    addPlugin(install, "Permissions", { FullName: "Permissions", Version: "1.0" }, permissionsConfig);
    await open(PLUGGED);
    await button("Install ArkAPI").click();
    const d = dialog("Existing Plugin Detected");
    await newToast("ArkAPI installed successfully!", () => d.getByRole("button", { name: "Use Default" }).click());
    await d.waitFor({ state: "detached" });
    await until(async () => (await badge().innerText()) === "Installed", "the status badge reads Installed");
    assert.equal(readFileSync(join(pluginDir(install, "Permissions"), "config.json"), "utf8"), '{"default":true}');
    assert.deepEqual(JSON.parse(readFileSync(join(pluginDir(install, "Permissions"), "PluginInfo.json"), "utf8")), { FullName: "Permissions", Version: "9.9" });
    assert.equal(readFileSync(join(pluginDir(install, "MyPlugin"), "config.json"), "utf8"), config);
  });

  it("uninstalls and installs the local bridge plugin of a stopped server", async () => {
    const folder = pluginDir(installs[PLUGGED.uuid], BRIDGE);
    await open(PLUGGED);
    const card = page.getByTestId("bridge-card");
    await card.getByTestId("bridge-version").waitFor();
    await card.getByRole("button", { name: "Uninstall Plugin" }).click();
    const confirm = dialog("Uninstall Local Bridge Plugin");
    await newToast("Local Bridge plugin uninstalled successfully!", () => confirm.getByRole("button", { name: "Uninstall" }).click());
    await card.getByText("Not Installed", { exact: true }).waitFor();
    assert.equal(existsSync(folder), false);

    await newToast("Local Bridge plugin installed successfully! Restart the server to activate.", () => card.getByRole("button", { name: "Install Plugin" }).click());
    await card.getByTestId("bridge-version").waitFor();
    assert.equal(readFileSync(join(folder, `${BRIDGE}.dll`), "utf8"), "new plugin");
    assert.equal(JSON.parse(readFileSync(join(folder, "PluginInfo.json"), "utf8")).Version, "1.1.0");
  });

  it("shows the back end's refusal to install while the server runs, with nothing written", async () => {
    const bin = win64(installs[BROKEN.uuid]);
    await startServer(BROKEN);
    try {
      await open(BROKEN);
      await newToast(`Failed to install ArkAPI: ${REFUSED}`, () => button("Install ArkAPI").click());
      assert.equal(existsSync(join(bin, "AsaApiLoader.exe")), false);
      assert.equal(existsSync(join(bin, "ArkApi")), false);
      assert.equal(await badge().innerText(), "Not Installed");
    } finally {
      await stopServer(BROKEN);
    }
  });
});
