// Browser tests of the frame's own dialogs against the running application: the administrator
// badge and the elevated restart (as root, and as an unprivileged account through the pkexec
// stand-in, answered by the shell's scripted dialogs and by the page's own), the context menu with
// the back end's clipboard, the map database, and the in-page chooser where the shell has none.
import assert from "node:assert/strict";
import { chownSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { userInfo } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, clipboardText, fakesDir, prerequisites, screenshotsAtSizes, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();
const AS_ROOT = process.getuid?.() === 0;
const NOBODY = 65534;
// The unprivileged account: as root the program is started as "nobody"; under any other account
// it is that account's own, itself an unprivileged program.
const ACCOUNT = AS_ROOT ? "nobody" : userInfo().username;
const QUESTION = "Administrator Privileges Required";

const isQuestion = (r) => decodeURIComponent(new URL(r.url()).pathname) === "/ipc/plugin:dialog|ask";

// Every question the page put to the shell, with its arguments, when, and whether it was answered.
function recordQuestions(page) {
  const asked = [];
  page.on("request", (r) => {
    if (isQuestion(r)) asked.push({ at: Date.now(), answered: false, ...r.postDataJSON() });
  });
  page.on("requestfinished", (r) => {
    if (isQuestion(r)) asked.find((q) => !q.answered).answered = true;
  });
  return asked;
}

function recordCommandArgs(page) {
  const calls = [];
  page.on("request", (r) => {
    const m = new URL(r.url()).pathname.match(/^\/ipc\/(.+)$/);
    if (m && r.method() === "POST") calls.push({ command: decodeURIComponent(m[1]), args: r.postDataJSON() });
  });
  return calls;
}

// The console errors a request to one of the shell's dialogs left on the page (a browser logs every
// failed request), kept from the moment the page is made.
function recordDialogErrors(page) {
  const errors = [];
  page.on("console", (m) => {
    const from = decodeURIComponent(m.location().url ?? "");
    if (m.type() === "error" && from.includes("/ipc/plugin:dialog|")) errors.push(`${m.text()} (${from})`);
  });
  return errors;
}

// The application as the unprivileged account, in a folder that account owns, with the pkexec
// stand-in first on PATH.
function startUnprivileged(env) {
  return startApp({
    wrap: AS_ROOT ? ["setpriv", `--reuid=${NOBODY}`, `--regid=${NOBODY}`, "--clear-groups"] : [],
    prepare: (dir) => {
      for (const f of ["questions.txt", "pkexec.log"]) writeFileSync(join(dir, f), "");
      if (AS_ROOT) for (const f of ["", "questions.txt", "pkexec.log"]) chownSync(join(dir, f), NOBODY, NOBODY);
    },
    env: (dir) => ({
      PATH: `${fakesDir}:${process.env.PATH}`,
      USER: ACCOUNT,
      USERNAME: ACCOUNT,
      VAM_FAKE_PKEXEC_LOG: join(dir, "pkexec.log"),
      ...env(dir),
    }),
  });
}

const pkexecCalls = (app) =>
  readFileSync(join(app.dir, "pkexec.log"), "utf8")
    .split("\n")
    .filter(Boolean)
    .map((l) => l.split("\t"));

describe("administrator badge and elevated restart", { skip: missing ?? false, timeout: 300_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 }, elevationQuestion: true });
  });
  after(async () => {
    await browser?.close();
  });

  const badge = (page) => page.getByTestId("uac-badge");

  it("as an unprivileged account asks 2 s after the frame, keeps the red badge when declined, and restarts elevated from the badge", async () => {
    const app = await startUnprivileged((dir) => ({ VAM_TEST_QUESTION_ANSWERS: join(dir, "questions.txt") }));
    let second;
    try {
      writeFileSync(join(app.dir, "questions.txt"), "no\nyes\n");
      const page = await browser.context.newPage();
      const asked = recordQuestions(page);
      const loaded = Date.now();
      await page.goto(app.url);
      await waitForFrame(page);
      await until(async () => (await badge(page).textContent()) === "Admin Permissions Required", "the red badge");
      assert.equal(await badge(page).getAttribute("title"), `Click to request Administrator privileges (${ACCOUNT})`);
      assert.match(await badge(page).getAttribute("class"), /badge-red/);

      await until(() => asked.length === 1, "the start-up question");
      assert.equal(asked[0].title, QUESTION);
      assert.equal(asked[0].kind, "warning");
      assert.match(asked[0].message, /^This application requires administrator privileges/);
      assert.ok(asked[0].at - loaded >= 2_000, `asked ${asked[0].at - loaded} ms after loading`);
      // Declined ("no"): nothing requested, the badge stays red.
      await until(() => asked[0].answered, "the answer");
      assert.match(await badge(page).getAttribute("class"), /badge-red/);
      assert.deepEqual(pkexecCalls(app), []);

      await screenshotsAtSizes(page, "frame-admin-badge-unprivileged");
      // The badge keeps its status colour; every other rule holds.
      assert.deepEqual((await axeViolations(page, "[data-testid=uac-badge]")).filter((v) => !v.startsWith("color-contrast")), []);
      // The keyboard reaches the badge and asks again ("yes").
      await badge(page).focus();
      await page.keyboard.press("Enter");
      assert.equal(await app.exited(60_000), 0);
      assert.equal(asked.length, 2);
      const [call] = pkexecCalls(app);
      second = Number(call[0]);
      assert.ok(call[1].endsWith("velkor-ark-manager"), call[1]);
      assert.deepEqual(call.slice(2), ["--elevated"]);
      await page.close();
    } finally {
      if (second) {
        try {
          process.kill(second, "SIGKILL");
        } catch {
          // already gone
        }
      }
      await app.stop();
    }
  });

  it("without the shell's dialogs asks in the page, and shows the refused elevation's message", async () => {
    const app = await startUnprivileged(() => ({ VAM_FAKE_PKEXEC_REFUSE: "1" }));
    try {
      const page = await browser.context.newPage();
      const errors = recordDialogErrors(page);
      await page.goto(app.url);
      const question = page.getByRole("dialog", { name: QUESTION });
      await question.waitFor({ timeout: 30_000 });
      assert.match(await question.textContent(), /• Firewall rule updates/);
      await waitForFrame(page);
      await screenshotsAtSizes(page, "frame-elevation-question-in-page");
      await question.getByRole("button", { name: "No" }).click();
      await question.waitFor({ state: "detached" });
      assert.match(await badge(page).getAttribute("class"), /badge-red/);
      // The page knew the shell has no dialog before it asked: nothing failed on the way.
      assert.deepEqual(errors, []);

      await badge(page).click();
      await question.getByRole("button", { name: "Yes" }).click();
      const failed = page.getByRole("dialog", { name: "Elevation Failed" });
      await failed.waitFor({ timeout: 60_000 });
      assert.match(
        await failed.textContent(),
        /Failed to request administrator privileges:\s*Access denied - User cancelled UAC prompt or insufficient privileges\s*Please try running the application as administrator manually\./,
      );
      await failed.getByRole("button", { name: "No" }).click();
      assert.equal(pkexecCalls(app).length, 1);
      assert.equal(app.child.exitCode, null);
      await page.close();
    } finally {
      await app.stop();
    }
  });
});

describe("frame dialogs", { skip: missing ?? false, timeout: 300_000 }, () => {
  let app;
  let browser;
  let page;
  let calls;
  let asked;
  let errors;

  // As root the program never asks for elevation, which the first test shows; under another
  // account the pages are told elevation is not wanted, so the question never covers them.
  before(async () => {
    app = await startApp({
      prepare: (dir) => writeFileSync(join(dir, "questions.txt"), "yes\n"),
      env: (dir) => ({ PATH: `${fakesDir}:${process.env.PATH}`, USER: userInfo().username, USERNAME: userInfo().username, VAM_TEST_QUESTION_ANSWERS: join(dir, "questions.txt"), VAM_FAKE_PKEXEC_LOG: join(dir, "pkexec.log") }),
    });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 }, elevationQuestion: AS_ROOT });
    page = await browser.page();
    calls = recordCommandArgs(page);
    asked = recordQuestions(page);
    errors = recordDialogErrors(page);
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const menu = () => page.getByTestId("context-menu");
  const menuLabels = async () => (await menu().getByRole("menuitem").allTextContents()).map((t) => t.replace(/Ctrl\+.$/, ""));
  const maps = () => page.getByRole("dialog", { name: "Map Database" });
  const editor = () => maps().getByTestId("map-editor-row");
  const count = (command) => calls.filter((c) => c.command === command).length;

  async function openMaps() {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("menuitem", { name: "Server Maps" }).click();
    await maps().getByRole("table").first().waitFor();
  }

  it("shows ADMIN and never asks", { skip: AS_ROOT ? false : "only a program run as root is elevated" }, async () => {
    const badge = page.getByTestId("uac-badge");
    await until(async () => (await badge.textContent()) === "ADMIN", "the ADMIN badge");
    assert.equal(await badge.getAttribute("title"), "Running as Administrator (root)");
    // Past the prompt's delay, counted by the page's own clock from its start.
    await page.waitForFunction(() => performance.now() > 6_000, null, { timeout: 30_000 });
    assert.deepEqual(asked, []);
    assert.equal(readFileSync(join(app.dir, "questions.txt"), "utf8"), "yes\n");
    assert.equal(existsSync(join(app.dir, "pkexec.log")), false);
  });

  it("offers only the editing entries a right-click allows, and stays inside the window", async () => {
    await page.getByRole("heading", { name: "No server profiles" }).click({ button: "right" });
    assert.equal(await menu().count(), 0);

    await openMaps();
    await maps().getByRole("button", { name: /No custom maps|Add Map/ }).first().click();
    const mapId = editor().getByLabel("Map ID");
    await mapId.click({ button: "right" });
    assert.deepEqual(await menuLabels(), ["Paste", "Select All"]);
    await page.keyboard.press("Escape");
    await menu().waitFor({ state: "detached" });
    // Escape closed the menu only; the dialog and its row stay.
    assert.equal(await maps().count(), 1);
    assert.equal(await editor().count(), 1);

    await app.invoke("clipboard_manager_custom", { command: "write-text", text: "Pasted_WP" });
    await mapId.click({ button: "right" });
    await menu().getByRole("menuitem", { name: /Paste/ }).click();
    await until(async () => (await mapId.inputValue()) === "Pasted_WP", "the pasted text");
    assert.equal(await maps().count(), 1);

    // The pasted text is in the field's state: saving sends it.
    await editor().getByLabel("Display Name").fill("Pasted");
    await mapId.click({ button: "right" });
    await menu().getByRole("menuitem", { name: /Select All/ }).click();
    await mapId.click({ button: "right" });
    assert.deepEqual(await menuLabels(), ["Cut", "Copy", "Paste", "Select All"]);
    await menu().getByRole("menuitem", { name: /Copy/ }).click();
    await until(async () => (await clipboardText(app)) === "Pasted_WP", "the copied text");
    await screenshotsAtSizes(page, "frame-map-editor-row");
    await editor().getByLabel("Save").click();
    await toast("Map added").first().waitFor();
    const stored = (await app.invoke("get_all_maps")).find((m) => m.map_id === "Pasted_WP");
    assert.equal(stored?.label, "Pasted");

    // Keyboard: arrows and Enter choose an entry; Cut removes the selection through the field.
    const label = maps().getByRole("button", { name: "Edit Pasted" });
    await label.focus();
    await page.keyboard.press("Enter");
    const name = editor().getByLabel("Display Name");
    await name.click({ button: "right" });
    await menu().getByRole("menuitem", { name: /Select All/ }).click();
    await name.click({ button: "right" });
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await until(async () => (await name.inputValue()) === "", "the cut text");
    assert.equal(await app.invoke("clipboard_manager_custom", { command: "read-text" }), "Pasted");
    await editor().getByLabel("Cancel").click();

    // At the bottom-right corner the menu keeps 8 px inside the window.
    for (const [width, height] of [
      [1600, 1000],
      [1024, 700],
    ]) {
      await page.setViewportSize({ width, height });
      await maps().getByRole("button", { name: "Add Map" }).click();
      await editor()
        .getByLabel("Map ID")
        .evaluate((el, [x, y]) => el.dispatchEvent(new MouseEvent("contextmenu", { clientX: x, clientY: y, bubbles: true, cancelable: true })), [width - 1, height - 1]);
      const box = await menu().boundingBox();
      assert.equal(Math.round(box.x + box.width), width - 8);
      assert.equal(Math.round(box.y + box.height), height - 8);
      await page.keyboard.press("Escape");
      await editor().getByLabel("Cancel").click();
    }
    await page.setViewportSize({ width: 1600, height: 1000 });
    await maps().getByRole("button", { name: "Close" }).last().click();
    await maps().waitFor({ state: "detached" });
  });

  it("keeps custom maps: adds, refuses blanks, edits, removes, and shows the back end's failures", async () => {
    await openMaps();
    // Official maps are read-only.
    const official = maps().getByTestId("official-maps");
    assert.ok((await official.getByRole("row").count()) > 1);
    assert.equal(await official.getByRole("button").count(), 0);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);

    await maps().getByRole("button", { name: "Add Map" }).click();
    assert.equal(await editor().getByLabel("Map ID").evaluate((el) => el === document.activeElement), true);
    await page.keyboard.type("Genesis_WP");
    await page.keyboard.press("Tab");
    await page.keyboard.type("Genesis");
    await page.keyboard.press("Enter");
    await toast("Map added").first().waitFor();
    const added = (await app.invoke("get_all_maps")).find((m) => m.map_id === "Genesis_WP");
    assert.equal(added.mod_id, null);
    assert.deepEqual(calls.filter((c) => c.command === "add_custom_map").at(-1).args, { mapId: "Genesis_WP", label: "Genesis", modId: null });

    // Blanks only: refused in the page, nothing sent.
    const adds = count("add_custom_map");
    await maps().getByRole("button", { name: "Add Map" }).click();
    await editor().getByLabel("Map ID").fill("   ");
    await editor().getByLabel("Display Name").fill("Nothing");
    await editor().getByLabel("Save").click();
    await toast("Map ID is required").first().waitFor();
    assert.equal(count("add_custom_map"), adds);
    // Escape cancels the row, not the dialog.
    await editor().getByLabel("Map ID").press("Escape");
    await editor().waitFor({ state: "detached" });
    assert.equal(await maps().count(), 1);

    // A map id another map holds: the back end's text, the row stays open.
    await app.invoke("add_custom_map", { mapId: "Taken_WP", label: "Taken", modId: null });
    await maps().getByRole("button", { name: "Edit Genesis" }).click();
    await editor().getByLabel("Map ID").fill("Taken_WP");
    await editor().getByLabel("Save").click();
    await toast("A map with ID 'Taken_WP' already exists").first().waitFor();
    assert.equal(await editor().count(), 1);
    await editor().getByLabel("Cancel").click();

    // Removed behind the page, then saved: an error, the row still open.
    const row = (await app.invoke("get_all_maps")).find((m) => m.map_id === "Taken_WP");
    await maps().getByRole("button", { name: "Close" }).last().click();
    await openMaps();
    await app.invoke("remove_custom_map", { id: row.id });
    await maps().getByRole("button", { name: "Edit Taken" }).click();
    await editor().getByLabel("Display Name").fill("Taken again");
    await editor().getByLabel("Save").click();
    await toast("Failed to update custom map: the map no longer exists").first().waitFor();
    assert.equal(await editor().count(), 1);
    await editor().getByLabel("Cancel").click();

    // Removal asks first, in the page.
    await maps().getByRole("button", { name: "Remove Genesis" }).click();
    const confirm = page.getByRole("dialog", { name: "Remove Custom Map" });
    await confirm.waitFor();
    assert.match(await confirm.textContent(), /Remove "Genesis" \(Genesis_WP\)\? Servers currently using this map won't be affected\./);
    await screenshotsAtSizes(page, "frame-map-remove-question");
    await confirm.getByRole("button", { name: "Remove" }).click();
    await toast('Removed "Genesis"').first().waitFor();
    assert.equal((await app.invoke("get_all_maps")).some((m) => m.map_id === "Genesis_WP"), false);
    await screenshotsAtSizes(page, "frame-map-database");
    await maps().getByRole("button", { name: "Close" }).last().click();
  });

  it("asks for a typed path where the shell has no chooser", async () => {
    const seen = errors.length;
    await page.getByRole("button", { name: "Add Profile" }).first().click();
    const wizard = page.getByRole("dialog", { name: "Create New Server Profile" });
    await wizard.getByRole("button", { name: "Browse for installation directory" }).click();
    const chooser = page.getByRole("dialog", { name: "Select ARK: Reridore Ascended Installation Directory" });
    await chooser.waitFor();
    await screenshotsAtSizes(page, "frame-path-dialog");
    assert.deepEqual(await axeViolations(page, "[data-testid=path-dialog]"), []);
    await chooser.getByLabel("Folder path").fill(join(app.dir, "servers", "one"));
    await page.keyboard.press("Enter");
    await chooser.waitFor({ state: "detached" });
    assert.equal(await wizard.getByLabel("Installation Directory", { exact: true }).inputValue(), join(app.dir, "servers", "one"));
    // A cancelled chooser leaves the value as it was.
    await wizard.getByRole("button", { name: "Browse for installation directory" }).click();
    await chooser.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await wizard.getByLabel("Installation Directory", { exact: true }).inputValue(), join(app.dir, "servers", "one"));
    // The page knew the shell has no chooser before it asked: nothing failed on the way.
    assert.deepEqual(errors.slice(seen), []);
  });
});
