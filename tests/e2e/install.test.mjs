// Browser tests of installing a server from its card and of verifying its files, against the
// running application with the SteamCMD and robocopy stand-ins as real children.
import assert from "node:assert/strict";
import { randomBytes, randomUUID } from "node:crypto";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  fakesDir,
  prerequisites,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  steamcmdHost,
  steamcmdRuns,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const TITLE = "Install ARK: Reridore Ascended Server";

describe("server installation and verification", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  let host;
  const calls = [];
  const answers = () => join(app.dir, "folder-answers.txt");
  const cache = () => join(app.dir, "cache");
  const runs = () => steamcmdRuns(cache()).runs();
  const nextRunsPlay = (...lines) => steamcmdRuns(cache()).playNext(...lines);

  before(async () => {
    host = await steamcmdHost();
    app = await startApp({
      env: (dir) => ({ PATH: `${fakesDir}:${process.env.PATH}`, VAM_TEST_FOLDER_ANSWERS: join(dir, "folder-answers.txt") }),
    });
    writeFileSync(answers(), "");
    await app.invoke("create_app_setting", { setting: { key: "steamcmd_download_base_url", value: host.base } });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.origin });
    page = await browser.page();
    page.on("request", (r) => {
      const m = r.url().match(/\/ipc\/([^/?]+)$/);
      if (m && r.method() === "POST") calls.push({ command: decodeURIComponent(m[1]), args: r.postDataJSON() });
    });
  });
  after(async () => {
    host?.close();
    await browser?.close();
    await app?.stop();
  });

  const card = (name) => page.getByTestId("server-card").filter({ has: page.getByRole("heading", { name, exact: true }) });
  const badgeIs = (name, text) => card(name).getByTestId("server-status").filter({ hasText: text }).waitFor({ timeout: 120_000 });
  const dialog = (name = TITLE) => page.getByRole("dialog", { name });
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });

  async function addProfile(name) {
    const profile = { uuid: randomUUID(), name, tracking_id: randomBytes(16).toString("hex"), install_path: join(app.dir, "servers", name) };
    mkdirSync(profile.install_path, { recursive: true });
    await app.invoke("create_profile", { profile });
    return profile;
  }
  // Every step and percentage the progress card draws, in order.
  async function recordSteps() {
    await page.evaluate(() => {
      window.__steps = [];
      const seen = () => {
        const step = document.querySelector("[data-testid=install-step]")?.textContent;
        const pct = document.querySelector("[data-testid=install-percent]")?.textContent;
        const last = window.__steps[window.__steps.length - 1];
        if (step && `${step} ${pct}` !== last) window.__steps.push(`${step} ${pct}`);
      };
      new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
  }
  const steps = () => page.evaluate(() => window.__steps);

  it("sets the cache folder, downloads SteamCMD, installs with live output, and installs again from the cache", async () => {
    await addProfile("Island");
    await page.goto(app.url);
    await waitForFrame(page);
    await badgeIs("Island", "Not Installed");
    await card("Island").getByRole("button", { name: "Install", exact: true }).click();
    await dialog().getByText('Install the dedicated server files for "Island"').waitFor();
    await dialog().getByText("Not set").waitFor();
    await dialog().getByText("Download ARK: Reridore Ascended dedicated server to cache (~15-20GB)").waitFor();
    await dialog().getByRole("button", { name: "Setup & Install" }).click();

    const setup = dialog("Cache Directory Setup");
    await setup.waitFor();
    assert.equal(await setup.getByRole("button", { name: "Set Cache Directory" }).isDisabled(), true);
    await screenshotsAtSizes(page, "install-cache-view");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    appendFileSync(answers(), `${cache()}\n`);
    await setup.getByRole("button", { name: "Choose cache directory" }).click();
    await until(async () => (await setup.getByPlaceholder("Select cache directory...").inputValue()) === cache(), "the picked folder in the field");
    await setup.getByRole("button", { name: "Set Cache Directory" }).click();
    await dialog().getByRole("button", { name: "Start Installation" }).waitFor();
    assert.equal(await app.invoke("get_app_cache_directory"), cache());

    // The game's update holds before its last line until the test has looked at the running dialog.
    const release = join(app.dir, "release-install");
    nextRunsPlay({ stdout: "Loading Steam API...OK", download_lines: 3, hold_until: release });
    await recordSteps();
    await dialog().getByRole("button", { name: "Start Installation" }).click();
    await dialog().getByTestId("install-output").getByText("Loading Steam API...OK").first().waitFor({ timeout: 120_000 });
    await until(async () => (await steps()).some((s) => s.startsWith("Downloading Server Files")), "the download step");
    // Escape is refused while the installation runs.
    await page.keyboard.press("Escape");
    assert.equal(await dialog().count(), 1);
    assert.equal(await dialog().getByRole("button", { name: "Close" }).count(), 0);
    await screenshotsAtSizes(page, "install-progress");
    writeFileSync(release, "");
    await dialog().getByText("• Server installation completed successfully!").waitFor({ timeout: 180_000 });
    const drawn = await steps();
    assert.deepEqual(drawn.slice(0, 5), ["Initializing 0.0%", "Checking Cache 5.0%", "Updating Cache 10.0%", "Checking SteamCMD 25.0%", "Downloading SteamCMD 30.0%"]);
    assert.ok(drawn.some((s) => s.startsWith("Downloading Server Files")), drawn.join(" | "));
    assert.equal(drawn.at(-1), "Complete 100.0%");
    assert.deepEqual(host.requests, ["/client/installer/steamcmd.zip"]);

    const output = dialog().getByTestId("install-output");
    await output.getByText("Steam Console Client", { exact: false }).first().waitFor();
    await output.getByText("Loading Steam API...OK").first().waitFor();
    assert.match(await output.getByText("Loading Steam API...OK").first().evaluate((el) => getComputedStyle(el).color), /rgb\(74, 222, 128\)/);
    await dialog().getByRole("button", { name: "Copy" }).click();
    await dialog().getByRole("button", { name: "Copied!" }).waitFor();
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /Loading Steam API\.\.\.OK/);
    await screenshotsAtSizes(page, "install-complete");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);

    await dialog().getByRole("button", { name: "Close" }).click();
    await dialog().waitFor({ state: "detached" });
    await badgeIs("Island", "Stopped");
    // The page announced the installation through the shell, which takes only plain event names.
    assert.ok(calls.some((c) => c.command === "plugin:event|emit" && c.args.event === "server_installation_complete"));
    await assert.rejects(app.invoke("plugin:event|emit", { event: "no spaces", payload: {} }), /Invalid event name/);
    await card("Island").getByRole("button", { name: "Start", exact: true }).waitFor();
    await page.getByLabel("Install filter").selectOption("installed");
    await card("Island").waitFor();
    await page.getByLabel("Install filter").selectOption("all");

    // A second server comes from the fresh cache: no cache download, no SteamCMD download.
    await addProfile("Ridge");
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Ridge", "Not Installed");
    await card("Ridge").getByRole("button", { name: "Install", exact: true }).click();
    await dialog().getByText("Cached", { exact: true }).waitFor();
    await dialog().getByText("Copy ARK server files from cache").waitFor();
    const before = runs().length;
    nextRunsPlay({});
    await recordSteps();
    await dialog().getByRole("button", { name: "Start Installation" }).click();
    await dialog().getByRole("button", { name: "Close" }).waitFor({ timeout: 180_000 });
    const again = await steps();
    assert.deepEqual(again.slice(0, 4), ["Initializing 0.0%", "Checking Cache 5.0%", "Cache Ready 20.0%", "Checking SteamCMD 25.0%"]);
    assert.ok(!again.includes("Downloading SteamCMD 30.0%"));
    assert.deepEqual(host.requests, ["/client/installer/steamcmd.zip"]);
    // No SteamCMD self-update run either: only the game's own update runs.
    assert.ok(runs().slice(before).every((r) => r.length === 8), JSON.stringify(runs().slice(before)));
    await dialog().getByRole("button", { name: "Close" }).click();
    await badgeIs("Ridge", "Stopped");
  });

  it("shows a failed installation in the dialog and ignores another profile's installation", async () => {
    const other = await addProfile("Other");
    await addProfile("Failing");
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Failing", "Not Installed");
    const install = card("Failing").getByRole("button", { name: "Install", exact: true });
    await install.click();
    // On a busy machine the card can be drawn again under the first click; the dialog must open.
    await until(async () => {
      if (await dialog().isVisible()) return true;
      await install.click({ timeout: 2_000 }).catch(() => {});
      return false;
    }, "the installation dialog", 30_000);
    // Another installation runs meanwhile; nothing of it reaches this dialog.
    nextRunsPlay({ stdout: "OTHER-PROFILE-LINE", sleep_ms: 500 });
    const elsewhere = app.invoke("install_ark_server", { cacheDirectory: cache(), installPath: other.install_path });
    await until(() => runs().some((r) => r[1] === other.install_path), "the other installation's SteamCMD run");
    await elsewhere;
    assert.equal(await dialog().getByTestId("install-progress").count(), 0);
    assert.equal(await dialog().getByText("OTHER-PROFILE-LINE").count(), 0);

    nextRunsPlay({ outcome: "no_subscription" });
    await dialog().getByRole("button", { name: "Start Installation" }).click();
    const error = dialog().getByRole("alert");
    await error.waitFor({ timeout: 120_000 });
    assert.match(await error.textContent(), /No subscription/);
    // SteamCMD's complaint comes in red.
    const failed = dialog().getByTestId("install-output").locator("[data-source=stderr]").first();
    if (await failed.count()) assert.match(await failed.evaluate((el) => getComputedStyle(el).color), /rgb\(248, 113, 113\)/);
    await dialog().getByRole("button", { name: "Start Installation" }).waitFor();
    assert.equal(await dialog().getByText("OTHER-PROFILE-LINE").count(), 0);
    await screenshotsAtSizes(page, "install-error");
    // Idle again: Escape closes the dialog.
    await page.keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    await badgeIs("Failing", "Not Installed");
  });

  it("verifies files with the card's progress and reports a corrupted installation", async () => {
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Island", "Stopped");
    const seen = [];
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        seen.push(await card("Island").getByTestId("server-status").textContent());
        await new Promise((r) => setTimeout(r, 50));
      }
    })();
    nextRunsPlay({ sleep_ms: 1500, verify_lines: 4 });
    await card("Island").getByRole("button", { name: "Actions for Island" }).click();
    await page.getByRole("menuitem", { name: "Verify Files" }).click();
    await toast("Verifying game files").waitFor();
    await toast("Server files verified successfully").waitFor({ timeout: 120_000 });
    await badgeIs("Island", "Stopped");
    sampling = false;
    await sampler;
    assert.ok(seen.some((t) => /Verifying/.test(t)), seen.join(" | "));
    assert.ok(!seen.some((t) => /Not Installed|Unknown/.test(t)), seen.join(" | "));

    nextRunsPlay({ outcome: "0x602" });
    await card("Island").getByRole("button", { name: "Actions for Island" }).click();
    await page.getByRole("menuitem", { name: "Verify Files" }).click();
    await toast("Server installation is corrupted. Please try reinstalling the server.").waitFor({ timeout: 120_000 });
    await toast("Verification failed").waitFor();
  });
});
