// Browser tests of the Server Manager settings dialog against the running application.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, prerequisites, recordCommands, screenshotsAtSizes, startApp, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();

describe("Server Manager settings", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const commands = [];

  before(async () => {
    // The program runs from a folder whose path has a quote and an apostrophe, which systemd will
    // not start: launch at start-up is refused, and everything else works as anywhere.
    app = await startApp({ folder: `Ark's "servers"` });
    browser = await startBrowser({ setupDone: true });
    page = await browser.page();
    recordCommands(page, commands);
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const dialog = () => page.getByRole("dialog", { name: "Server Manager Settings" });
  const switchOf = (name) => dialog().getByRole("switch", { name, exact: true });
  const stored = () => app.invoke("get_app_window_behavior_settings");

  async function openSettings() {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("menuitem", { name: "Server Manager" }).click();
    await dialog().waitFor();
    await until(async () => !(await switchOf("Minimize to system tray").isDisabled()), "the loaded settings");
  }
  async function closeSettings() {
    await dialog().getByRole("button", { name: "Cancel" }).click();
    await dialog().waitFor({ state: "detached" });
  }
  // Saves and waits for the toast `title` of this save (an older one with that title has gone).
  async function save(title) {
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: title });
    await until(async () => (await toast.count()) === 0, `an earlier "${title}" to go`);
    await dialog().getByRole("button", { name: "Save", exact: true }).click();
    await until(async () => (await toast.count()) === 1, `the toast "${title}"`);
    await until(async () => !(await switchOf("Minimize to system tray").isDisabled()), "the end of the save");
    return toast;
  }

  it("stores the changed switches, says so, and the title bar follows at once", async () => {
    await openSettings();
    assert.match(await dialog().innerText(), /Configure application window behavior and tray options\./);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    const reached = await tabOrder(page, 16);
    assert.ok(reached.includes("Cancel") && reached.includes("Save"), `Tab reached ${JSON.stringify(reached)}`);
    await screenshotsAtSizes(page, "server-manager-settings");
    // The badges draw once their settings have loaded, which may be after the dialog opens.
    await page.getByTestId("eos-badge").waitFor();

    await switchOf("Minimize to system tray").click();
    await switchOf("EOS status badge").click();
    await switchOf("Player count badge").click();
    const saves = commands.length;
    await save("Server Manager settings saved");
    const record = await stored();
    assert.equal(record.minimize_to_tray, true);
    assert.equal(record.show_eos_badge, false);
    assert.equal(record.show_player_count_badge, true);
    assert.equal(record.close_to_tray_option, false);
    await page.getByTestId("eos-badge").waitFor({ state: "detached" });
    await page.getByTestId("player-count-badge").waitFor();
    const called = commands.slice(saves);
    assert.ok(called.includes("set_app_window_behavior_settings"), JSON.stringify(called));
    assert.ok(!called.some((c) => c.endsWith("_launch_on_startup")), `start-up command called: ${JSON.stringify(called)}`);
    await closeSettings();
  });

  it("keeps the rest of a save whose launch at start-up is refused, and shows why until dismissed", async () => {
    await openSettings();
    await switchOf("Launch at system start-up").click();
    await switchOf("Show tray option on close").click();
    assert.equal(await switchOf("Launch at system start-up").getAttribute("aria-checked"), "true");
    const toast = await save("Server Manager settings saved, except launch at system start-up");
    const refusal = dialog().getByTestId("startup-refusal");
    await refusal.waitFor();
    const text = (await refusal.innerText()).replace(/\s+/g, " ");
    assert.match(text, /Launch at system start-up stays off; the other settings were saved\./);
    assert.ok(
      text.includes(
        `Failed to create startup entry: systemd cannot start a program whose path holds a quote, an apostrophe or a backslash (${app.programDir}/velkor-ark-manager): ` +
          "move the program's whole folder, with velkor_ark_manager.db and secrets.key",
      ),
      text,
    );
    assert.equal(await switchOf("Launch at system start-up").getAttribute("aria-checked"), "false");
    const record = await stored();
    assert.equal(record.close_to_tray_option, true);
    assert.equal(record.launch_on_windows_startup_enabled, false);
    // The toast goes; the refusal stays until the operator answers it.
    await toast.waitFor({ state: "detached", timeout: 30_000 });
    assert.equal(await refusal.count(), 1);
    await refusal.getByRole("button", { name: "Dismiss" }).click();
    await refusal.waitFor({ state: "detached" });
    await closeSettings();
  });

  it("lists every profile for exclusion, and a deleted one no longer shows", async () => {
    const profiles = [
      { uuid: "0b7c2a3e-6f1d-4a55-9c2b-0f0e1d2c3b4a", name: "Island" },
      { uuid: "5d4c3b2a-1f0e-4d9c-8b7a-6f5e4d3c2b1a", name: "Scorched" },
    ];
    for (const p of profiles) {
      const install = join(app.dir, "servers", p.name);
      mkdirSync(install, { recursive: true });
      await app.invoke("create_profile", { profile: { ...p, install_path: install, tracking_id: randomBytes(16).toString("hex") } });
    }
    await openSettings();
    await switchOf("Auto-start servers on application launch").click();
    await dialog().getByRole("button", { name: "Manage Excluded Profiles (0)" }).click();
    const excluded = page.getByRole("dialog", { name: "Manage Excluded Profiles" });
    await excluded.waitFor();
    assert.deepEqual(
      await excluded.getByRole("switch").evaluateAll((els) => els.map((e) => e.getAttribute("aria-checked"))),
      ["false", "false"],
    );
    await excluded.getByRole("switch", { name: "Scorched" }).click();
    await excluded.getByRole("button", { name: "Done" }).click();
    await excluded.waitFor({ state: "detached" });
    assert.equal(await dialog().getByTestId("excluded-names").innerText(), "Scorched");
    await save("Server Manager settings saved");
    assert.deepEqual((await stored()).auto_start_excluded_profiles, [profiles[1].uuid]);
    await closeSettings();

    await app.invoke("delete_profile", { uuid: profiles[1].uuid });
    await openSettings();
    await dialog().getByRole("button", { name: "Manage Excluded Profiles (0)" }).waitFor();
    assert.equal(await dialog().getByTestId("excluded-names").count(), 0);
    assert.deepEqual((await stored()).auto_start_excluded_profiles, [profiles[1].uuid]);
    await dialog().getByRole("button", { name: "Manage Excluded Profiles (0)" }).click();
    const list = page.getByRole("dialog", { name: "Manage Excluded Profiles" });
    assert.equal(await list.getByRole("switch").count(), 1);
    await list.getByRole("button", { name: "Done" }).click();
    await closeSettings();
  });
});
