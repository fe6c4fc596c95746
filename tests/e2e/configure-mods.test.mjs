// Browser tests of the configuration page's Mods tab against the running application (as an
// unprivileged user, so a folder it does not own refuses a deletion): the CurseForge key question,
// adding with its checks and progress, the list edits saved into the launch arguments and run.cmd,
// mod file deletion, copying and removing a mod across profiles, and a refused refresh. A local
// HTTP server stands in for the mod service.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, killServersOf, prerequisites, repoRoot, screenshotsAtSizes, tabOrder, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();

const profileOf = (n, name) => ({ uuid: `44444444-5555-4666-8777-00000000000${n}`, name, tracking_id: randomBytes(16).toString("hex") });
const MAIN = profileOf(1, "Modded");
const PLAIN = profileOf(2, "Plain");
const HOLDER = profileOf(3, "Holder");

const MODS = {
  926259: "Structures Plus",
  1101570: "Dino Storage",
  1228625: "Awesome Spyglass",
  955333: "Plugin Support",
  731604: "Cached Extra",
};
const record = (id) => ({
  id: Number(id),
  name: MODS[id],
  summary: `About ${MODS[id]}`,
  downloadCount: 1000,
  dateCreated: "2024-01-02T00:00:00Z",
  dateModified: "2024-05-06T00:00:00Z",
  dateReleased: "2024-05-06T00:00:00Z",
  authors: [{ name: "Maker" }],
  links: { websiteUrl: `https://mods.example/${id}` },
  latestFiles: [{ fileSizeOnDisk: 5 * 1024 * 1024 }],
});

// The mod service: known records by batch and one by one, every request refused with 403 while
// `refuse` is set, and the batch answer held while `hold` is.
function startModService() {
  const svc = { refuse: false, hold: null, requests: [] };
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", async () => {
      svc.requests.push(`${req.method} ${req.url}`);
      const send = (status, json) => {
        res.writeHead(status, { "Content-Type": "application/json" });
        res.end(JSON.stringify(json));
      };
      if (svc.refuse) return send(403, { error: "forbidden" });
      if (req.method === "POST" && req.url === "/v1/mods") {
        if (svc.hold) await svc.hold;
        const ids = JSON.parse(body).modIds.map(String);
        return send(200, { data: ids.filter((id) => MODS[id]).map(record) });
      }
      const one = req.url.match(/^\/v1\/mods\/(\d+)$/);
      if (one && MODS[one[1]]) return send(200, { data: record(one[1]) });
      return send(404, { error: "not found" });
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      svc.base = `http://127.0.0.1:${server.address().port}`;
      svc.close = () => new Promise((r) => server.close(r));
      resolve(svc);
    }),
  );
}

const launchWith = (mods, passive) => ({
  map_argument: "TheIsland_WP",
  arguments: { listen: true, ...(mods ? { mods } : {}), ...(passive ? { passivemods: passive } : {}) },
  custom_arguments: { question_mark_commands: [], dash_commands: [] },
});

describe("configuration page mods", { skip: missing ?? false, timeout: 900_000 }, () => {
  let svc;
  let app;
  let browser;
  let page;
  let questions;
  let openerLog;
  const installs = {};
  const argsFile = (p) => join(installs[p.uuid], "ShooterGame", "Saved", "Config", "CommandLineArgs.json");
  const runCmd = (p) => join(installs[p.uuid], "ShooterGame", "Saved", "Config", "WindowsServer", "run.cmd");
  // A launch argument as stored: its value, true for a flag, absent when off.
  const stored = (p, name) => JSON.parse(readFileSync(argsFile(p), "utf8")).arguments[name];
  const modFolder = (p, name) => join(installs[p.uuid], "ShooterGame", "Binaries", "Win64", "ShooterGame", "Mods", "83374", name);

  before(async () => {
    svc = await startModService();
    app = await startUnprivilegedApp((dir) => {
      questions = join(dir, "questions.txt");
      openerLog = join(dir, "opened.log");
      return {
        PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${process.env.PATH}`,
        VAM_FILE_MANAGER_LOG: openerLog,
        VAM_TEST_QUESTION_ANSWERS: questions,
      };
    });
    writeFileSync(questions, "yes\n");
    chownForApp([`${NOBODY}:${NOBODY}`, questions]);
    await app.invoke("create_app_setting", { setting: { key: "curseforge_api_base_url", value: svc.base } });
    const lists = { [MAIN.uuid]: ["955333,1101570-dev", "1228625"], [PLAIN.uuid]: ["", ""], [HOLDER.uuid]: ["1101570", ""] };
    for (const p of [MAIN, PLAIN, HOLDER]) {
      installs[p.uuid] = installFakeServer(app.dir, p.name);
      writeFileSync(argsFile(p), JSON.stringify(launchWith(...lists[p.uuid]), null, 2));
    }
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    for (const p of [MAIN, PLAIN, HOLDER]) await app.invoke("create_profile", { profile: { ...p, install_path: installs[p.uuid] } });
    await app.invoke("get_or_create_arkapi_settings", { profileUuid: MAIN.uuid });
    await app.invoke("update_arkapi_settings", { profileUuid: MAIN.uuid, request: { use_broadcast_command: true } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await svc?.close();
    for (const p of [MAIN, PLAIN, HOLDER]) killServersOf(p.tracking_id);
  });

  const toast = (text) => pageLookups(page).toast(text);
  const dialog = (name) => pageLookups(page).dialog(name);
  const button = (name) => pageLookups(page).button(name);
  const manageChanges = () => pageLookups(page).manageChanges();
  const newToast = (text, action) => pageLookups(page).newToast(text, action);
  const idField = () => page.getByPlaceholder("Enter mod ID(s) (e.g., 926259 or 926259,1101570,1228625)");
  const table = (kind) => page.getByRole("table", { name: `${kind} mods` });
  const row = (id) => page.getByTestId(`mod-row-${id}`);
  const activeIds = async () => (await table("Active").locator("tbody tr td.mono").allInnerTexts()).map((t) => t.trim());

  async function open(p) {
    await page.goto(`${app.origin}/configure?id=${p.uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Mods", exact: true }).click();
    await page.getByTestId("mods-panel").waitFor();
  }
  async function save() {
    await manageChanges().click();
    await newToast("Configuration saved successfully", () => dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
  }
  async function rowMenu(id, item) {
    await row(id).getByRole("button", { name: "More actions" }).click();
    return page.getByRole("menuitem", { name: item });
  }
  async function addIds(text) {
    await idField().fill(text);
    await idField().press("Enter");
    const d = page.getByRole("dialog", { name: /Mods Added/ });
    await d.waitFor({ timeout: 30_000 });
    return d;
  }

  it("asks for the CurseForge key, opens its dialog, and adds nothing until one is set", async () => {
    await open(MAIN);
    const keyDialog = dialog("CurseForge API Settings");
    await keyDialog.waitFor();
    // Behind the key dialog, the add card waits for a key.
    assert.equal(await page.getByTestId("mods-add").isDisabled(), true);
    assert.equal(await idField().isDisabled(), true);
    await keyDialog.getByPlaceholder("$2a$10$...").fill("$2a$10$e2e-mods-key");
    await keyDialog.getByRole("button", { name: "Save Changes" }).click();
    await keyDialog.waitFor({ state: "detached" });
    await until(async () => await idField().isEnabled(), "the id field enabled once the key is set");
    assert.equal(await button("Add").isDisabled(), true, "Add stays off while the field is empty");

    // The lists as loaded, with the service's records.
    await row("955333").getByText("Plugin Support").waitFor();
    assert.deepEqual(await activeIds(), ["955333", "1101570"]);
    assert.equal(await row("1101570").getByRole("checkbox").isChecked(), true);
    assert.equal(await row("1101570").locator("td").nth(3).innerText(), "5.00 MB");
    await table("Passive").getByText("Awesome Spyglass").waitFor();
    assert.deepEqual(await axeViolations(page, '[data-testid="mods-panel"]'), []);
    await screenshotsAtSizes(page, "configure-mods");
  });

  it("adds by id with its checks, counts progress while the batch runs, and saves into run.cmd", async () => {
    let d = await addIds("926259,926259");
    await d.getByText("Successfully added 1 mod. 1 failed.").waitFor();
    await d.getByTestId("add-failure-926259").getByText("Mod already exists").waitFor();
    assert.equal(await d.getByRole("button", { name: "Force Add" }).count(), 0);
    await d.getByRole("button", { name: "Close" }).click();
    assert.equal(await idField().inputValue(), "");

    d = await addIds("12345678901");
    await d.getByTestId("add-failure-12345678901").getByText("Invalid mod ID format").waitFor();
    await d.getByRole("button", { name: "Force Add" }).click();
    await d.getByRole("button", { name: "Added" }).waitFor();
    await screenshotsAtSizes(page, "configure-mods-add-result");
    await d.getByRole("button", { name: "Close" }).click();
    await row("12345678901").getByText("Unknown Mod (12345678901)").waitFor();

    // The batch is held: the two ids refused before it count at once.
    let release;
    svc.hold = new Promise((r) => (release = r));
    await idField().fill("424242,99999999999,926259");
    await idField().press("Enter");
    const running = dialog("Adding Mods");
    await until(async () => (await running.getByTestId("add-progress-count").innerText()) === "2 / 3", "2 / 3 while running");
    await running.getByText("Currently adding: 424242").waitFor();
    assert.equal(await running.getByRole("button", { name: "Close" }).isDisabled(), true);
    release();
    svc.hold = null;
    d = page.getByRole("dialog", { name: "Mods Added with Errors" });
    await d.getByTestId("add-failure-424242").getByText("Mod not found on CurseForge").waitFor();
    await d.getByText("0 successful").waitFor();
    await d.getByRole("button", { name: "Close" }).click();

    await save();
    assert.equal(stored(MAIN, "mods"), "955333,1101570-dev,926259,12345678901");
    assert.match(readFileSync(runCmd(MAIN), "utf8"), /-mods=955333,1101570-dev,926259,12345678901/);
  });

  it("moves, orders, switches -dev and removes the plugin support mod", async () => {
    await open(MAIN);
    await row("926259").getByText("Structures Plus").waitFor();
    await row("1101570").getByRole("button", { name: "Make Passive" }).click();
    await table("Passive").getByText("Dino Storage").waitFor();
    assert.equal(await manageChanges().isEnabled(), true);
    await table("Passive").getByTestId("mod-row-1101570").getByRole("button", { name: "Make Active" }).click();
    await table("Active").getByTestId("mod-row-1101570").waitFor();
    // Back as first loaded: no edit remains.
    await until(async () => await manageChanges().isDisabled(), "the mods text as first loaded");
    assert.deepEqual(await activeIds(), ["955333", "1101570", "926259", "12345678901"]);

    await row("926259").getByRole("button", { name: "Move up" }).click();
    await until(async () => (await activeIds()).join() === "955333,926259,1101570,12345678901", "the swap shown");
    assert.equal(await row("955333").getByRole("button", { name: "Move up" }).isDisabled(), true);
    assert.equal(await row("12345678901").getByRole("button", { name: "Move down" }).isDisabled(), true);
    await row("926259").getByRole("checkbox", { name: /Toggle -dev suffix/ }).check();
    await (await rowMenu("955333", "Remove mod")).click();
    const remove = dialog("Remove Mod from Profiles");
    await remove.getByText("No other profiles have this mod").waitFor();
    await remove.getByRole("button", { name: "Continue (1)" }).click();
    await remove.getByRole("button", { name: "Remove from 1 profile" }).click();
    await remove.getByText("All profiles updated successfully").waitFor();
    await remove.getByRole("button", { name: "Done" }).click();
    await until(async () => (await row("955333").count()) === 0, "the support mod gone");

    await save();
    assert.equal(stored(MAIN, "mods"), "926259-dev,1101570-dev,12345678901");
    assert.match(readFileSync(runCmd(MAIN), "utf8"), /-mods=926259-dev,1101570-dev,12345678901/);
    await until(async () => (await app.invoke("get_or_create_arkapi_settings", { profileUuid: MAIN.uuid })).use_broadcast_command === false, "broadcast off");
  });

  it("deletes mod files only from a stopped server, and counts each deletion", async () => {
    mkdirSync(modFolder(MAIN, "926259_a/Content"), { recursive: true });
    writeFileSync(join(modFolder(MAIN, "926259_a/Content"), "mod.pak"), "x");
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(installs[MAIN.uuid], "ShooterGame", "Binaries", "Win64", "ShooterGame")]);
    // Owned by another user: the unprivileged application cannot empty it.
    mkdirSync(modFolder(MAIN, "1101570_locked"), { recursive: true });
    writeFileSync(join(modFolder(MAIN, "1101570_locked"), "file.pak"), "x");
    // Read-only too, for a run under an ordinary account, where the program is its owner.
    chmodSync(modFolder(MAIN, "1101570_locked"), 0o555);

    await open(MAIN);
    await app.invoke("start_server", { profileUuid: MAIN.uuid });
    await until(async () => (await page.getByTestId("configure-server-status").innerText()).includes("Online"), "Online", 90_000);
    const deleteAll = table("Active").locator("xpath=ancestor::section").getByRole("button", { name: "Delete All Files" });
    assert.equal(await deleteAll.isDisabled(), true);
    assert.equal(await deleteAll.getAttribute("title"), "Stop the server to delete mod files");
    const item = await rowMenu("926259", "Delete mod files");
    assert.equal(await item.getAttribute("aria-disabled"), "true");
    await page.keyboard.press("Escape");
    await assert.rejects(
      app.invoke("delete_mod_files", { installPath: installs[MAIN.uuid], modId: "926259", trackingId: MAIN.tracking_id }),
      /Server must be offline to delete mod files\. Current status: Online/,
    );
    // A folder is named by digits only.
    await assert.rejects(app.invoke("delete_mod_files", { installPath: installs[MAIN.uuid], modId: "../83374", trackingId: MAIN.tracking_id }), /only digits are allowed/);

    await app.invoke("stop_server", { trackingId: MAIN.tracking_id });
    await until(async () => (await page.getByTestId("configure-server-status").innerText()).includes("Offline"), "Offline", 90_000);
    killServersOf(MAIN.tracking_id);
    await (await rowMenu("926259", "Delete mod files")).click();
    const confirm = dialog("Delete Mod Files");
    await confirm.getByText('"Structures Plus"').waitFor();
    await screenshotsAtSizes(page, "configure-mods-delete-one");
    await newToast("Mod files deleted", () => confirm.getByRole("button", { name: "Delete Files" }).click());
    assert.equal(existsSync(modFolder(MAIN, "926259_a")), false);

    mkdirSync(modFolder(MAIN, "926259_c"));
    chownForApp([`${NOBODY}:${NOBODY}`, modFolder(MAIN, "926259_c")]);
    await deleteAll.click();
    const d = dialog("Delete All Active Mod Files");
    await newToast("Some mod files could not be deleted", () => d.getByRole("button", { name: "Delete All Files" }).click());
    const results = d.getByTestId("delete-all-results");
    await results.getByText("1 deleted").waitFor();
    await results.getByText("1 not found").waitFor();
    await results.getByText("1 failed").waitFor();
    await results.getByText("(12345678901) - No files found").waitFor();
    await toast("Deleted 1, 1 failed").waitFor();
    await screenshotsAtSizes(page, "configure-mods-delete-all");
    await d.getByRole("button", { name: "Close" }).click();
    assert.equal(existsSync(modFolder(MAIN, "926259_c")), false);
    assert.equal(existsSync(join(modFolder(MAIN, "1101570_locked"), "file.pak")), true);
    chmodSync(modFolder(MAIN, "1101570_locked"), 0o755);
  });

  it("copies a dev mod to other profiles, skipping one that has it, and removes it from them", async () => {
    await open(MAIN);
    await row("1101570").getByText("Dino Storage").waitFor();
    await (await rowMenu("1101570", "Copy to other profiles")).click();
    const copy = dialog("Copy Mod to Profiles");
    await copy.getByText("ID: 1101570-dev").waitFor();
    const holderItem = copy.locator("li").filter({ hasText: HOLDER.name });
    await holderItem.getByText("Has mod").waitFor();
    assert.equal(await copy.getByRole("button", { name: "Select profiles" }).isDisabled(), true);
    await copy.getByRole("button", { name: "Select All" }).click();
    await copy.getByRole("button", { name: "Preview (2)" }).click();
    await copy.getByText("1 profile already has this mod and will be skipped to avoid duplicates.").waitFor();
    await screenshotsAtSizes(page, "configure-mods-copy");
    await copy.getByRole("button", { name: "Add to 2 profiles" }).click();
    await copy.getByText("All profiles updated successfully").waitFor();
    await copy.getByText("1 added, 1 skipped").waitFor();
    await copy.getByText("Skipped (already has mod)").waitFor();
    await copy.getByRole("button", { name: "Done" }).click();
    assert.equal(stored(PLAIN, "mods"), "1101570-dev");
    assert.match(readFileSync(runCmd(PLAIN), "utf8"), /-mods=1101570-dev/);
    assert.equal(stored(HOLDER, "mods"), "1101570");

    mkdirSync(modFolder(HOLDER, "1101570_h"), { recursive: true });
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(installs[HOLDER.uuid], "ShooterGame", "Binaries")]);
    await (await rowMenu("1101570", "Remove mod")).click();
    const remove = dialog("Remove Mod from Profiles");
    await remove.getByText("Other profiles with this mod (2)").waitFor();
    await remove.getByRole("checkbox", { name: `${MAIN.name} (current)` }).uncheck();
    await remove.getByRole("button", { name: "Select All" }).click();
    await remove.getByRole("checkbox", { name: `Also delete mod files on ${HOLDER.name}` }).check();
    await remove.getByRole("button", { name: "Continue (2)" }).click();
    await remove.getByText("The mod will be removed from 2 profiles").waitFor();
    await screenshotsAtSizes(page, "configure-mods-remove");
    await remove.getByRole("button", { name: "Remove from 2 profiles" }).click();
    await remove.getByText("2 removed, 1 files deleted").waitFor();
    await remove.getByRole("button", { name: "Done" }).click();
    assert.equal(stored(PLAIN, "mods"), undefined);
    assert.equal(stored(HOLDER, "mods"), undefined);
    assert.equal(existsSync(modFolder(HOLDER, "1101570_h")), false);
    assert.doesNotMatch(readFileSync(runCmd(HOLDER), "utf8"), /1101570/);
    assert.equal(await row("1101570").count(), 1, "the current profile keeps it");
  });

  it("offers refreshes only with automatic mod updates off, and shows a refused refresh", async () => {
    await open(MAIN);
    await row("926259").getByText("Structures Plus").waitFor();
    assert.equal(await button("Refresh All").count(), 0);
    await app.invoke("set_auto_update_settings", { settings: { ...(await app.invoke("get_auto_update_settings")), mod_updates_enabled: false } });
    await open(MAIN);
    await row("926259").getByText("Structures Plus").waitFor();
    svc.refuse = true;
    const before = await activeIds();
    await newToast("Failed to refresh mod data", () => table("Active").locator("xpath=ancestor::section").getByRole("button", { name: "Refresh All" }).click());
    await toast("CurseForge API access forbidden (403)").waitFor();
    assert.deepEqual(await activeIds(), before);
    await row("926259").getByText("Structures Plus").waitFor();
    svc.refuse = false;

    // "Open mod page" leaves the application for the default browser.
    await (await rowMenu("926259", "Open mod page")).click();
    await until(() => existsSync(openerLog) && readFileSync(openerLog, "utf8").includes("https://mods.example/926259"), "the mod page opened outside");
  });

  it("is used by keyboard: the add card, a row's menu and the cache dialog", async () => {
    await open(MAIN);
    await row("926259").getByText("Structures Plus").waitFor();
    await idField().fill("1");
    assert.deepEqual(await tabOrder(page, 2), ["Add to", "Add"]);
    await idField().fill("");
    await row("926259").getByRole("button", { name: "More actions" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("menuitem", { name: "Remove mod" }).waitFor();
    await page.keyboard.press("Escape");

    await table("Active").locator("xpath=ancestor::section").getByRole("button", { name: "Mod Cache Database" }).click();
    const cache = dialog("Add from Mod Cache");
    // The cache holds every mod fetched so far; the profile lacks only the plugin support mod.
    await cache.getByText("Plugin Support").waitFor();
    await cache.getByRole("searchbox").fill("nothing-like-this");
    await cache.getByText("No mods match your search").waitFor();
    await cache.getByRole("searchbox").fill("");
    await cache.getByRole("checkbox").first().focus();
    await page.keyboard.press("Space");
    await cache.getByText("1 mod selected").waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-mods-cache");
    await cache.getByRole("button", { name: "Add (1)" }).click();
    await cache.waitFor({ state: "detached" });
    await row("955333").waitFor();
  });
});
