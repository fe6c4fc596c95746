// Browser tests of the profile wizard and of renaming, moving and deleting a profile, against the
// running application: real folders, the stand-in robocopy and the fake game server.
import assert from "node:assert/strict";
import { randomBytes, randomUUID } from "node:crypto";
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  fakesDir,
  installFakeServer,
  killServersOf,
  prerequisites,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();

const staging = (install, file) => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", file);
const runCmd = (install) => join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "run.cmd");
const plugin = (install) => join(install, "ShooterGame", "Binaries", "Win64", "ArkApi", "Plugins", "Notices", "config.json");

describe("profiles", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  const runnerTracking = randomBytes(16).toString("hex");
  const calls = [];
  const answers = () => join(app.dir, "folder-answers.txt");
  const folder = (...parts) => join(app.dir, "servers", ...parts);

  before(async () => {
    app = await startApp({
      env: (dir) => ({
        PATH: `${fakesDir}:${process.env.PATH}`,
        VAM_TEST_FOLDER_ANSWERS: join(dir, "folder-answers.txt"),
      }),
    });
    writeFileSync(answers(), "");
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    // Every command the page sends, with its arguments.
    page.on("request", (r) => {
      const m = r.url().match(/\/ipc\/([^/?]+)$/);
      if (m && r.method() === "POST") calls.push({ command: decodeURIComponent(m[1]), args: r.postDataJSON() });
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(runnerTracking);
  });

  const sent = (command) => calls.filter((c) => c.command === command).map((c) => c.args);
  const wizard = () => page.getByRole("dialog", { name: "Create New Server Profile" });
  const card = (name) => page.getByTestId("server-card").filter({ has: page.getByRole("heading", { name, exact: true }) });
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const stepIs = (n, name) => wizard().getByText(`Step ${n} of 3: ${name}`).waitFor();
  const profilesNow = () => app.invoke("list_profiles");
  const inputValue = (label) => wizard().getByLabel(label, { exact: true }).inputValue();

  async function openMenu(name, item) {
    await card(name).getByRole("button", { name: `Actions for ${name}` }).click();
    return page.getByRole("menuitem", { name: item });
  }
  // Tab until the focused element's name matches, then press `key`.
  async function tabTo(pattern, key) {
    for (let i = 0; i < 25; i++) {
      await page.keyboard.press("Tab");
      const name = await page.evaluate(() => {
        const el = document.activeElement;
        return el?.getAttribute("aria-label") || el?.closest("label")?.textContent?.trim() || el?.textContent?.trim() || "";
      });
      if (pattern.test(name)) {
        if (key) await page.keyboard.press(key);
        return;
      }
    }
    throw new Error(`Tab never reached ${pattern}`);
  }
  async function openWizard() {
    await page.getByRole("button", { name: "Add Profile" }).first().click();
    await stepIs(1, "Basic Information");
  }

  it("checks the first step's name and folder, picks a folder, and creates the first profile", async () => {
    await page.goto(app.url);
    await waitForFrame(page);
    await page.getByRole("heading", { name: "No server profiles" }).waitFor();
    await openWizard();
    await screenshotsAtSizes(page, "profile-wizard-step1");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);

    const name = wizard().getByLabel("Profile Name");
    const path = wizard().getByLabel("Installation Directory", { exact: true });
    const next = wizard().getByRole("button", { name: "Next" });
    await name.fill("A");
    await wizard().getByText("Profile name must be at least 2 characters long").waitFor();
    await next.click();
    await stepIs(1, "Basic Information");

    await path.fill("servers");
    await name.click();
    await wizard().getByText("Please enter an absolute directory path").waitFor();

    const downloads = join(app.dir, "My Downloads", "x");
    await path.fill(downloads);
    const warning = wizard().getByTestId("path-warning");
    const text = await warning.innerText();
    assert.ok(text.includes("Paths with spaces can cause problems."), text);
    assert.ok(text.includes("Directories like AppData, Downloads, Desktop, and Temp are flagged as suspicious"), text);
    assert.equal(await next.isDisabled(), true);
    const ack = wizard().getByLabel("I understand and want to use this path anyway");
    await ack.check();
    assert.equal(await next.isEnabled(), true);
    await path.press("End");
    await path.pressSequentially("y");
    assert.equal(await ack.isChecked(), false);
    assert.equal(await next.isDisabled(), true);
    await screenshotsAtSizes(page, "profile-wizard-warning");

    const alpha = folder("Alpha");
    mkdirSync(alpha, { recursive: true });
    appendFileSync(answers(), `${alpha}\n`);
    await wizard().getByRole("button", { name: "Browse for installation directory" }).click();
    await until(async () => (await path.inputValue()) === alpha, "the picked folder in the field");
    assert.equal(await wizard().getByTestId("path-warning").count(), 0);

    // The rest by keyboard: Tab to each control, Space ticks, Enter presses.
    await name.fill("Alpha");
    await name.focus();
    await tabTo(/^Next$/, "Enter");
    await stepIs(2, "Copy Configuration");
    const copy = wizard().getByLabel(/Copy configuration from existing server/);
    assert.equal(await copy.isDisabled(), true);
    await wizard().getByText("(No profiles available)").waitFor();
    await screenshotsAtSizes(page, "profile-wizard-step2-empty");
    await tabTo(/^Next$/, "Enter");
    await stepIs(3, "Additional Options");
    await tabTo(/^Create Profile$/, "Enter");
    await card("Alpha").waitFor();
    await until(async () => (await wizard().count()) === 0, "the wizard closed");

    const [stored] = await profilesNow();
    assert.equal(stored.name, "Alpha");
    assert.equal(stored.install_path, alpha);
    assert.match(stored.tracking_id, /^[0-9a-f]{32}$/);
    assert.ok(existsSync(staging(alpha, "Game.ini")), "default staged Game.ini");
  });

  it("refuses a duplicate name and copies another profile's configuration and plugins", async () => {
    await app.invoke("create_profile", {
      profile: { uuid: randomUUID(), name: "my server", install_path: folder("mine"), tracking_id: "" },
    });
    const alpha = folder("Alpha");
    writeFileSync(staging(alpha, "Game.ini"), "[/script/shootergame.shootergamemode]\r\nMarker=alpha\r\n");
    mkdirSync(join(plugin(alpha), ".."), { recursive: true });
    writeFileSync(plugin(alpha), '{"from":"alpha"}');
    await page.reload();
    await waitForFrame(page);
    await card("my server").waitFor();

    await openWizard();
    await wizard().getByLabel("Profile Name").fill("My Server");
    await wizard().getByText("A profile with this name already exists").waitFor();
    const gamma = folder("Gamma");
    await wizard().getByLabel("Profile Name").fill("Gamma");
    await wizard().getByLabel("Installation Directory", { exact: true }).fill(gamma);
    await wizard().getByRole("button", { name: "Next" }).click();
    await stepIs(2, "Copy Configuration");
    await wizard().getByLabel("Copy configuration from existing server").check();
    await wizard().getByLabel("Source Server Profile").selectOption({ label: `Alpha — ${alpha}` });
    await wizard().getByLabel("Also copy ArkAPI plugins").check();
    await wizard().getByText("All plugin folders and configurations from ArkAPI/Plugins").waitFor();
    await screenshotsAtSizes(page, "profile-wizard-step2-copy");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await wizard().getByRole("button", { name: "Next" }).click();
    await stepIs(3, "Additional Options");
    const review = await wizard().getByTestId("wizard-review").innerText();
    assert.match(review, /Copy config from:\s*Alpha/);
    assert.match(review, /Copy ArkAPI plugins:\s*Yes/);
    await screenshotsAtSizes(page, "profile-wizard-step3");
    await wizard().getByRole("button", { name: "Create Profile" }).click();
    await card("Gamma").waitFor();

    const request = sent("create_profile").at(-1).profile;
    assert.equal(request.copy_from_existing, true);
    assert.equal(request.source_profile_uuid, (await profilesNow()).find((p) => p.name === "Alpha").uuid);
    assert.equal(request.copy_plugins, true);
    await until(() => existsSync(plugin(gamma)), "the plugin folder copied");
    assert.match(readFileSync(staging(gamma, "Game.ini"), "utf8"), /Marker=alpha/);
    assert.equal(readFileSync(plugin(gamma), "utf8"), '{"from":"alpha"}');
  });

  it("sends no plugins once copying is unticked, and keeps the form when the back end refuses", async () => {
    await openWizard();
    await wizard().getByLabel("Profile Name").fill("Delta");
    await wizard().getByLabel("Installation Directory", { exact: true }).fill(folder("Delta"));
    await wizard().getByRole("button", { name: "Next" }).click();
    await wizard().getByLabel("Copy configuration from existing server").check();
    await wizard().getByLabel("Source Server Profile").selectOption({ index: 1 });
    await wizard().getByLabel("Also copy ArkAPI plugins").check();
    await wizard().getByLabel("Copy configuration from existing server").uncheck();
    await wizard().getByText("Fresh Installation").waitFor();
    await wizard().getByRole("button", { name: "Next" }).click();
    await stepIs(3, "Additional Options");
    await wizard().getByLabel("Install ArkAPI automatically").check();

    // The back end cannot be made to fail this insert here: its answer is replaced.
    const refusal = "Failed to insert profile: disk I/O error";
    await page.route("**/ipc/create_profile", (route) =>
      route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify(refusal) }),
    );
    await wizard().getByRole("button", { name: "Create Profile" }).click();
    await wizard().getByRole("alert").filter({ hasText: `Failed to create profile: ${refusal}` }).waitFor();
    await toast(`Failed to create profile: ${refusal}`).waitFor();
    await page.unroute("**/ipc/create_profile");
    const request = sent("create_profile").at(-1).profile;
    assert.equal(request.copy_from_existing, false);
    assert.equal(request.copy_plugins, false);
    assert.equal(request.install_ark_api, true);
    await stepIs(3, "Additional Options");
    assert.equal(await wizard().getByLabel("Install ArkAPI automatically").isChecked(), true);
    await screenshotsAtSizes(page, "profile-wizard-failed");
    await wizard().getByRole("button", { name: "Back" }).click();
    await wizard().getByRole("button", { name: "Back" }).click();
    assert.equal(await inputValue("Profile Name"), "Delta");
    assert.equal(await inputValue("Installation Directory"), folder("Delta"));
    await wizard().getByRole("button", { name: "Cancel" }).click();
    assert.equal(await card("Delta").count(), 0);
    assert.equal((await profilesNow()).some((p) => p.name === "Delta"), false);
  });

  it("renames with one write, and not at all to the same name", async () => {
    const rename = () => page.getByRole("dialog", { name: "Rename Profile" });
    await (await openMenu("Alpha", "Rename Profile")).click();
    await rename().getByText('Enter a new name for "Alpha". This will only change the display name.').waitFor();
    assert.equal(await rename().getByRole("button", { name: "Rename" }).isDisabled(), true);
    const before = sent("update_profile").length;
    await rename().getByLabel("Profile Name").press("Enter");
    await until(async () => (await rename().count()) === 0, "the unchanged rename closed");
    assert.equal(sent("update_profile").length, before);

    await (await openMenu("Alpha", "Rename Profile")).click();
    const field = rename().getByLabel("Profile Name");
    await field.fill("GAMMA");
    await rename().getByText("A profile with this name already exists").waitFor();
    await field.fill("Beta");
    await screenshotsAtSizes(page, "profile-rename");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await field.press("Enter");
    const done = toast("Profile renamed successfully");
    await done.waitFor();
    assert.ok((await done.innerText()).includes('"Alpha" renamed to "Beta"'));
    await card("Beta").waitFor();
    assert.equal(sent("update_profile").length, before + 1);
    assert.equal(sent("update_profile").at(-1).profile.name, "Beta");
    assert.ok(readFileSync(runCmd(folder("Alpha")), "utf8").includes("Beta"), "run.cmd names the new name");
    assert.equal((await profilesNow()).find((p) => p.install_path === folder("Alpha")).name, "Beta");
  });

  it("moves a whole installation, and keeps the options when the target already holds one", async () => {
    const move = () => page.getByRole("dialog", { name: "Change Installation Path" });
    const confirm = () => page.getByRole("dialog", { name: "Confirm Installation Path Change" });
    const old = folder("Alpha");
    await (await openMenu("Beta", "Change Install Path")).click();
    const change = move().getByRole("button", { name: "Change Path" });
    assert.equal(await move().getByLabel("New Installation Path", { exact: true }).inputValue(), old);
    assert.equal(await change.isDisabled(), true);

    await move().getByLabel(/Copy entire server installation/).check();
    for (const row of [/Copy existing configuration files/, /Copy ArkAPI plugins folder/]) {
      assert.equal(await move().getByLabel(row).isChecked(), true);
      assert.equal(await move().getByLabel(row).isDisabled(), true);
    }
    const moved = folder("Moved");
    mkdirSync(moved, { recursive: true });
    await move().getByLabel("New Installation Path", { exact: true }).fill(moved);
    await screenshotsAtSizes(page, "profile-move");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await change.click();
    const steps = await confirm().getByTestId("path-change-steps").innerText();
    assert.ok(steps.includes("All files and folders will be copied from old to new location"), steps);
    assert.ok(steps.includes("Files at the old location will NOT be deleted"), steps);
    await screenshotsAtSizes(page, "profile-move-confirm");
    await confirm().getByRole("button", { name: "Proceed with Change" }).click();
    await toast("Installation path changed successfully").waitFor({ timeout: 60_000 });
    await until(async () => (await move().count()) === 0, "the path dialog closed");
    for (const install of [old, moved]) {
      assert.match(readFileSync(staging(install, "Game.ini"), "utf8"), /Marker=alpha/, install);
      assert.ok(existsSync(plugin(install)), install);
    }
    assert.equal((await profilesNow()).find((p) => p.name === "Beta").install_path, moved);
    await until(async () => (await card("Beta").innerText()).includes("Moved"), "the card's new path");

    // A target that holds an installation already.
    const occupied = folder("Occupied");
    mkdirSync(join(occupied, "ShooterGame"), { recursive: true });
    await (await openMenu("Beta", "Change Install Path")).click();
    appendFileSync(answers(), `${occupied}\n`);
    await move().getByRole("button", { name: "Browse" }).click();
    await until(async () => (await move().getByLabel("New Installation Path", { exact: true }).inputValue()) === occupied, "the picked target");
    await move().getByLabel(/Copy entire server installation/).press("Space");
    await change.click();
    await confirm().getByRole("button", { name: "Proceed with Change" }).click();
    await move()
      .getByRole("alert")
      .filter({ hasText: "Failed to change installation path: ShooterGame folder already exists at new location. When copying entire installation" })
      .waitFor();
    await toast("Failed to change installation path").waitFor();
    assert.equal(await move().getByLabel(/Copy entire server installation/).isChecked(), true);
    assert.equal(await move().getByLabel("New Installation Path", { exact: true }).inputValue(), occupied);
    await move().getByRole("button", { name: "Cancel" }).click();
    assert.equal((await profilesNow()).find((p) => p.name === "Beta").install_path, moved);
  });

  it("refuses a relative path in the dialog, and makes a missing folder", async () => {
    const move = () => page.getByRole("dialog", { name: "Change Installation Path" });
    const confirm = () => page.getByRole("dialog", { name: "Confirm Installation Path Change" });
    await (await openMenu("Beta", "Change Install Path")).click();
    const field = move().getByLabel("New Installation Path", { exact: true });
    await field.fill("relative/place");
    await move().getByRole("button", { name: "Change Path" }).click();
    await move().getByRole("alert").filter({ hasText: "Please enter an absolute directory path" }).waitFor();
    assert.equal(await confirm().count(), 0);

    const fresh = join(folder("Fresh"), "inner");
    assert.equal(existsSync(fresh), false);
    await field.fill(fresh);
    await move().getByRole("button", { name: "Change Path" }).click();
    await confirm().getByRole("button", { name: "Proceed with Change" }).click();
    // The previous move's toast may still show: the stored path tells.
    await until(async () => (await profilesNow()).find((p) => p.name === "Beta").install_path === fresh, "the new path stored", 60_000);
    assert.ok(existsSync(fresh), "the new folder made");
  });

  it("keeps a running server's profile, and deletes a stopped one after listing what goes", async () => {
    const runner = installFakeServer(app.dir, "Runner", { startup_delay_ms: 300 });
    const uuid = randomUUID();
    await app.invoke("create_profile", { profile: { uuid, name: "Runner", install_path: runner, tracking_id: runnerTracking } });
    await page.reload();
    await waitForFrame(page);
    const badge = card("Runner").getByTestId("server-status");
    await until(async () => (await badge.innerText()) === "Stopped", "Runner stopped");
    await card("Runner").getByRole("button", { name: "Start" }).click();
    await until(async () => (await badge.innerText()) === "Running", "Runner running", 60_000);
    for (const item of ["Delete Profile", "Rename Profile", "Change Install Path"]) {
      assert.equal(await (await openMenu("Runner", item)).getAttribute("aria-disabled"), "true", item);
      await page.keyboard.press("Escape");
    }
    const elsewhere = folder("Elsewhere");
    mkdirSync(elsewhere, { recursive: true });
    await assert.rejects(
      app.invoke("change_install_path", {
        profileUuid: uuid,
        newInstallPath: elsewhere,
        copyConfigs: true,
        copyEntireInstall: false,
        copyPlugins: false,
        shouldInstallArkapi: false,
      }),
      /Cannot change installation path while server is running\. Please stop the server first\./,
    );
    await card("Runner").getByRole("button", { name: "Stop" }).click();
    const stop = page.getByRole("dialog");
    await stop.getByRole("radio", { name: "Kill Process" }).click();
    await stop.getByRole("button", { name: "Kill Process", exact: true }).last().click();
    await until(async () => (await badge.innerText()) === "Stopped", "Runner stopped again", 60_000);

    const remove = () => page.getByRole("dialog", { name: "Delete Profile" });
    await (await openMenu("Runner", "Delete Profile")).click();
    await remove().getByText('Are you sure you want to delete "Runner"?').waitFor();
    for (const heading of ["Records removed (when present)", "Records updated or pruned", "Not removed"])
      await remove().getByRole("region", { name: heading }).waitFor();
    assert.ok((await remove().innerText()).includes("Server files on disk (the install directory)"));
    await screenshotsAtSizes(page, "profile-delete");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await remove().getByRole("button", { name: "Delete Profile" }).focus();
    await page.keyboard.press("Enter");
    await until(async () => (await card("Runner").count()) === 0, "the card gone");
    await until(async () => !(await profilesNow()).some((p) => p.uuid === uuid), "the profile gone from the back end");
    assert.ok(existsSync(join(runner, "ShooterGame", "Binaries", "Win64", "ArkAscendedServer.exe")), "the server files stay");
    await page.getByRole("button", { name: "Table View" }).click();
    await page.getByTestId("server-table").waitFor();
    assert.equal(await page.getByTestId("server-row").filter({ hasText: "Runner" }).count(), 0);
    assert.equal(await page.getByTestId("server-row").filter({ hasText: "Beta" }).count(), 1);
  });
});
