// Browser tests against the running application of the configuration page's Backup tab (real ZIP
// backups made, restored, opened and deleted, a running server's restore refused, a long list
// drawn a window at a time, the automated service's countdown) and of the title bar's badge for
// servers whose local-bridge plugin is behind the release served by a stand-in.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, killServersOf, prerequisites, repoRoot, screenshotsAtSizes, startApp, until, waitForFrame } from "./harness.mjs";
import { openBrowserOn, pageLookups } from "./configure-support.mjs";
import { storedZip } from "./zip.mjs";

const missing = prerequisites();
const MAIN = { uuid: "77777777-5959-4777-8888-000000000001", name: "Vaulted", tracking_id: randomBytes(16).toString("hex") };

describe("configuration page backup tab", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  let backups;
  const openedLog = () => join(app.dir, "opened.txt");
  const windowsServer = () => join(install, "ShooterGame", "Saved", "Config", "WindowsServer");
  const saveFile = () => join(install, "ShooterGame", "Saved", "SavedArks", "TheIsland_WP", "TheIsland_WP.ark");
  const settingsWith = (xp) => `[ServerSettings]\r\nRCONEnabled=False\r\nXPMultiplier=${xp}\r\n`;
  const writeSettings = (xp) => {
    writeFileSync(join(windowsServer(), "GameUserSettings.ini"), settingsWith(xp));
    writeFileSync(join(windowsServer(), "staging_configs", "GameUserSettings.ini"), settingsWith(xp));
  };

  before(async () => {
    app = await startApp({
      env: (dir) => ({
        PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${process.env.PATH}`,
        VAM_FILE_MANAGER_LOG: join(dir, "opened.txt"),
      }),
    });
    install = installFakeServer(app.dir, MAIN.name);
    writeSettings("2.5");
    mkdirSync(join(saveFile(), ".."), { recursive: true });
    writeFileSync(saveFile(), randomBytes(4096));
    backups = join(app.dir, "backups");
    mkdirSync(backups);
    await app.invoke("create_profile", { profile: { ...MAIN, install_path: install } });
    await app.invoke("set_app_backups_directory", { path: backups });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await app?.invoke("set_automated_backup_settings", { enabled: false, scheduleType: "interval", scheduleValue: '{"interval":6,"unit":"hours"}' }).catch(() => {});
    await browser?.close();
    await app?.stop();
    killServersOf(MAIN.tracking_id);
  });

  const lookups = () => pageLookups(page);
  const rows = () => page.getByTestId("backup-row");
  const panel = () => page.getByTestId("backup-panel");
  const listed = () => app.invoke("list_server_backups", { profileUuid: MAIN.uuid });
  const statusText = () => page.getByTestId("configure-server-status").innerText();

  async function openTab(label, heading) {
    await page.getByRole("tab", { name: label, exact: true }).click();
    if (heading) await page.getByRole("heading", { name: heading, exact: true }).waitFor();
  }
  async function openPage() {
    await page.goto(`${app.origin}/configure?id=${MAIN.uuid}`);
    await waitForFrame(page);
    await until(async () => await page.getByRole("button", { name: "Reload Config Files" }).isEnabled(), "the page loaded");
    await openTab("Backup", "Available Backups");
  }
  async function xpShown() {
    await openTab("Player", "Player Settings");
    const trigger = page.getByRole("button", { name: "Basic Multipliers", exact: true });
    if ((await trigger.getAttribute("aria-expanded")) !== "true") await trigger.click();
    return page.locator('div[data-setting-id="xpMultiplier"] .slider-box').inputValue();
  }
  async function rowsSettled(count) {
    const text = `${count} ${count === 1 ? "backup" : "backups"}`;
    await until(async () => (await page.getByTestId("backup-count").innerText()) === text, `${text} listed`);
  }

  it("makes a backup and restores its configuration files only, leaving the world saves", async () => {
    await openPage();
    await page.getByText("No backups found").waitFor();
    await lookups().button("Create Backup").click();
    const create = lookups().dialog("Create Server Backup");
    await create.getByLabel("Description (Optional)").fill("Before the XP change");
    await lookups().newToast("Backup created successfully", () => create.getByRole("button", { name: "Create Backup" }).click());
    await rowsSettled(1);
    await until(async () => (await rows().first().innerText()).includes("Latest"), "the new row marked Latest");
    const [made] = await listed();
    execFileSync("unzip", ["-tq", made.file_path]);
    // The list reads the description back from the archive.
    assert.equal(made.description, "Before the XP change");
    assert.equal(await rows().first().getByTestId("backup-description").innerText(), "Before the XP change");

    writeSettings("7.5");
    const laterSave = randomBytes(4096);
    writeFileSync(saveFile(), laterSave);
    await openPage();
    assert.equal(await xpShown(), "7.5");
    await openTab("Backup", "Available Backups");
    await rows().first().getByRole("button", { name: "Restore this backup (overwrites current files)" }).click();
    const restore = lookups().dialog("Restore Backup");
    await restore.getByText(`This will restore your server to the backup "${made.display_name}" created on`).waitFor();
    assert.ok(await restore.getByRole("radio", { name: /Everything/ }).isChecked());
    await restore.getByRole("radio", { name: /Configuration files only/ }).check();
    await screenshotsAtSizes(page, "backup-restore-dialog");
    await lookups().newToast("Backup restored successfully", () => restore.getByRole("button", { name: "Restore Backup" }).click());
    assert.deepEqual(readFileSync(saveFile()), laterSave);
    assert.match(readFileSync(join(windowsServer(), "staging_configs", "GameUserSettings.ini"), "utf8"), /XPMultiplier=2\.5/);
    await until(async () => (await xpShown()) === "2.5", "the editors showing the restored value");
  });

  it("keeps restore shut while the server runs, and the back end refuses it too", async () => {
    await openPage();
    await app.invoke("start_server", { profileUuid: MAIN.uuid });
    await until(async () => (await statusText()).includes("Online"), "Online", 90_000);
    const row = rows().first();
    await until(async () => await row.getByRole("button", { name: "Stop the server to restore this backup" }).isDisabled(), "restore shut");
    await row.getByRole("button", { name: "Open backup ZIP file" }).click();
    const [made] = await listed();
    await until(() => existsSync(openedLog()) && readFileSync(openedLog(), "utf8").includes(made.file_path), "the opener called with the ZIP");

    const args = { profileUuid: MAIN.uuid, backupFilename: made.filename, installPath: install, restoreScope: "all" };
    await assert.rejects(app.invoke("restore_server_backup", args), /^Error: Stop the server before restoring a backup$/);
    await assert.rejects(
      app.invoke("restore_server_backup", { ...args, installPath: join(app.dir, "elsewhere") }),
      /^Error: The install path is not this profile's installation$/,
    );
    assert.ok(!existsSync(join(app.dir, "elsewhere")));

    // Delete still works on a running server.
    await lookups().button("Create Backup").click();
    await lookups().newToast("Backup created successfully", () => lookups().dialog("Create Server Backup").getByRole("button", { name: "Create Backup" }).click());
    await rowsSettled(2);
    const [newest] = await listed();
    await rows().first().getByRole("button", { name: "Delete this backup permanently" }).click();
    await lookups().newToast("Backup deleted", () => lookups().dialog("Delete Backup").getByRole("button", { name: "Delete Backup" }).click());
    await rowsSettled(1);
    assert.ok(!existsSync(newest.file_path));

    await app.invoke("stop_server", { trackingId: MAIN.tracking_id });
    await until(async () => (await statusText()).includes("Offline"), "Offline", 90_000);
    await until(async () => await rows().first().getByRole("button", { name: "Restore this backup (overwrites current files)" }).isEnabled(), "restore open again");
  });

  it("draws 500 backups a window at a time, and opens and deletes the oldest", async () => {
    const folder = join(backups, MAIN.uuid);
    const zip = storedZip([["WindowsServer/Game.ini", Buffer.from("[x]\r\n")]]);
    for (let i = 0; i < 499; i++) writeFileSync(join(folder, `backup_old_${String(i).padStart(3, "0")}.zip`), zip);
    await openPage();
    await rowsSettled(500);
    const drawn = await rows().count();
    assert.ok(drawn > 0 && drawn <= 30, `${drawn} rows drawn`);

    const all = await listed();
    const oldest = all[all.length - 1];
    await lookups().button("Bottom").click();
    const last = rows().filter({ hasText: oldest.display_name });
    await until(async () => (await last.count()) === 1 && (await last.isVisible()), "the oldest row in view");
    assert.equal(await last.getAttribute("data-index"), "499");
    assert.ok((await rows().count()) <= 30);

    await last.getByRole("button", { name: "Open backup ZIP file" }).click();
    await until(() => readFileSync(openedLog(), "utf8").includes(`${oldest.file_path}\n`), "the oldest ZIP opened");
    await last.getByRole("button", { name: "Delete this backup permanently" }).click();
    const confirm = lookups().dialog("Delete Backup");
    await confirm.getByText(`Are you sure you want to delete the backup "${oldest.display_name}"? This action cannot be undone.`).waitFor();
    await lookups().newToast("Backup deleted", () => confirm.getByRole("button", { name: "Delete Backup" }).click());
    await rowsSettled(499);
    assert.ok(!existsSync(oldest.file_path));
    await until(async () => (await page.getByTestId("backup-scroll").evaluate((el) => el.scrollTop)) === 0, "the list back at the top");
  });

  it("follows the automated service's countdown, and works by keyboard", async () => {
    // Saved the way the backup settings dialog saves it; the page reads it when it loads.
    await app.invoke("set_automated_backup_settings", { enabled: true, scheduleType: "interval", scheduleValue: '{"interval":6,"unit":"hours"}' });
    await openPage();
    const card = page.getByTestId("automated-backups");
    await until(async () => (await card.getByTestId("automated-status").innerText()) === "Running", "the service running");
    await card.getByText("Every 6 hours").waitFor();
    await card.getByText("Next Backup In:").waitFor();
    await card.getByRole("progressbar").waitFor();
    await card.getByText(/\d+% until next/).waitFor();

    assert.deepEqual(await axeViolations(page, '[data-testid="backup-panel"]'), []);
    await screenshotsAtSizes(page, "backup-tab");

    // The first row's delete by keyboard, and Cancel by keyboard.
    const del = rows().first().getByRole("button", { name: "Delete this backup permanently" });
    await del.focus();
    await page.keyboard.press("Enter");
    const confirm = lookups().dialog("Delete Backup");
    await confirm.waitFor();
    for (let i = 0; i < 5 && !(await confirm.getByRole("button", { name: "Cancel" }).evaluate((b) => b === document.activeElement)); i++) await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await confirm.waitFor({ state: "detached" });
    assert.equal((await listed()).length, 499);
    assert.ok(await panel().isVisible());
  });
});

const BRIDGE_REPOSITORY = "VelkorVizIverizovArurodEdidovu/VelkorServerManagerHelper";
const BRIDGE_NOTES = "## Changes\n\n- Faster pipe replies\n- Fewer reconnects\n\nSee [the guide](https://example.com/guide).\n\n<b>raw markup</b>";

// The plugin project's release interface: the latest release with its notes, and its archive.
function bridgeReleaseHost() {
  const archive = storedZip([
    ["VelkorServerManagerHelper/VelkorServerManagerHelper.dll", Buffer.from("new plugin")],
    ["VelkorServerManagerHelper/PluginInfo.json", Buffer.from(JSON.stringify({ Version: "1.1.0" }))],
  ]);
  const server = createServer((req, res) => {
    const base = `http://127.0.0.1:${server.address().port}`;
    if (req.url === `/repos/${BRIDGE_REPOSITORY}/releases/latest`)
      res.writeHead(200, { "Content-Type": "application/json" }).end(
        JSON.stringify({ tag_name: "v1.1.0", name: "v1.1.0", body: BRIDGE_NOTES, assets: [{ name: "bridge.zip", browser_download_url: `${base}/download/bridge.zip` }] }),
      );
    else if (req.url === "/download/bridge.zip") res.writeHead(200, { "Content-Type": "application/zip" }).end(archive);
    else res.writeHead(404).end();
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) })));
}

describe("local-bridge plugin update badge", { skip: missing ?? false, timeout: 600_000 }, () => {
  let host;
  let app;
  let browser;
  let page;
  const profiles = {};
  const updates = [];
  const pluginDir = (name) => join(profiles[name].install, "ShooterGame", "Binaries", "Win64", "ArkApi", "Plugins", "VelkorServerManagerHelper");

  async function addProfile(name, version) {
    const install = installFakeServer(app.dir, name);
    const p = { uuid: `77777777-5959-4777-8888-${String(Object.keys(profiles).length + 1).padStart(12, "0")}`, name, tracking_id: randomBytes(16).toString("hex"), install };
    profiles[name] = p;
    mkdirSync(pluginDir(name), { recursive: true });
    writeFileSync(join(pluginDir(name), "VelkorServerManagerHelper.dll"), "old plugin");
    writeFileSync(join(pluginDir(name), "PluginInfo.json"), JSON.stringify({ Version: version }));
    await app.invoke("create_profile", { profile: { uuid: p.uuid, name, tracking_id: p.tracking_id, install_path: install } });
  }
  const serverStatus = (name) => app.invoke("refresh_server_status", { trackingId: profiles[name].tracking_id });

  before(async () => {
    host = await bridgeReleaseHost();
    app = await startApp({
      prepare: (dir) =>
        execFileSync("sqlite3", [
          join(dir, "velkor_ark_manager.db"),
          "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);" +
            `INSERT INTO settings (key, value) VALUES ('github_api_base_url', '${host.base}');`,
        ]),
    });
    await addProfile("Bridge Old", "1.0.0");
    await addProfile("Bridge Same", "v1.1.0");
    await addProfile("Bridge Ahead", "1.2.0");
    ({ browser, page } = await openBrowserOn(app));
    page.on("request", (r) => {
      if (new URL(r.url()).pathname === "/ipc/update_local_bridge_plugin_multi") updates.push(r.postDataJSON());
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await host?.close();
    for (const p of Object.values(profiles)) killServersOf(p.tracking_id);
  });

  const lookups = () => pageLookups(page);
  const badge = () => page.getByTestId("plugin-update-badge");
  const dialog = () => lookups().dialog("Plugin Updates Available");
  const serverRow = (name) => dialog().getByTestId("bridge-server").filter({ hasText: name });

  it("counts only the older plugin and shows the release notes as Markdown", async () => {
    await until(async () => (await badge().count()) === 1 && (await badge().innerText()) === "1 Plugin Update", "1 Plugin Update");
    assert.equal(await badge().getAttribute("title"), "1 server have outdated plugins. Click to update.");
    await badge().focus();
    await page.keyboard.press("Enter");
    await dialog().getByText("1 server have an outdated Local Bridge plugin.").waitFor();
    assert.equal(await dialog().getByTestId("bridge-latest").innerText(), "v1.1.0");
    assert.deepEqual(await dialog().getByTestId("bridge-server").allInnerTexts().then((t) => t.map((x) => x.split("\n")[0].trim())), ["Bridge Old"]);
    await dialog().getByRole("button", { name: "Release Notes" }).click();
    const notes = dialog().getByTestId("bridge-notes");
    assert.deepEqual(await notes.locator("li").allInnerTexts(), ["Faster pipe replies", "Fewer reconnects"]);
    assert.equal(await notes.getByRole("link", { name: "the guide" }).count(), 1);
    await notes.getByText("<b>raw markup</b>").waitFor();
    assert.equal(await notes.locator("b").count(), 0);
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await screenshotsAtSizes(page, "bridge-update-dialog");
    await dialog().getByRole("button", { name: "Cancel" }).click();
    await dialog().waitFor({ state: "detached" });
  });

  it("updates an online and an offline server in one request, keeps a stopping one out, and the badge goes", async () => {
    await addProfile("Bridge Live", "1.0.0");
    await addProfile("Bridge Halting", "v1.0.5");
    for (const name of ["Bridge Live", "Bridge Halting"]) {
      await app.invoke("start_server", { profileUuid: profiles[name].uuid });
      await until(async () => (await serverStatus(name)) === "Online", `${name} Online`, 90_000);
    }
    await app.invoke("update_server_status", { trackingId: profiles["Bridge Halting"].tracking_id, status: "Stopping" });

    await badge().click();
    await dialog().getByRole("button", { name: "Refresh" }).click();
    await until(async () => (await dialog().getByTestId("bridge-server").count()) === 3, "three outdated servers");
    const halting = serverRow("Bridge Halting");
    await halting.getByText("Blocked").waitFor();
    assert.ok(await halting.getByRole("checkbox").isDisabled());
    await serverRow("Bridge Live").getByText("Hot-reload").waitFor();
    const selectAll = dialog().getByRole("button", { name: /^(Select|Deselect) All$/ });
    if ((await selectAll.innerText()) === "Deselect All") await selectAll.click();
    await dialog().getByRole("button", { name: "Select All" }).click();
    assert.ok(!(await halting.getByRole("checkbox").isChecked()));
    await dialog().getByText("Running servers will be updated using").waitFor();
    await dialog().getByRole("button", { name: "Update 2 servers" }).click();
    await dialog().getByText("All servers updated successfully").waitFor();
    assert.equal(updates.length, 1);
    assert.deepEqual(new Set(updates[0].profileUuids), new Set([profiles["Bridge Live"].uuid, profiles["Bridge Old"].uuid]));
    assert.deepEqual(updates[0].useArkapiForUuids, [profiles["Bridge Live"].uuid]);
    await dialog().getByTestId("bridge-result").filter({ hasText: "Bridge Live" }).getByText("Hot-reload — restart to apply").waitFor();
    assert.equal(readFileSync(join(pluginDir("Bridge Live"), "VelkorServerManagerHelper.dll.arkapi"), "utf8"), "new plugin");
    assert.equal(readFileSync(join(pluginDir("Bridge Old"), "VelkorServerManagerHelper.dll"), "utf8"), "new plugin");
    await dialog().getByRole("button", { name: "Done" }).click();
    await until(async () => (await badge().innerText()) === "1 Plugin Update", "only the stopping server left");

    // Once stopped, the last one is updated too, and the badge disappears at once.
    killServersOf(profiles["Bridge Halting"].tracking_id);
    await until(async () => (await serverStatus("Bridge Halting")) === "Offline", "Bridge Halting Offline", 60_000);
    await badge().click();
    await dialog().getByRole("button", { name: "Refresh" }).click();
    await until(async () => !(await serverRow("Bridge Halting").getByRole("checkbox").isDisabled()), "the stopped server open");
    await serverRow("Bridge Halting").getByRole("checkbox").check();
    await dialog().getByRole("button", { name: "Update 1 server" }).click();
    await dialog().getByText("All servers updated successfully").waitFor();
    await dialog().getByRole("button", { name: "Done" }).click();
    await until(async () => (await badge().count()) === 0, "the badge gone");
  });
});
