// Browser tests of the dashboard against the running application and fake game servers.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, rmSync } from "node:fs";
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
  repoRoot,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  tabOrder,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();

const SERVERS = [
  { uuid: "11111111-2222-4333-8444-000000000001", name: "Alpha", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "11111111-2222-4333-8444-000000000002", name: "Beta", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "11111111-2222-4333-8444-000000000003", name: "Gamma", tracking_id: randomBytes(16).toString("hex") },
];

describe("dashboard", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};
  const openedLog = () => join(app.dir, "opened.txt");

  before(async () => {
    app = await startApp({
      env: (dir) => ({
        PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${process.env.PATH}`,
        VAM_FILE_MANAGER_LOG: join(dir, "opened.txt"),
      }),
    });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of SERVERS) killServersOf(s.tracking_id);
  });

  const card = (name) => page.getByTestId("server-card").filter({ hasText: name });
  const badge = (name) => card(name).getByTestId("server-status");
  const badgeIs = (name, text, timeout = 60_000) =>
    until(async () => (await badge(name).innerText()) === text, `${name} "${text}"`, timeout);
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = () => page.getByRole("dialog");

  async function startAlpha() {
    await card("Alpha").getByRole("button", { name: "Start" }).click();
    await badgeIs("Alpha", "Running");
  }
  async function stopWith(name, method) {
    await card(name).getByRole("button", { name: "Stop" }).click();
    await dialog().getByRole("radio", { name: method }).click();
    await dialog().getByRole("button", { name: method, exact: true }).last().click();
  }

  it("without profiles shows the empty card and no toolbar", async () => {
    await page.goto(app.url);
    await waitForFrame(page);
    await page.getByRole("heading", { name: "No server profiles" }).waitFor();
    assert.equal(await page.getByRole("toolbar").count(), 0);
    assert.equal(await page.getByRole("button", { name: "Verify / Update" }).count(), 0);
  });

  it("lists three profiles; filters, sort, view and columns survive a reload, the search does not", async () => {
    for (const [i, s] of SERVERS.entries()) {
      let install = join(app.dir, "servers", s.name);
      if (i < 2) {
        install = installFakeServer(app.dir, s.name, { startup_delay_ms: 3000, busy: true });
        enableRcon(install, await freePort());
      } else mkdirSync(install, { recursive: true });
      installs[s.name] = install;
      await app.invoke("create_profile", { profile: { ...s, install_path: install } });
    }
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Alpha", "Stopped");
    await badgeIs("Beta", "Stopped");
    await badgeIs("Gamma", "Not Installed");

    await page.getByLabel("Install filter").selectOption("installed");
    await page.getByLabel("Sort").selectOption("port-desc");
    await page.getByLabel("Search profiles").fill("alp");
    assert.equal(await page.getByTestId("server-card").count(), 1);
    await page.getByRole("button", { name: "Table View" }).click();
    await page.getByRole("button", { name: "Columns" }).click();
    await page.getByRole("menuitemcheckbox", { name: "Map" }).click();
    await page.keyboard.press("Escape");
    await until(async () => (await page.getByRole("columnheader", { name: "Map" }).count()) === 0, "the Map column hidden");

    await page.reload();
    await waitForFrame(page);
    await page.getByTestId("server-table").waitFor();
    assert.equal(await page.getByLabel("Search profiles").inputValue(), "");
    assert.equal(await page.getByLabel("Install filter").inputValue(), "installed");
    assert.equal(await page.getByLabel("Sort").locator("option:checked").getAttribute("label"), "Port (Desc)");
    assert.equal(await page.getByRole("columnheader", { name: "Map" }).count(), 0);
    assert.equal(await page.getByTestId("server-row").count(), 2);
    await screenshotsAtSizes(page, "dashboard-table");

    // Back to the defaults for the tests that follow.
    await page.evaluate(() => window.localStorage.clear());
    await page.evaluate(() => window.localStorage.setItem("first_time_setup_completed", "true"));
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Gamma", "Not Installed");
  });

  it("starts a server and shows its process, figures and the machine's", async () => {
    await card("Alpha").getByRole("button", { name: "Start" }).click();
    await until(async () => /Starting/.test(await card("Alpha").innerText()), "Starting...");
    await badgeIs("Alpha", "Running");
    await page.getByText("1 Online").waitFor();
    const start = transcript(installs.Alpha).findLast((e) => e.channel === "start");
    await until(async () => (await card("Alpha").getByTestId("server-pid").count()) === 1, "the PID");
    assert.equal(await card("Alpha").getByTestId("server-pid").innerText(), String(start.pid));
    await until(async () => /^\d+\.\d%$/.test(await card("Alpha").getByTestId("server-cpu").innerText()), "CPU x.x%", 60_000);
    await until(async () => /^\d+ MB$/.test(await card("Alpha").getByTestId("server-memory").innerText()), "Memory n MB", 60_000);
    await until(async () => /^\d+ Cores \/ \d+ Threads • \S/.test(await page.getByTestId("cpu-info").innerText()), "the CPU line");
    assert.match(await page.getByTestId("cpu-usage").innerText(), /^\d+\.\d%$/);
    await screenshotsAtSizes(page, "dashboard-grid");
  });

  it("follows a graceful countdown, resumes it from the menu, cancels it, and completes a second", async () => {
    const settings = await app.invoke("get_app_server_shutdown_settings");
    await app.invoke("set_app_server_shutdown_settings", {
      settings: { ...settings, timer_minutes: 1, check_players_online: false, cancel_message: "Maintenance called off" },
    });
    await stopWith("Alpha", "Graceful Shutdown");
    await until(async () => /^Stopping \(\d+%\)$/.test(await badge("Alpha").innerText()), "Stopping (n%)");
    await card("Alpha").getByText("Shutdown Progress").waitFor();

    await card("Alpha").getByRole("button", { name: "Actions for Alpha" }).click();
    await page.getByRole("menuitem", { name: "View Shutdown Progress" }).click();
    await dialog().getByText("Graceful Shutdown in Progress").waitFor({ timeout: 2000 });
    await screenshotsAtSizes(page, "dashboard-stop-progress");
    await dialog().getByRole("button", { name: "Cancel Shutdown" }).click();
    await toast("Graceful shutdown cancelled").waitFor();
    await badgeIs("Alpha", "Running");
    await until(
      () => transcript(installs.Alpha).some((e) => e.channel === "rcon" && String(e.command).includes("Maintenance called off")),
      "the cancel message sent to the server",
    );

    await stopWith("Alpha", "Graceful Shutdown");
    await toast("Server shutdown completed successfully").waitFor({ timeout: 180_000 });
    await badgeIs("Alpha", "Stopped");
  });

  it("shuts down at once with a save, and kills", async () => {
    await startAlpha();
    await card("Alpha").getByRole("button", { name: "Stop" }).click();
    await dialog().getByText("Stop Server: Alpha").waitFor();
    await screenshotsAtSizes(page, "dashboard-stop-methods");
    await dialog().getByRole("button", { name: "Cancel" }).click();
    await stopWith("Alpha", "Shutdown Now");
    await badgeIs("Alpha", "Stopped");
    assert.ok(transcript(installs.Alpha).some((e) => e.channel === "rcon" && e.command === "SaveWorld"), "no SaveWorld sent");

    await startAlpha();
    await stopWith("Alpha", "Kill Process");
    await badgeIs("Alpha", "Stopped");
  });

  it("names a failed start once and a kill of a profile deleted behind the page", async () => {
    const betaExe = join(installs.Beta, "ShooterGame", "Binaries", "Win64", "ArkAscendedServer.exe");
    rmSync(betaExe);
    await card("Beta").getByRole("button", { name: "Start" }).click();
    const failed = toast("Failed to start server: ");
    await failed.waitFor();
    const text = await failed.innerText();
    assert.equal(text.split("Failed to start server: ").length, 2, text);
    await badgeIs("Beta", "Stopped");
    copyFileSync(join(fakesDir, "ark_server"), betaExe);
    chmodSync(betaExe, 0o755);

    await startAlpha();
    // The page has not seen the delete yet: its next reads of the list still hold the profile.
    const stale = JSON.stringify(await app.invoke("list_profiles"));
    await page.route("**/ipc/list_profiles", (route) => route.fulfill({ status: 200, contentType: "application/json", body: stale }));
    await app.invoke("delete_profile", { uuid: SERVERS[0].uuid }).catch(() => undefined);
    await stopWith("Alpha", "Kill Process");
    const killFailed = toast("Failed to kill server process: ");
    await killFailed.waitFor();
    await page.unroute("**/ipc/list_profiles");
    killServersOf(SERVERS[0].tracking_id);
  });

  it("opens the live configs folder, and is usable from the keyboard and by name", async () => {
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Beta", "Stopped");
    await card("Beta").getByRole("button", { name: "Actions for Beta" }).click();
    await page.getByRole("menuitem", { name: "Open Folder" }).click();
    await page.getByRole("menuitem", { name: "Config Folders" }).click();
    await page.getByRole("menuitem", { name: "Live Configs" }).click();
    await until(() => existsSync(openedLog()) && readFileSync(openedLog(), "utf8").includes("Config/WindowsServer"), "the folder opened");
    assert.equal(readFileSync(openedLog(), "utf8").trim(), join(installs.Beta, "ShooterGame", "Saved", "Config", "WindowsServer"));
    // A folder the server has not made yet is said, not silently skipped.
    await card("Beta").getByRole("button", { name: "Actions for Beta" }).click();
    await page.getByRole("menuitem", { name: "Open Folder" }).click();
    await page.getByRole("menuitem", { name: "Saved Arks" }).click();
    await toast(`'${join(installs.Beta, "ShooterGame", "Saved", "SavedArks")}' is not an existing folder`).waitFor();
    assert.equal(readFileSync(openedLog(), "utf8").trim().split("\n").length, 1, "nothing else opened");

    await page.getByLabel("Search profiles").focus();
    const reached = await tabOrder(page, 30);
    for (const want of ["Status filter", "Install filter", "Sort", "Start", "Actions for Beta"])
      assert.ok(reached.includes(want), `Tab reached ${JSON.stringify(reached)}`);
    await card("Beta").getByRole("button", { name: "Actions for Beta" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("menuitem", { name: "Configure" }).waitFor();
    await page.keyboard.press("Escape");
    assert.deepEqual(await axeViolations(page, '[data-testid="page-dashboard"]'), []);
  });
});
