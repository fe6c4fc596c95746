// Browser tests of the dashboard's bulk start, stop and verify, against the running application
// with the fake game server and the SteamCMD stand-in as real children.
import assert from "node:assert/strict";
import { randomBytes, randomUUID } from "node:crypto";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  enableRcon,
  fakesDir,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  steamcmdHost,
  steamcmdRuns,
  tabOrder,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const NAMES = ["Alpha", "Beta", "Gamma"];

describe("bulk start, stop and verify", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  let host;
  const servers = {};
  const cache = () => join(app.dir, "cache");

  before(async () => {
    host = await steamcmdHost();
    app = await startApp({ env: { PATH: `${fakesDir}:${process.env.PATH}` } });
    await app.invoke("create_app_setting", { setting: { key: "steamcmd_download_base_url", value: host.base } });
    await app.invoke("set_app_cache_directory", { path: cache() });
    for (const name of NAMES) {
      const profile = { uuid: randomUUID(), name, tracking_id: randomBytes(16).toString("hex") };
      profile.install_path = installFakeServer(app.dir, name);
      // RCON carries the countdown's warnings and the save of a shutdown.
      enableRcon(profile.install_path, await freePort());
      await app.invoke("create_profile", { profile });
      servers[name] = profile;
    }
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    host?.close();
    await browser?.close();
    await app?.stop();
    for (const s of Object.values(servers)) killServersOf(s.tracking_id);
  });

  // By uuid: an open dialog hides the cards' headings from the accessibility tree.
  const card = (name) => page.locator(`[data-testid=server-card][data-uuid="${servers[name].uuid}"]`);
  const badgeIs = (name, text) => card(name).getByTestId("server-status").filter({ hasText: text }).waitFor({ timeout: 120_000 });
  const header = (name) => page.getByTestId("page-dashboard").locator(".dashboard-actions").getByRole("button", { name, exact: true });
  const dialog = (name) => page.getByRole("dialog", { name });
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const confirmIn = (d, pattern) => d.getByRole("button", { name: pattern });

  const rconSent = (name) => transcript(servers[name].install_path).filter((e) => e.channel === "rcon").map((e) => String(e.command));
  async function startBoth() {
    await header("Start").click();
    const start = dialog("Start Servers");
    await start.getByRole("checkbox", { name: "Gamma" }).uncheck();
    await confirmIn(start, /^Start \(2\)$/).click();
    await badgeIs("Alpha", "Running");
    await badgeIs("Beta", "Running");
  }
  async function stopBoth(mode) {
    await header("Stop").click();
    const stop = dialog("Stop Selected Servers");
    await confirmIn(stop, /^Shutdown Now \(2\)$/).waitFor();
    await stop.getByRole("radio", { name: new RegExp(mode) }).click();
    return stop;
  }

  it("starts the chosen servers after search, unselect and clear", async () => {
    for (const n of NAMES) await badgeIs(n, "Stopped");
    await header("Start").click();
    const start = dialog("Start Servers");
    await confirmIn(start, /^Start \(3\)$/).waitFor();
    await start.getByPlaceholder("Search servers...").fill("zzz");
    await start.getByText("No servers match your search").waitFor();
    await start.getByPlaceholder("Search servers...").fill("gam");
    await start.getByRole("button", { name: "Unselect", exact: true }).click();
    await confirmIn(start, /^Start \(2\)$/).waitFor();
    await start.getByRole("button", { name: "Clear", exact: true }).click();
    assert.equal(await start.getByRole("button", { name: "Start", exact: true }).isDisabled(), true);
    await start.getByPlaceholder("Search servers...").fill("");
    await start.getByRole("button", { name: "Select", exact: true }).click();
    await start.getByRole("checkbox", { name: "Gamma" }).uncheck();
    await screenshotsAtSizes(page, "bulk-start");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await confirmIn(start, /^Start \(2\)$/).click();
    await badgeIs("Alpha", "Running");
    await badgeIs("Beta", "Running");
    await badgeIs("Gamma", "Stopped");
  });

  it("counts both servers down with the reason, then shuts them down", async () => {
    const settings = await app.invoke("get_app_server_shutdown_settings");
    await app.invoke("set_app_server_shutdown_settings", { settings: { ...settings, timer_minutes: 1, check_players_online: false } });
    const stop = await stopBoth("Graceful Shutdown");
    const reason = stop.getByPlaceholder("e.g., Applying system updates");
    assert.equal(await reason.isDisabled(), false);
    await reason.fill("Bulk maintenance window");
    await screenshotsAtSizes(page, "bulk-stop-graceful");
    await confirmIn(stop, /^Graceful Shutdown \(2\)$/).click();
    for (const name of ["Alpha", "Beta"]) {
      await until(async () => /^Stopping \(\d+%\)$/.test(await card(name).getByTestId("server-status").innerText()), `${name} counting down`, 60_000);
      await card(name).getByText("Shutdown Progress").waitFor();
    }
    await screenshotsAtSizes(page, "bulk-countdowns");
    for (const name of ["Alpha", "Beta"])
      await until(() => rconSent(name).some((c) => c.includes("Bulk maintenance window")), `the reason in ${name}'s warnings`);
    await badgeIs("Alpha", "Stopped");
    await badgeIs("Beta", "Stopped");
    assert.ok(rconSent("Alpha").includes("SaveWorld") && rconSent("Beta").includes("SaveWorld"), "a countdown ended without a save");
  });

  it("shuts both down at once with a save, and kills both", async () => {
    await startBoth();
    const saves = { Alpha: rconSent("Alpha").filter((c) => c === "SaveWorld").length, Beta: rconSent("Beta").filter((c) => c === "SaveWorld").length };
    let stop = await stopBoth("Shutdown Now");
    assert.equal(await stop.getByPlaceholder("e.g., Applying system updates").isDisabled(), true);
    await confirmIn(stop, /^Shutdown Now \(2\)$/).click();
    await badgeIs("Alpha", "Stopped");
    await badgeIs("Beta", "Stopped");
    for (const name of ["Alpha", "Beta"])
      assert.ok(rconSent(name).filter((c) => c === "SaveWorld").length > saves[name], `${name} stopped without a save`);

    await startBoth();
    stop = await stopBoth("Kill Process");
    await screenshotsAtSizes(page, "bulk-stop");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await confirmIn(stop, /^Kill Process \(2\)$/).click();
    await badgeIs("Alpha", "Stopped");
    await badgeIs("Beta", "Stopped");
  });

  it("is used from the keyboard, and Escape closes a bulk dialog without acting", async () => {
    // The header's buttons wait for the last bulk run to finish.
    await until(() => header("Start").isEnabled(), "the bulk buttons enabled");
    await header("Start").focus();
    await page.keyboard.press("Enter");
    const start = dialog("Start Servers");
    await confirmIn(start, /^Start \(3\)$/).waitFor();
    // More presses than the dialog has controls: Tab goes round inside it.
    const reached = await tabOrder(page, 14);
    for (const want of ["Search servers", "Select", "Unselect", "Clear", "Cancel", "Start (3)"])
      assert.ok(reached.includes(want), `Tab reached ${JSON.stringify(reached)}`);
    assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest("[role=dialog]"))), true);
    await start.getByRole("checkbox", { name: "Alpha" }).focus();
    await page.keyboard.press("Space");
    await confirmIn(start, /^Start \(2\)$/).waitFor();
    await page.keyboard.press("Escape");
    await dialog("Start Servers").waitFor({ state: "detached" });
    await badgeIs("Alpha", "Stopped");
  });

  it("verifies the offline servers and skips one started meanwhile", async () => {
    // The stand-in leaves the fake servers' executables alone.
    steamcmdRuns(cache()).playNext({ write_exe: false, write_manifest: false });
    await header("Verify / Update").click();
    const verify = dialog("Verify Server Files");
    await confirmIn(verify, /^Verify \(3\)$/).waitFor();
    await screenshotsAtSizes(page, "bulk-verify");
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await app.invoke("start_server", { profileUuid: servers.Gamma.uuid });
    // Whatever step of its start it is in, it is no longer offline.
    await until(async () => (await card("Gamma").getByTestId("server-status").textContent()) !== "Stopped", "Gamma leaving Stopped");
    steamcmdRuns(cache()).playNext({ write_exe: false, write_manifest: false });
    await confirmIn(verify, /^Verify \(3\)$/).click();
    await toast("Starting bulk verification").waitFor();
    await toast("2 verified, 1 skipped, 0 failed").waitFor({ timeout: 180_000 });
    await badgeIs("Alpha", "Stopped");
    await badgeIs("Beta", "Stopped");
  });

  it("reports a bulk start whose server cannot start", async () => {
    rmSync(join(servers.Alpha.install_path, "ShooterGame", "Binaries", "Win64", "ArkAscendedServer.exe"));
    await header("Start").click();
    const start = dialog("Start Servers");
    await start.getByRole("button", { name: "Clear", exact: true }).click();
    await start.getByRole("checkbox", { name: "Alpha" }).check();
    await confirmIn(start, /^Start \(1\)$/).click();
    await toast("Failed to start servers").waitFor({ timeout: 120_000 });
    assert.notEqual((await toast("Failed to start servers").textContent()).trim(), "Failed to start servers");
  });
});
