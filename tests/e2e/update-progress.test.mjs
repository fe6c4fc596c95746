// Browser tests of an update followed from the dashboard against the running application: the
// fake game server started and shut down by the real countdown, the SteamCMD stand-in refreshing
// the shared cache and the robocopy stand-in copying it into the installation.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { copyFileSync, chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  enableRcon,
  fakesDir,
  freePort,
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

const manifest = (build) => `"AppState"\n{\n\t"appid"\t\t"2430930"\n\t"buildid"\t\t"${build}"\n}\n`;
const pad = (n) => String(n).padStart(2, "0");

describe("update progress on the dashboard", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  // Unique per run: the manager finds its servers by this id in every process's command line.
  const server = { uuid: randomUUID(), name: "Island", tracking_id: randomUUID().replaceAll("-", "") };

  before(async () => {
    app = await startApp({ env: { PATH: `${fakesDir}:${process.env.PATH}` } });
    install = installFakeServer(app.dir, server.name, { startup_delay_ms: 300 });
    // With RCON the countdown's player check finds the server empty and cuts the minute short, and
    // DoExit ends it: without, the shutdown waits out the whole minute and then two more for an exit
    // that never comes.
    enableRcon(install, await freePort());
    mkdirSync(join(install, "steamapps"), { recursive: true });
    writeFileSync(join(install, "steamapps", "appmanifest_2430930.acf"), manifest("100"));

    // The shared cache with SteamCMD in it, whose next run brings build 101.
    const cache = join(app.dir, "cache");
    const steamcmd = join(cache, "steamcmd");
    mkdirSync(steamcmd, { recursive: true });
    copyFileSync(join(fakesDir, "steamcmd"), join(steamcmd, "steamcmd.exe"));
    chmodSync(join(steamcmd, "steamcmd.exe"), 0o755);
    for (const dll of ["steamclient.dll", "steamclient64.dll"]) writeFileSync(join(steamcmd, dll), "dll");
    writeFileSync(join(steamcmd, "scenario.jsonl"), `${JSON.stringify({ buildid: "101", download_lines: 0, write_exe: false })}\n`);
    await app.invoke("set_app_cache_directory", { path: cache });

    // A minute's countdown that the empty server cuts short at its player check.
    const settings = await app.invoke("get_app_server_shutdown_settings");
    await app.invoke("set_app_server_shutdown_settings", { settings: { ...settings, timer_minutes: 1, check_players_online: true } });
    await app.invoke("create_profile", { profile: { ...server, install_path: install } });

    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(server.tracking_id);
  });

  const card = () => page.getByTestId("server-card").filter({ hasText: server.name });
  const badge = () => card().getByTestId("server-status");
  const badgeIs = (text, timeout = 60_000) => until(async () => (await badge().innerText()) === text, `"${text}"`, timeout);
  const dialog = () => page.getByRole("dialog");

  it("shows a daily restart two hours ahead with its countdown and tooltip", async () => {
    // Early in a minute, so the countdown read below is still within the minute it was set in.
    await until(() => new Date().getSeconds() < 15, "the start of a minute", 70_000);
    const at = new Date(Date.now() + 2 * 3_600_000);
    const days = { monday: false, tuesday: false, wednesday: false, thursday: false, friday: false, saturday: false, sunday: false };
    await app.invoke("set_automated_restart_config", {
      profileUuid: server.uuid,
      config: {
        profile_uuid: server.uuid,
        enabled: true,
        schedule_type: "daily",
        schedule_value: "",
        restart_time: `${pad(at.getHours())}:${pad(at.getMinutes())}`,
        ...days,
        skip_if_offline: false,
        update_before_start: false,
      },
    });
    await page.goto(app.url);
    await waitForFrame(page);
    await badgeIs("Stopped");
    const tile = card().getByTestId("restart-schedule");
    await until(async () => (await card().getByTestId("restart-schedule-countdown").count()) === 1, "the restart countdown");
    // The card counts again every 30 s: what it shows was right at some moment of the last 30 s,
    // which early in the minute is "1h 59m".
    const shown = await card().getByTestId("restart-schedule-countdown").innerText();
    const target = new Date(at.getFullYear(), at.getMonth(), at.getDate(), at.getHours(), at.getMinutes()).getTime();
    const countdownAt = (t) => `${Math.floor((target - t) / 3_600_000)}h ${Math.floor(((target - t) % 3_600_000) / 60_000)}m`;
    const readAt = Date.now();
    assert.ok([countdownAt(readAt), countdownAt(readAt - 30_000)].includes(shown), shown);
    assert.match(shown, /^1h 5\dm$/);
    assert.match(await tile.innerText(), /^Enabled/);
    const tip = await tile.locator("..").getAttribute("title");
    assert.match(tip, /^Automated restarts: Enabled\nNext restart: /);
    assert.equal(await card().getByTestId("shutdown-schedule").innerText(), "Disabled");
    // The services whose back end is not there yet (wipes) stay quiet.
    assert.equal(await page.locator('[data-sonner-toast][data-type="error"]').count(), 0);
    await tile.hover();
    await screenshotsAtSizes(page, "dashboard-schedule-tiles");
  });

  it("follows a game update from the card and its dialog to the server running again", async () => {
    await card().getByRole("button", { name: "Start" }).click();
    await badgeIs("Running");
    await app.invoke("start_manual_update", { profileUuid: server.uuid, updateType: "game" });

    await until(async () => /^Updating \(\d+%\)$/.test(await badge().innerText()), "Updating (n%)");
    await card().getByText("Auto-Update Progress").waitFor();

    // While the server is shut down for the update its countdown fills the span from 10 to 50 %.
    const view = card().getByRole("button", { name: `View auto-update progress of ${server.name}` });
    await until(async () => {
      const p = await app.invoke("get_auto_update_progress", { profileUuid: server.uuid });
      return p?.session?.current_stage === "shutting_down" && (await card().getByTestId("update-progress").count()) === 1;
    }, "the shutting-down stage");
    await until(async () => {
      const [session] = (await app.invoke("get_active_shutdown_sessions")) ?? [];
      if (!session) return false;
      const p = await app.invoke("get_shutdown_progress", { sessionId: `${session.profile_uuid}_${session.start_time}` });
      const shown = Number((await badge().innerText()).match(/\d+/)?.[0]);
      return p && shown === Math.round(10 + 0.4 * p.progress_percentage);
    }, "the badge at 10 + 0.40 × the shutdown's percent");

    // The keyboard reaches the card's View button.
    await card().getByRole("button", { name: /^Copy UUID/ }).focus();
    let reached = false;
    for (let i = 0; i < 40 && !reached; i++) {
      await page.keyboard.press("Tab");
      reached = await view.evaluate((el) => el === document.activeElement).catch(() => false);
    }
    assert.ok(reached, "Tab never reached View");
    await page.keyboard.press("Enter");

    await dialog().getByText("Auto-Update in Progress").waitFor();
    const text = await dialog().innerText();
    assert.match(text, /Server: Island • Session can be resumed if you close this dialog/);
    assert.match(text, /Update Type:\s*game/);
    assert.ok(text.includes(`• Session ID: ${server.tracking_id}`), text);
    const shownProgress = Number(text.match(/Progress:\s*(\d+)%/)?.[1]);
    assert.ok(shownProgress >= 10 && shownProgress <= 100, text);
    await screenshotsAtSizes(page, "dashboard-auto-update-dialog");

    await page.locator("[data-sonner-toast]").filter({ hasText: "Auto-update completed successfully" }).waitFor({ timeout: 300_000 });
    await until(async () => (await dialog().count()) === 0, "the dialog closed");
    await badgeIs("Running", 120_000);
    assert.equal(readFileSync(join(install, "steamapps", "appmanifest_2430930.acf"), "utf8"), manifest("101"));
  });

  // The back end has no wipes yet: the wipe's events are put into the page's event stream and its
  // two answers answered here, the rest of the page talking to the real application.
  it("shows a staged wipe, confirms it from the keyboard and closes after it completes", async () => {
    let stream;
    await page.routeWebSocket(/\/events/, (ws) => {
      ws.connectToServer();
      stream = ws;
    });
    const answered = [];
    await page.route(/\/ipc\/(confirm|cancel)_staged_server_wipe$/, async (route) => {
      answered.push([route.request().url().split("/").pop(), route.request().postDataJSON()]);
      await route.fulfill({ status: 200, contentType: "application/json", body: "null" });
    });
    await page.reload();
    await waitForFrame(page);
    await badgeIs("Running");
    await until(() => stream !== undefined, "the page's event stream");
    const push = (event, payload) => stream.send(JSON.stringify({ event, payload }));
    const staged = {
      id: 12,
      profile_uuid: server.uuid,
      schedule_name: "Weekly wipe",
      current_stage: "staged_awaiting_confirmation",
      progress_percentage: 5,
      current_message: "Server stopped, awaiting confirmation",
      wipe_options: JSON.stringify({
        wipe_saved_arks: true,
        wipe_logs: true,
        database_wipes: [{ enabled: true, host: "127.0.0.1", database: "shop", tables: ["a", "b", "c"] }],
      }),
      auto_restart: true,
      started_at: Math.floor(Date.now() / 1000),
      completed_at: null,
      is_active: true,
      error_message: null,
    };
    push("wipe_started", staged);
    await badgeIs("Wiping (5%)");
    await card().getByText("Wipe Progress").waitFor();
    await card().getByRole("button", { name: `View wipe progress of ${server.name}` }).click();
    await dialog().getByText("Wipe Pending Confirmation").waitFor();
    assert.match(await dialog().innerText(), /Database: 127\.0\.0\.1\/shop \(3 tables\)/);
    await screenshotsAtSizes(page, "dashboard-wipe-dialog");

    // The keyboard reaches both answers.
    const cancel = dialog().getByRole("button", { name: "Cancel Wipe" });
    const confirm = dialog().getByRole("button", { name: "Confirm Wipe" });
    const focused = (l) => l.evaluate((el) => el === document.activeElement);
    let reachedCancel = false;
    let reachedConfirm = false;
    for (let i = 0; i < 10 && !reachedConfirm; i++) {
      await page.keyboard.press("Tab");
      reachedCancel ||= await focused(cancel);
      reachedConfirm = await focused(confirm);
    }
    assert.ok(reachedCancel && reachedConfirm, "Tab did not reach both answers");
    await page.keyboard.press("Enter");
    await page.locator("[data-sonner-toast]").filter({ hasText: "Wipe confirmed, proceeding with deletion..." }).waitFor();
    assert.deepEqual(answered, [["confirm_staged_server_wipe", { profile_uuid: server.uuid }]]);

    push("wipe_confirmed", server.uuid);
    await dialog().getByText("Deleting server data...").waitFor();
    assert.equal(await dialog().getByRole("button", { name: "Cancel Wipe" }).isDisabled(), true);
    push("wipe_completed", { ...staged, current_stage: "completed", progress_percentage: 100, completed_at: staged.started_at + 60, is_active: false });
    await dialog().getByText("Wipe completed successfully! Window will close automatically.").waitFor();
    await until(async () => (await dialog().count()) === 0, "the wipe dialog closed");
    await badgeIs("Running");
  });
});
