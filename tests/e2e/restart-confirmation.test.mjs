// Browser test of a restart's confirmation: with a shutdown countdown and a server installation
// (held by the SteamCMD stand-in) under way, the question before the restart that the Discord bot's
// settings ask for lists what the restart would end; going on calls the countdown off with its reason
// in game, the program comes back in the same process on the same address and token, so the open
// page goes on, and the installing server's card says its installation was interrupted.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  enableRcon,
  fakesDir,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  startApp,
  startBrowser,
  steamcmdRuns,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const ISLAND = { uuid: "7a1c0000-0000-4000-8000-00000000c0de", name: "Island", tracking_id: randomBytes(16).toString("hex") };
const CENTER = { uuid: "7a1c0000-0000-4000-8000-0000000ce17e", name: "Center", tracking_id: randomBytes(16).toString("hex") };

describe("the restart's confirmation", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  const questions = [];
  const pageCalls = [];

  before(async () => {
    app = await startApp({
      env: (dir) => ({ VAM_TEST_QUESTION_ANSWERS: join(dir, "questions.txt") }),
      prepare: (dir) => {
        writeFileSync(join(dir, "questions.txt"), "yes\n");
        // The bot the restart brings up talks to a closed port, not to Discord.
        execFileSync("sqlite3", [
          join(dir, "velkor_ark_manager.db"),
          "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);" +
            "INSERT INTO settings (key, value) VALUES ('discord_api_base_url', 'http://127.0.0.1:9/discord');",
        ]);
      },
    });
    install = installFakeServer(app.dir, ISLAND.name, { startup_delay_ms: 300 });
    enableRcon(install, await freePort());
    await app.invoke("create_profile", { profile: { ...ISLAND, install_path: install } });
    // SteamCMD in the cache, holding the server's download until a file appears that nobody writes.
    const steamcmd = join(app.dir, "cache", "steamcmd");
    mkdirSync(steamcmd, { recursive: true });
    copyFileSync(join(fakesDir, "steamcmd"), join(steamcmd, "steamcmd.exe"));
    for (const dll of ["steamclient.dll", "steamclient64.dll"]) writeFileSync(join(steamcmd, dll), "dll");
    steamcmdRuns(join(app.dir, "cache")).playNext({ hold_until: join(app.dir, "never") });
    const center = join(app.dir, "servers", CENTER.name);
    mkdirSync(center, { recursive: true });
    await app.invoke("create_profile", { profile: { ...CENTER, install_path: center } });
    const settings = await app.invoke("get_app_server_shutdown_settings");
    await app.invoke("set_app_server_shutdown_settings", { settings: { ...settings, timer_minutes: 10, check_players_online: false } });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    page.on("request", (r) => {
      const path = decodeURIComponent(new URL(r.url()).pathname);
      if (path === "/ipc/plugin:dialog|ask") questions.push(r.postDataJSON());
    });
    page.on("response", (r) => {
      if (new URL(r.url()).pathname.startsWith("/ipc/")) pageCalls.push(r.status());
    });
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(ISLAND.tracking_id);
  });

  it("lists the countdown and the installation the restart ends, calls the countdown off with its reason, keeps the page and says the installation was interrupted", async () => {
    await app.invoke("start_server", { profileUuid: ISLAND.uuid });
    // Unknown to the status service until the start has registered it.
    const status = () => app.invoke("refresh_server_status", { trackingId: ISLAND.tracking_id }).catch(() => "");
    await until(async () => (await status()) === "Online", "Island Online", 90_000);
    await app.invoke("start_graceful_shutdown", { profileUuid: ISLAND.uuid, restartOnComplete: false, checkForUpdates: false });
    await until(async () => (await app.invoke("get_restart_impact")).length === 1, "the countdown under way");
    // Never answered: the restart ends it.
    app
      .invoke("install_ark_server", { cacheDirectory: join(app.dir, "cache"), installPath: join(app.dir, "servers", CENTER.name) })
      .catch(() => undefined);
    await until(async () => (await app.invoke("get_restart_impact")).length === 2, "the installation under way");

    await page.getByRole("button", { name: "File", exact: true }).click();
    for (const item of ["Settings", "Discord Bot"]) await page.getByRole("menuitem", { name: item, exact: true }).click();
    const discord = page.getByRole("dialog", { name: "Discord Bot Settings" });
    await discord.waitFor();
    const enable = discord.getByRole("switch", { name: "Enable Discord Bot" });
    await until(async () => !(await enable.isDisabled()), "the loaded settings");
    await enable.click();
    await discord.getByLabel("Bot Token", { exact: true }).fill("tok-123");
    await discord.getByLabel("Channel ID", { exact: true }).fill("111");
    await discord.getByRole("button", { name: "Save", exact: true }).click();
    await until(() => questions.length === 1, "the restart question");
    assert.match(
      questions[0].message,
      /\n\nRestarting now ends what is under way:\n\n- Island: the shutdown countdown \(\d+:\d\d left\) is called off, and its players are told why\n- Center: the server installation ends unfinished\n\nWould you like to restart the Server Manager now to apply these changes\?$/,
    );
    assert.equal(questions[0].okLabel, "Restart Server Manager");

    // The countdown ends as a cancel ends it, saying why, and the server stays up.
    const cancelled = () =>
      transcript(install).filter((l) => l.channel === "rcon" && l.command?.startsWith("ServerChat") && l.command.includes("The Server Manager is restarting"));
    await until(() => cancelled().length === 1, "the cancellation in game", 60_000);
    // The same process answers again on the same address and token.
    await until(
      async () => {
        try {
          return (await app.invoke("get_restart_impact")).length === 0 && app.child.exitCode === null;
        } catch {
          return false;
        }
      },
      "the restarted program",
      90_000,
    );
    assert.ok(!transcript(install).some((l) => l.command === "DoExit"), "the server was told to exit");
    // The open page goes on with the token it has: reloaded, none of its calls is refused.
    const answered = pageCalls.length;
    await page.reload();
    // The restarted program finishes its launch steps before it answers the page's first calls; on
    // a small machine under the instrumented build that can take longer than a first start's frame.
    await page.getByTestId("titlebar").waitFor({ state: "visible", timeout: 90_000 });
    await until(() => pageCalls.length > answered, "the reloaded page's calls");
    assert.ok(!pageCalls.includes(401), `a page call was refused: ${JSON.stringify(pageCalls)}`);
    // The card of the server whose installation the restart cut short says so.
    const notice = page.getByTestId("server-card").filter({ has: page.getByRole("heading", { name: CENTER.name, exact: true }) }).getByTestId("interrupted-work");
    await notice.waitFor({ timeout: 60_000 });
    assert.match(await notice.textContent(), /^The server installation was interrupted: The Server Manager restarted\. Install the server again to finish it\.$/);
  });
});
