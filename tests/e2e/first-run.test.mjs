// Browser tests of the first-run setup on a fresh web-view profile and of the SteamCMD badge,
// whose installation runs against the SteamCMD stand-in served from a loopback download host.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, fakesDir, prerequisites, screenshotsAtSizes, startApp, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";
import { storedZip } from "./zip.mjs";

const missing = prerequisites();
const TITLE = "Welcome to Kestrav's ARK: Reridore Ascended™ Server Manager!";

// Serves the installer archive, each answer held until the test releases it.
function downloadHost(archive) {
  let release;
  const released = new Promise((r) => (release = r));
  const requests = [];
  const server = createServer(async (req, res) => {
    requests.push(req.url);
    await released;
    if (req.url !== "/client/installer/steamcmd.zip") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": "application/zip", "Content-Length": archive.length }).end(archive);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({ base: `http://127.0.0.1:${server.address().port}`, requests, release, close: () => server.close() }),
    ),
  );
}

describe("first-run setup and the SteamCMD badge", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let host;

  before(async () => {
    host = await downloadHost(storedZip([["steamcmd.exe", readFileSync(join(fakesDir, "steamcmd"))]]));
    app = await startApp();
    await app.invoke("create_app_setting", { setting: { key: "steamcmd_download_base_url", value: host.base } });
    browser = await startBrowser();
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    host?.release();
    host?.close();
    await browser?.close();
    await app?.stop();
  });

  const dialog = () => page.getByRole("dialog", { name: TITLE });
  const field = (card) => dialog().getByRole("region", { name: card }).locator("input").first();
  const completeButton = () => dialog().getByRole("button", { name: "Complete Setup" });
  const badge = () => page.getByTestId("steamcmd-badge");
  const fileButton = () => page.locator('button[aria-label="File"]');

  it("asks on a fresh profile, cannot be dismissed, and keeps Complete Setup disabled until every step is done", async () => {
    await dialog().waitFor();
    assert.equal(await badge().innerText(), "Setup Required");
    assert.equal(await fileButton().isDisabled(), true, "the menu is usable under the setup");
    assert.equal(await dialog().getByRole("button", { name: "Close" }).count(), 0);
    await page.keyboard.press("Escape");
    await page.mouse.click(20, 500);
    assert.equal(await dialog().isVisible(), true);

    // The application can still be closed from its window during the setup (the title bar is
    // outside the accessibility tree meanwhile, so its button is found by its label).
    await page.locator('[data-testid="titlebar"] button[aria-label="Close"]').click();
    const closing = page.getByRole("dialog", { name: "Close Application" });
    await closing.getByRole("button", { name: "Cancel" }).click();
    await closing.waitFor({ state: "detached" });
    assert.equal(await dialog().isVisible(), true);

    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "first-run-dialog");

    // Outside links go to the shell's opener and nowhere else; the desktop is not asked here.
    const opened = [];
    const opener = (url) => url.pathname === `/ipc/${encodeURIComponent("plugin:shell|open")}`;
    await page.route(opener, (route) => {
      opened.push(route.request().postDataJSON().path);
      return route.fulfill({ status: 200, contentType: "application/json", body: "null" });
    });
    const address = page.url();
    for (const link of ["Get API Key →", "Visit ARK Wiki →", "Documentation & Guides →", "Discord Support →"])
      await dialog().getByRole("link", { name: link }).click();
    await until(() => opened.length === 4, "the four links opened");
    assert.ok(opened.every((a) => a.startsWith("https://")), JSON.stringify(opened));
    assert.equal(new Set(opened).size, 4);
    assert.equal(page.url(), address);
    assert.equal(browser.context.pages().length, 1);
    await page.unroute(opener);
    assert.equal(await completeButton().isDisabled(), true);
    await dialog().getByText("Please complete all setup steps to continue.").waitFor();

    await field("1. SteamCMD Setup").fill(join(app.dir, "cache"));
    await field("2. CurseForge API Key").fill("$2a$10$e2e-key");
    await field("3. Backup Directory").fill(join(app.dir, "backups"));
    const boxes = dialog().getByRole("checkbox");
    assert.equal(await boxes.count(), 4);
    for (let i = 0; i < 4; i++) {
      assert.equal(await completeButton().isDisabled(), true, `enabled with ${i} boxes ticked`);
      await boxes.nth(i).check();
    }
    await until(async () => !(await completeButton().isDisabled()), "Complete Setup enabled");
    const reached = await tabOrder(page, 20);
    assert.ok(reached.includes("Show API key") && reached.includes("Complete Setup"), `Tab reached ${JSON.stringify(reached)}`);
    await screenshotsAtSizes(page, "first-run-dialog-filled");
  });

  it("shows a failed save and keeps everything typed", async () => {
    await page.route("**/ipc/set_app_backups_directory", (route) =>
      route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify("Database lock error: database is locked") }),
    );
    await completeButton().click();
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "Failed to save setup" });
    await toast.waitFor();
    assert.match(await toast.innerText(), /Database lock error: database is locked/);
    await page.unroute("**/ipc/set_app_backups_directory");
    assert.equal(await dialog().isVisible(), true);
    assert.equal(await field("2. CurseForge API Key").inputValue(), "$2a$10$e2e-key");
    assert.equal(await field("3. Backup Directory").inputValue(), join(app.dir, "backups"));
    assert.equal(await page.evaluate(() => localStorage.getItem("first_time_setup_completed")), null);
  });

  it("stores the three settings, remembers the setup and enables the menus", async () => {
    await until(async () => !(await completeButton().isDisabled()), "Complete Setup usable again");
    await completeButton().click();
    await page.getByText("Setup complete!").waitFor();
    await dialog().waitFor({ state: "detached" });
    assert.equal(await app.invoke("get_app_cache_directory"), join(app.dir, "cache"));
    assert.equal(await app.invoke("get_app_curseforge_api_key"), "$2a$10$e2e-key");
    assert.equal(await app.invoke("get_app_backups_directory"), join(app.dir, "backups"));
    assert.equal(await page.evaluate(() => localStorage.getItem("first_time_setup_completed")), "true");

    await fileButton().click();
    const settings = page.getByRole("menuitem", { name: "Settings" });
    assert.equal(await settings.getAttribute("data-disabled"), null);
    assert.equal(await page.getByRole("menuitem", { name: "ArkAPI Helpers" }).getAttribute("data-disabled"), null);
    await settings.click();
    assert.equal(await page.getByRole("menuitem", { name: "Server Manager" }).getAttribute("data-disabled"), null);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
  });

  it("installs SteamCMD from the badge and follows the pushed events to Ready", async () => {
    await until(async () => (await badge().innerText()) === "Install SteamCMD", "the Install SteamCMD badge");
    await badge().click();
    await until(async () => (await badge().innerText()) === "Installing SteamCMD...", "the installing badge");
    await until(() => host.requests.length > 0, "the download request");
    // The toast shows for a few seconds only, so it is looked for from before the end.
    const installedToast = page.locator("[data-sonner-toast]").filter({ hasText: "SteamCMD installed" }).waitFor({ timeout: 60_000 });
    host.release();
    await until(async () => (await badge().innerText()) === "SteamCMD Ready", "the ready badge", 60_000);
    await installedToast;
    assert.deepEqual(host.requests, ["/client/installer/steamcmd.zip"]);
    assert.deepEqual(await app.invoke("get_steamcmd_install_status", { cacheDirectory: join(app.dir, "cache") }), {
      is_installed: true,
      is_installing: false,
    });
  });

  it("asks again after the web view's storage is cleared, with the stored values filled in", async () => {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await waitForFrame(page);
    await dialog().waitFor();
    await until(async () => (await field("1. SteamCMD Setup").inputValue()) === join(app.dir, "cache"), "the stored folder");
    assert.equal(await field("2. CurseForge API Key").inputValue(), "$2a$10$e2e-key");
    assert.equal(await field("3. Backup Directory").inputValue(), join(app.dir, "backups"));
    assert.equal(await dialog().getByRole("checkbox", { checked: true }).count(), 0);
  });
});
