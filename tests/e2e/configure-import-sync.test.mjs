// Browser tests of the configuration page's Import / Sync menu against the running application (as
// an unprivileged user, so a read-only folder refuses its writes): a Game.ini imported from disk
// through the headless chooser, GameUserSettings.ini copied to other profiles with and without
// backups, a target that refuses the copy, and an unreadable import.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { appendFileSync, chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, prerequisites, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const importSyncProfile = (n, name) => ({ uuid: `66666666-7777-4888-9999-00000000000${n}`, name, tracking_id: randomBytes(16).toString("hex") });
const SOURCE = importSyncProfile(1, "Source Realm");
const ALPHA = importSyncProfile(2, "Alpha");
const BETA = importSyncProfile(3, "Beta");
const GAMMA = importSyncProfile(4, "Gamma Locked");

const SOURCE_SETTINGS = "[ServerSettings]\r\nRCONEnabled=True\r\nServerAdminPassword=synced-secret\r\nRCONPort=27999\r\nServerPVE=True\r\n";
const TARGET_SETTINGS = "[ServerSettings]\r\nRCONEnabled=False\r\n";
const IMPORTED_GAME = "[/Script/ShooterGame.ShooterGameMode]\r\nbDisablePhotoMode=True\r\nMaxTribeLogs=777\r\n";

describe("configuration page import and INI sync", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};
  const staging = (p) => join(installs[p.uuid], "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
  const staged = (p, file) => readFileSync(join(staging(p), file), "utf8");
  const backups = (p) => readdirSync(staging(p)).filter((f) => /^GameUserSettings\..+\.ini\.bak$/.test(f));
  let answers;
  const answerNext = (path) => appendFileSync(answers, `${path}\n`);

  before(async () => {
    app = await startUnprivilegedApp((dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "chooser-answers.txt") }));
    answers = join(app.dir, "chooser-answers.txt");
    writeFileSync(answers, "");
    chmodSync(answers, 0o644);
    for (const p of [SOURCE, ALPHA, BETA, GAMMA]) {
      installs[p.uuid] = installFakeServer(app.dir, p.name.replace(/ /g, "_"));
      writeFileSync(join(staging(p), "GameUserSettings.ini"), p === SOURCE ? SOURCE_SETTINGS : TARGET_SETTINGS);
    }
    const chosen = join(app.dir, "chosen");
    mkdirSync(chosen);
    writeFileSync(join(chosen, "Game.ini"), IMPORTED_GAME);
    // Owned by root and closed to everyone else: the unprivileged application cannot read it.
    writeFileSync(join(chosen, "locked.ini"), "[/Script/ShooterGame.ShooterGameMode]\r\nbDisablePhotoMode=False\r\n");
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    chmodSync(join(chosen, "locked.ini"), 0o000);
    for (const p of [SOURCE, ALPHA, BETA, GAMMA]) await app.invoke("create_profile", { profile: { ...p, install_path: installs[p.uuid] } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const lookups = () => pageLookups(page);
  const menuTrigger = () => page.getByTestId("import-sync-menu");
  const menuItem = (name) => page.getByRole("menuitem", { name, exact: true });
  const syncDialog = () => page.locator(".ini-sync-dialog");
  const dialogTitled = (name) => page.getByRole("dialog", { name, exact: true });

  async function open() {
    await page.goto(`${app.origin}/configure?id=${SOURCE.uuid}`);
    await waitForFrame(page);
    await page.locator('[data-accordion-value="server-settings"]').waitFor();
    await until(async () => await page.locator('input[data-setting-id="rconPort"]').isEnabled(), "the settings loaded");
  }
  // Presses Tab until the focused element's label or text is `name`.
  async function tabTo(name) {
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      const label = await page.evaluate(() => document.activeElement?.getAttribute("aria-label") || document.activeElement?.textContent?.trim() || "");
      if (label === name) return;
    }
    throw new Error(`Tab never reached "${name}"`);
  }
  // Opens the menu from the keyboard and moves down to `name`. Focus moves after each key's event has
  // been handled, so each step waits until it has moved: read at once, a busy page showed the item
  // before, and the next key went one item short or past.
  async function chooseByKeyboard(name) {
    await menuTrigger().focus();
    await page.keyboard.press("Enter");
    await menuItem(name).waitFor();
    const focusedItem = () =>
      page.evaluate(() => {
        const item = document.activeElement?.closest('.import-sync-menu [role="menuitem"]');
        return item?.textContent?.trim() ?? "";
      });
    let current = "";
    await until(async () => (current = await focusedItem()) !== "", "the menu's first item focused", 10_000);
    for (let i = 0; i < 8 && current !== name; i++) {
      const before = current;
      await page.keyboard.press("ArrowDown");
      await until(async () => (current = await focusedItem()) !== before, `the focus to move down from ${before}`, 10_000);
    }
    assert.equal(current, name);
    await page.keyboard.press("Enter");
  }
  async function expectAxeClean(selector, what) {
    assert.deepEqual(await axeViolations(page, selector), [], `axe on ${what}`);
  }

  it("imports a Game.ini chosen on disk into the page at once, and holds both menus while edits are unsaved", async () => {
    await open();
    await menuTrigger().click();
    await expectAxeClean(".import-sync-menu", "the menu");
    await page.keyboard.press("Escape");

    await chooseByKeyboard("Game.ini");
    const dialog = dialogTitled("Import Game.ini");
    await dialog.getByText("Replace this profile’s Game.ini with a file from your disk.").waitFor();
    await expectAxeClean(".ini-import-dialog", "the import dialog");
    await screenshotsAtSizes(page, "configure-import-dialog");
    answerNext(join(app.dir, "chosen", "Game.ini"));
    await lookups().newToast("Game.ini imported", async () => {
      await tabTo("Import Game.ini");
      await page.keyboard.press("Enter");
    });
    assert.ok(await lookups().toast("Game.ini imported").getByText(`Profile: ${SOURCE.name}`).isVisible());
    await dialog.waitFor({ state: "detached" });
    assert.equal(staged(SOURCE, "Game.ini"), IMPORTED_GAME);

    await page.getByRole("tab", { name: "Rules", exact: true }).click();
    const photoMode = page.locator('input[data-setting-id="disablePhotoMode"]');
    if (!(await photoMode.isVisible())) await page.getByRole("button", { name: "Core Rules Settings", exact: true }).click();
    await until(async () => await photoMode.isChecked(), "the imported value on the page");

    // An unsaved edit: every item of both menus is held, with the reason.
    await page.getByRole("tab", { name: "General", exact: true }).click();
    await page.locator('input[data-setting-id="rconPort"]').fill("28111");
    await until(async () => await lookups().manageChanges().isEnabled(), "the edit recorded");
    await menuTrigger().click();
    for (const name of ["Game.ini", "GameUserSettings.ini", "Sync Game.ini", "Sync GameUserSettings.ini"])
      assert.equal(await menuItem(name).getAttribute("aria-disabled"), "true", `${name} held`);
    assert.equal(await page.locator(".import-sync-menu").getByText("Save or discard changes before syncing").count(), 2);
    await page.keyboard.press("Escape");
    await lookups().manageChanges().click();
    await lookups().newToast("All unsaved changes discarded", () => dialogTitled("Manage Configuration Changes").getByRole("button", { name: "Discard Changes" }).click());
    await menuTrigger().click();
    assert.equal(await menuItem("Game.ini").getAttribute("aria-disabled"), null);
    await page.keyboard.press("Escape");
  });

  it("copies GameUserSettings.ini to two servers with backups, through each step by keyboard", async () => {
    await open();
    const sourceText = staged(SOURCE, "GameUserSettings.ini");
    await chooseByKeyboard("Sync GameUserSettings.ini");
    await dialogTitled("Sync GameUserSettings.ini to Other Servers").waitFor();
    await syncDialog().getByText(`Copy configuration from ${SOURCE.name} to selected servers.`).waitFor();
    assert.equal(await page.getByRole("button", { name: "Select servers to continue" }).isDisabled(), true);
    await tabTo(ALPHA.name);
    await page.keyboard.press("Space");
    await tabTo(BETA.name);
    await page.keyboard.press("Space");
    assert.equal(await page.getByTestId("ini-sync-count").textContent(), "2 of 3 selected");
    assert.ok(await page.getByLabel("Create backup before overwriting").isChecked());
    await expectAxeClean(".ini-sync-dialog", "the select step");
    await screenshotsAtSizes(page, "configure-ini-sync-select");
    await tabTo("Continue with 2 servers");
    await page.keyboard.press("Enter");

    await dialogTitled("Confirm Sync").waitFor();
    assert.deepEqual(await syncDialog().locator(".ini-sync-names li").allTextContents(), [ALPHA.name, BETA.name]);
    assert.ok(await syncDialog().getByText("Enabled", { exact: true }).isVisible());
    assert.equal(await syncDialog().getByText("Backup Disabled").count(), 0);
    await expectAxeClean(".ini-sync-dialog", "the preview");
    await screenshotsAtSizes(page, "configure-ini-sync-preview");

    // Held at the back end's door until the step is seen.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route("**/ipc/sync_ini_to_servers", async (route) => {
      await held;
      await route.continue();
    });
    await tabTo("Sync to 2 Servers");
    await page.keyboard.press("Enter");
    await dialogTitled("Syncing GameUserSettings.ini").waitFor();
    assert.ok(await syncDialog().getByText("Creating backups and copying files...").isVisible());
    assert.equal(await page.getByRole("button", { name: "Please wait..." }).isDisabled(), true);
    await expectAxeClean(".ini-sync-dialog", "the syncing step");
    await screenshotsAtSizes(page, "configure-ini-sync-syncing");
    await lookups().newToast("GameUserSettings.ini synced successfully", async () => release());
    await page.unroute("**/ipc/sync_ini_to_servers");

    await dialogTitled("Sync Complete").waitFor();
    const lines = await syncDialog().locator(".ini-sync-results li").allInnerTexts();
    assert.equal(lines.length, 2);
    for (const [i, p] of [ALPHA, BETA].entries()) {
      const [name, detail] = lines[i].split("\n").map((l) => l.trim());
      assert.equal(name, p.name);
      const m = detail.match(/^Backup created: (GameUserSettings\.\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(?:_\d+)?\.ini\.bak)$/);
      assert.ok(m, `a backup line for ${p.name}: ${detail}`);
      assert.equal(readFileSync(join(staging(p), m[1]), "utf8"), TARGET_SETTINGS, `the backup of ${p.name} holds its old file`);
      assert.equal(staged(p, "GameUserSettings.ini"), sourceText);
    }
    assert.equal(staged(GAMMA, "GameUserSettings.ini"), TARGET_SETTINGS);
    await expectAxeClean(".ini-sync-dialog", "the done step");
    await screenshotsAtSizes(page, "configure-ini-sync-done");
    await tabTo("Done");
    await page.keyboard.press("Enter");
    await syncDialog().waitFor({ state: "detached" });
  });

  it("warns before a sync without backups and overwrites with none", async () => {
    await open();
    writeFileSync(join(staging(ALPHA), "GameUserSettings.ini"), TARGET_SETTINGS);
    const before = backups(ALPHA);
    await menuTrigger().click();
    await menuItem("Sync GameUserSettings.ini").click();
    await dialogTitled("Sync GameUserSettings.ini to Other Servers").waitFor();
    // Closing starts over: nothing chosen, backups on.
    assert.equal(await page.getByTestId("ini-sync-count").textContent(), "0 of 3 selected");
    await page.getByRole("checkbox", { name: ALPHA.name, exact: true }).check();
    await page.getByLabel("Create backup before overwriting").uncheck();
    await page.getByRole("button", { name: "Continue with 1 server", exact: true }).click();
    await dialogTitled("Confirm Sync").waitFor();
    const warning = syncDialog().getByRole("alert");
    assert.match(await warning.innerText(), /Backup Disabled[\s\S]*Existing files will be permanently overwritten without creating backups\. This action cannot be undone\./);
    assert.ok(await syncDialog().getByText("Disabled", { exact: true }).isVisible());
    await screenshotsAtSizes(page, "configure-ini-sync-preview-no-backup");
    await lookups().newToast("GameUserSettings.ini synced successfully", () => page.getByRole("button", { name: "Sync to 1 Server", exact: true }).click());
    await dialogTitled("Sync Complete").waitFor();
    assert.equal(staged(ALPHA, "GameUserSettings.ini"), staged(SOURCE, "GameUserSettings.ini"));
    assert.deepEqual(backups(ALPHA), before);
    await syncDialog().getByRole("button", { name: "Done", exact: true }).click();
  });

  it("shows a target that refuses the copy, and an import that cannot read its file", async () => {
    await open();
    chmodSync(staging(GAMMA), 0o555);
    try {
      await menuTrigger().click();
      await menuItem("Sync GameUserSettings.ini").click();
      await page.getByRole("button", { name: "Select All", exact: true }).click();
      await page.getByRole("button", { name: "Continue with 3 servers", exact: true }).click();
      await lookups().newToast("GameUserSettings.ini partially synced", () => page.getByRole("button", { name: "Sync to 3 Servers", exact: true }).click());
      assert.ok(await lookups().toast("GameUserSettings.ini partially synced").getByText("2 succeeded, 1 failed").isVisible());
      await dialogTitled("Sync Partially Complete").waitFor();
      await syncDialog().getByText("Synced to 2 of 3 servers.").waitFor();
      assert.equal(await page.getByTestId("ini-sync-succeeded").textContent(), "2");
      assert.equal(await page.getByTestId("ini-sync-failed").textContent(), "1");
      const failed = syncDialog().locator(".ini-sync-results li.failed");
      assert.equal(await failed.count(), 1);
      const [name, error] = (await failed.innerText()).split("\n").map((l) => l.trim());
      assert.equal(name, GAMMA.name);
      assert.match(error, /^Failed to .*(denied|not permitted)/i);
      assert.equal(staged(GAMMA, "GameUserSettings.ini"), TARGET_SETTINGS);
      assert.equal(staged(BETA, "GameUserSettings.ini"), staged(SOURCE, "GameUserSettings.ini"));
      await expectAxeClean(".ini-sync-dialog", "the partial outcome");
      await screenshotsAtSizes(page, "configure-ini-sync-partial");
      await syncDialog().locator(".modal-footer").getByRole("button", { name: "Close", exact: true }).click();
      await syncDialog().waitFor({ state: "detached" });
      // Without a backup to refuse first, the write itself is refused and reported so.
      const direct = await app.invoke("sync_ini_to_servers", {
        sourceInstallPath: installs[SOURCE.uuid],
        fileType: "GameUserSettings",
        targetInstallPaths: [installs[GAMMA.uuid]],
        createBackup: false,
      });
      assert.equal(direct.failure_count, 1);
      assert.match(direct.results[0].error, /^Failed to write file: .*denied/i);
      assert.equal(staged(GAMMA, "GameUserSettings.ini"), TARGET_SETTINGS);
    } finally {
      chmodSync(staging(GAMMA), 0o755);
    }

    const gameBefore = staged(SOURCE, "Game.ini");
    await menuTrigger().click();
    await menuItem("Game.ini").click();
    const dialog = dialogTitled("Import Game.ini");
    answerNext(join(app.dir, "chosen", "locked.ini"));
    await lookups().newToast("Failed to import Game.ini", () => dialog.getByRole("button", { name: "Import Game.ini", exact: true }).click());
    const text = await lookups().toast("Failed to import Game.ini").innerText();
    assert.match(text, /Failed to read source file: .*denied/i);
    assert.ok(await dialog.isVisible(), "the dialog stays open");
    assert.equal(await dialog.getByRole("button", { name: "Import Game.ini", exact: true }).isEnabled(), true);
    assert.equal(staged(SOURCE, "Game.ini"), gameBefore);
    assert.ok(existsSync(join(staging(SOURCE), "Game.ini")));
    await dialog.getByRole("button", { name: "Cancel", exact: true }).click();
  });
});
