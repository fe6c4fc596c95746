// Browser tests of the global alert texts (with export, import and their Discord look) and of the
// shutdown timer settings against the running application: a fresh database read back with
// sqlite3, export files in the test's folder answered by the shell's scripted choosers, and a
// loopback server with one avatar image that loads and one that fails.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, prerequisites, recordCommands, screenshotsAtSizes, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();
// A 1x1 PNG.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", "base64");

function sql(app, query) {
  return execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), query], { encoding: "utf8" }).trim();
}

describe("global alert texts and the shutdown timer", { skip: missing ?? false, timeout: 300_000 }, () => {
  let app;
  let browser;
  let page;
  let images;
  let imageBase;
  const commands = [];
  const saveRequests = [];

  before(async () => {
    images = createServer((req, res) => {
      if (req.url === "/avatar.png") {
        res.writeHead(200, { "Content-Type": "image/png" });
        res.end(PNG);
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    await new Promise((r) => images.listen(0, "127.0.0.1", r));
    imageBase = `http://127.0.0.1:${images.address().port}`;
    app = await startApp({
      prepare: (dir) => {
        writeFileSync(join(dir, "not-json.json"), "this is { not json");
        // Export, import of the export, import of the broken file.
        writeFileSync(join(dir, "choices.txt"), `${join(dir, "alerts.json")}\n${join(dir, "alerts.json")}\n${join(dir, "not-json.json")}\n`);
      },
      env: (dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "choices.txt") }),
    });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    recordCommands(page, commands);
    page.on("request", (r) => {
      if (decodeURIComponent(new URL(r.url()).pathname) === "/ipc/plugin:dialog|save") saveRequests.push(r.postDataJSON());
    });
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    images?.close();
  });

  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = () => page.getByRole("dialog", { name: "Alert Messages" });
  const card = (label) => dialog().getByRole("region", { name: label, exact: true });
  const cspViolations = () => page.evaluate(() => window.__cspViolations);

  async function openSettings(entry) {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("menuitem", { name: entry }).click();
  }

  it("creates the seven messages on first opening and saves a reset without touching the appearance", async () => {
    // The back end seeds the messages on a fresh database; without them the dialog writes them.
    sql(app, "DELETE FROM alert_messages");
    await openSettings("Alert Messages");
    await card("Shutdown Cancelled").waitFor();
    assert.equal(sql(app, "SELECT count(*) FROM alert_messages"), "7");
    const labels = await dialog().getByRole("region").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
    assert.deepEqual(labels.slice(1, 8), ["Server Starting", "Server Online", "Server Stopping", "Server Offline", "Server Updating", "Checking for Updates", "Shutdown Cancelled"]);

    await card("Shutdown Cancelled").getByRole("button", { name: "Reset to Default" }).click();
    await toast("Reset Shutdown Cancelled to default").waitFor();
    await dialog().getByRole("button", { name: "Save Messages" }).click();
    await dialog().getByRole("button", { name: "Saved!" }).waitFor();
    await toast("Alert settings saved successfully").waitFor();
    assert.match(sql(app, "SELECT message FROM alert_messages WHERE alert_type='shutdown_cancelled'"), /remains online/);
    assert.ok(!commands.includes("update_discord_appearance_settings"));
    await dialog().getByRole("button", { name: "Save Messages" }).waitFor({ timeout: 5000 });
    await screenshotsAtSizes(page, "alert-messages");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
  });

  it("exports under the moment's name with two-space indentation and imports it as edits only", async () => {
    await page.clock.setFixedTime(new Date("2025-01-31T12:30:45Z"));
    await dialog().getByRole("button", { name: "Export" }).click();
    await toast("Alert settings exported successfully").waitFor();
    assert.equal(saveRequests.at(-1).defaultPath, "alert-settings-2025-01-31T12-30-45.json");
    const text = readFileSync(join(app.dir, "alerts.json"), "utf8");
    assert.match(text, /^\{\n {2}"version": "1\.0",\n {2}"exportedAt": "2025-01-31T12:30:45\.000Z"/);
    const file = JSON.parse(text);
    assert.equal(Object.keys(file.alertMessages).length, 7);

    // Changed on disk first, so the import is seen.
    file.alertMessages.server_online.title = "Imported title";
    writeFileSync(join(app.dir, "alerts.json"), JSON.stringify(file, null, 2));
    const before = commands.filter((c) => c === "update_alert_message").length;
    await dialog().getByRole("button", { name: "Import" }).click();
    await toast("Alert settings imported successfully").waitFor();
    assert.equal(await card("Server Online").getByLabel("Title").inputValue(), "Imported title");
    assert.equal(commands.filter((c) => c === "update_alert_message").length, before);
    assert.notEqual(sql(app, "SELECT title FROM alert_messages WHERE alert_type='server_online'"), "Imported title");

    await dialog().getByRole("button", { name: "Import" }).click();
    await toast("Failed to import settings").waitFor();
    assert.ok((await toast("Failed to import settings").textContent()).length > "Failed to import settings".length);

    await dialog().getByRole("button", { name: "Save Messages" }).click();
    await toast("Alert settings saved successfully").first().waitFor();
    await until(() => sql(app, "SELECT title FROM alert_messages WHERE alert_type='server_online'") === "Imported title", "the imported title stored");
  });

  it("edits the Discord look with a live preview and stores an emptied type as absent", async () => {
    const appearance = dialog().getByRole("region", { name: "Discord Appearance Settings" });
    await appearance.getByRole("switch", { name: "Enable Custom Appearance" }).click();
    const preview = appearance.getByRole("figure", { name: "Preview" });
    const embed = preview.getByTestId("embed");
    assert.equal(await embed.evaluate((e) => getComputedStyle(e).borderLeftColor), "rgb(88, 101, 242)");
    assert.match(await embed.textContent(), /Kestrav's ARK: Reridore Ascended Server Manager/);

    await appearance.locator("summary", { hasText: "Webhook Bot Appearance" }).click();
    await appearance.getByLabel("Bot Avatar URL").fill(`${imageBase}/avatar.png`);
    await until(() => preview.getByAltText("Bot avatar").evaluate((img) => img.complete && img.naturalWidth === 1), "the loopback avatar");
    await appearance.locator("summary", { hasText: "Images" }).click();
    await appearance.getByLabel("Image URL").fill(`${imageBase}/missing.png`);
    await until(async () => (await embed.locator("img.alert-preview-image").count()) === 0, "the failing image hidden");
    await preview.scrollIntoViewIfNeeded();
    await screenshotsAtSizes(page, "alert-appearance-preview");

    await appearance.getByLabel("Image URL").fill("");
    await appearance.locator("summary", { hasText: "Custom Fields" }).click();
    const add = appearance.getByRole("button", { name: "Add Field" });
    for (let i = 0; i < 25; i++) await add.click();
    assert.equal(await add.isDisabled(), true);
    for (let i = 25; i >= 1; i--) await appearance.getByRole("button", { name: `Remove field ${i}` }).click();
    await dialog().getByRole("button", { name: "Save Messages" }).click();
    await until(() => commands.includes("update_discord_appearance_settings"), "the appearance saved");
    await until(() => sql(app, "SELECT custom_appearance_enabled FROM discord_appearance_settings") === "1", "the switch stored");
    assert.equal(sql(app, "SELECT embed_settings IS NULL FROM discord_appearance_settings"), "1");
    assert.deepEqual(await cspViolations(), []);
    await dialog().getByRole("button", { name: "Close" }).click();
  });

  it("keeps the warning points descending, shows the time left and asks before dropping a refused save", async () => {
    await openSettings("Server Shutdown");
    const timer = page.getByRole("dialog", { name: "Server Shutdown Timer Settings" });
    const rows = async () => (await timer.locator("tbody tr td:first-child").allTextContents()).join(" ");
    await until(async () => (await rows()) === "100% 75% 50% 25% 10%", "the default points");
    // The keyboard moves the slider, and the minutes text follows.
    await timer.getByRole("slider").focus();
    await page.keyboard.press("ArrowRight");
    await timer.getByText("Shutdown Timer: 11 minutes").waitFor();
    await page.keyboard.press("Home");
    await timer.getByText("Shutdown Timer: 1 minute", { exact: true }).waitFor();
    for (let i = 0; i < 9; i++) await page.keyboard.press("ArrowRight");
    await timer.getByText("Shutdown Timer: 10 minutes").waitFor();
    const field = timer.getByLabel("Add percentage");
    await field.fill("60");
    await field.press("Enter");
    assert.equal(await rows(), "100% 75% 60% 50% 25% 10%");
    for (const [typed, error] of [
      ["0", "Percentage must be between 1 and 100"],
      ["101", "Percentage must be between 1 and 100"],
      ["75", "This percentage already exists"],
    ]) {
      await field.fill(typed);
      await field.press("Enter");
      assert.equal(await timer.getByRole("alert").textContent(), error);
    }
    assert.equal(await timer.locator("tr", { hasText: "75%" }).locator("td").nth(1).textContent(), "7m 30s");
    await timer.getByRole("button", { name: "Save Changes" }).click();
    await toast("Server shutdown settings updated").waitFor();
    const stored = await app.invoke("get_app_server_shutdown_settings");
    assert.deepEqual(stored.warning_percentages, [100, 75, 60, 50, 25, 10]);
    await screenshotsAtSizes(page, "shutdown-timer");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);

    await page.route("**/ipc/set_app_server_shutdown_settings", (route) =>
      route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify("database is locked") }),
    );
    await timer.getByRole("button", { name: "Remove 60%" }).click();
    await timer.getByRole("button", { name: "Save Changes" }).click();
    await toast("Failed to update server shutdown settings").waitFor();
    assert.equal(await rows(), "100% 75% 50% 25% 10%");
    await timer.getByRole("button", { name: "Cancel" }).click();
    await page
      .getByRole("dialog", { name: "Unsaved Changes" })
      .getByText("You have unsaved changes to your server shutdown settings. Are you sure you want to close without saving?")
      .waitFor();
    await page.getByRole("button", { name: "Close Without Saving" }).click();
    await timer.waitFor({ state: "detached" });
    await page.unroute("**/ipc/set_app_server_shutdown_settings");
    assert.deepEqual((await app.invoke("get_app_server_shutdown_settings")).warning_percentages, [100, 75, 60, 50, 25, 10]);
  });
});
