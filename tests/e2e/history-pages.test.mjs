// Browser tests of the crash events and automatic-update sessions pages against the running
// application: rows seeded into its database file, crash-stack files in the profile's folder, and a
// manual update run against the SteamCMD stand-in while the sessions page is open.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  clipboardText,
  fakesDir,
  installFakeServer,
  killServersOf,
  prerequisites,
  repoRoot,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  tabOrder,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
// One hour east of UTC (the sign of these zone names is inverted).
const ZONE = "Etc/GMT-1";
const manifest = (build) => `"AppState"\n{\n\t"appid"\t\t"2430930"\n\t"buildid"\t\t"${build}"\n}\n`;
const q = (v) => (v === null ? "NULL" : typeof v === "number" ? String(v) : `'${String(v).replaceAll("'", "''")}'`);

describe("history pages: crash events and update sessions", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let logs;
  const island = { uuid: randomUUID(), name: "Island", tracking_id: randomUUID().replaceAll("-", "") };
  const ragnarok = { uuid: randomUUID(), name: "Ragnarok", tracking_id: randomUUID().replaceAll("-", "") };
  const opened = () => (existsSync(join(app.dir, "opened.txt")) ? readFileSync(join(app.dir, "opened.txt"), "utf8").split("\n").filter(Boolean) : []);
  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const insert = (table, row) => sql(`INSERT INTO ${table} (${Object.keys(row).join(", ")}) VALUES (${Object.values(row).map(q).join(", ")})`);
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const rows = (testId) => page.getByTestId(testId).getByTestId(testId === "crash-events-table" ? "crash-row" : "session-row");
  const count = () => page.getByTestId("history-count").innerText();

  before(async () => {
    app = await startApp({
      env: (dir) => ({
        TZ: ZONE,
        PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${fakesDir}:${process.env.PATH}`,
        VAM_FILE_MANAGER_LOG: join(dir, "opened.txt"),
      }),
    });
    const install = installFakeServer(app.dir, island.name, { startup_delay_ms: 300 });
    mkdirSync(join(install, "steamapps"), { recursive: true });
    writeFileSync(join(install, "steamapps", "appmanifest_2430930.acf"), manifest("100"));
    logs = join(install, "ShooterGame", "Saved", "Logs");
    mkdirSync(logs, { recursive: true });
    writeFileSync(join(logs, "Crash_01.txt"), "Fatal error!\n  at UWorld::Tick\n  at FEngineLoop::Tick\n");
    writeFileSync(join(logs, "Crash_02.txt"), "to be removed");
    await app.invoke("create_profile", { profile: { ...island, install_path: install } });
    await app.invoke("create_profile", { profile: { ...ragnarok, install_path: join(app.dir, "servers", ragnarok.name) } });

    // The shared cache with the SteamCMD stand-in, whose update brings build 101 after a pause long
    // enough for the page to show the running session.
    const steamcmd = join(app.dir, "cache", "steamcmd");
    mkdirSync(steamcmd, { recursive: true });
    copyFileSync(join(fakesDir, "steamcmd"), join(steamcmd, "steamcmd.exe"));
    chmodSync(join(steamcmd, "steamcmd.exe"), 0o755);
    for (const dll of ["steamclient.dll", "steamclient64.dll"]) writeFileSync(join(steamcmd, dll), "dll");
    writeFileSync(join(steamcmd, "scenario.jsonl"), `${JSON.stringify({ buildid: "101", download_lines: 0, write_exe: false, sleep_ms: 6000 })}\n`);
    await app.invoke("set_app_cache_directory", { path: join(app.dir, "cache") });

    // Crashes, newest first as the page receives them: two of the killed server (one with its
    // crash-stack file), one whose file is gone, one of a type this build does not know, and filler.
    const crash = (over) => ({ profile_uuid: island.uuid, tracking_id: island.tracking_id, crash_type: "hung", crashstack_file: null, auto_restarted: 0, restart_attempt: 0, ...over });
    insert("crash_events", crash({ crash_type: "terminated_with_crashstack", crashstack_file: "Crash_01.txt", auto_restarted: 1, restart_attempt: 1, created_at: "2026-01-05 14:30:00" }));
    insert("crash_events", crash({ crash_type: "terminated", created_at: "2026-01-05 14:20:00" }));
    insert("crash_events", crash({ crash_type: "terminated_with_crashstack", crashstack_file: "Crash_02.txt", created_at: "2026-01-05 14:10:00" }));
    insert("crash_events", crash({ profile_uuid: ragnarok.uuid, tracking_id: ragnarok.tracking_id, crash_type: "power_loss", created_at: "2026-01-05 14:00:00" }));
    for (let i = 0; i < 12; i++) insert("crash_events", crash({ crash_type: "offline", auto_restarted: 1, created_at: `2026-01-04 10:${String(i).padStart(2, "0")}:00` }));
    rmSync(join(logs, "Crash_02.txt"));

    const session = (over) => ({
      profile_uuid: ragnarok.uuid,
      tracking_id: randomUUID(),
      update_type: "game",
      trigger_source: "auto_update",
      current_stage: "completed",
      is_active: 0,
      total_duration_seconds: 0,
      ...over,
    });
    insert("auto_update_sessions", session({ start_time: 1_767_000_500, previous_build_id: "1234", new_build_id: "5678", total_duration_seconds: 125 }));
    insert("auto_update_sessions", session({ start_time: 1_767_000_400, total_duration_seconds: 0, trigger_source: "startup_settings" }));
    insert("auto_update_sessions", session({ start_time: 1_767_000_300, total_duration_seconds: 3725, update_type: "combined" }));
    insert("auto_update_sessions", session({ start_time: 1_767_000_200, error_message: "SteamCMD exited with code 8 while validating", total_duration_seconds: 40 }));
    insert("auto_update_sessions", session({ start_time: 1_767_000_100, update_type: "mods", updated_mods: '[{"name":"Structures Plus"}]', total_duration_seconds: 12 }));

    browser = await startBrowser({ setupDone: true, timezoneId: ZONE, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(island.tracking_id);
  });

  async function openFromMenu(label, testId) {
    await page.getByRole("button", { name: "File", exact: true }).click();
    await page.getByRole("menuitem", { name: label }).click();
    await page.getByTestId(testId).getByTestId("history-count").waitFor();
  }

  it("lists the crashes with their types, files, local times, filters and pages", async () => {
    await openFromMenu("Crash Events", "page-crash-events");
    assert.equal(await count(), "16 events");
    const table = page.getByTestId("crash-events-table");
    assert.equal(await rows("crash-events-table").count(), 15);
    const first = rows("crash-events-table").nth(0);
    assert.match(await first.innerText(), /Island\s+Terminated \(Crashstack\)\s+1\s+Yes\s+Crash_01\.txt/);
    assert.equal(await first.getByRole("button", { name: "Crash_01.txt" }).getAttribute("title"), "Click to view crashstack");
    // Stored at 14:30 UTC, read one hour east.
    assert.match(await first.locator("td").nth(5).innerText(), /1\/5\/2026, 3:30:00\s?PM|15:30/);
    const second = rows("crash-events-table").nth(1);
    assert.match(await second.innerText(), /Terminated \(No Crashstack\)[\s\S]*N\/A/);
    assert.equal(await second.getByRole("button").count(), 0);
    assert.match(await rows("crash-events-table").nth(3).innerText(), /Ragnarok\s+power_loss/);

    await page.getByRole("button", { name: "Next page" }).click();
    assert.equal(await rows("crash-events-table").count(), 1);

    const types = await page.getByRole("combobox", { name: "Crash type filter" }).locator("option").allInnerTexts();
    assert.deepEqual(types, ["All Types", "Offline Restart", "power_loss", "Terminated (No Crashstack)", "Terminated (Crashstack)"]);
    await page.getByRole("combobox", { name: "Crash type filter" }).selectOption("power_loss");
    assert.equal(await count(), "1 event");
    await page.getByRole("combobox", { name: "Crash type filter" }).selectOption("all");
    await page.getByRole("combobox", { name: "Profile filter" }).selectOption({ label: "Ragnarok" });
    assert.equal(await count(), "1 event");
    await page.getByRole("combobox", { name: "Profile filter" }).selectOption("all");
    await page.getByRole("combobox", { name: "Restart filter" }).selectOption({ label: "Not Restarted" });
    assert.equal(await count(), "3 events");
    await page.getByRole("combobox", { name: "Restart filter" }).selectOption("all");
    await page.getByRole("textbox", { name: "Search crash events" }).fill("crash_0");
    await until(async () => (await count()) === "2 events", "the search to settle");
    await page.getByRole("textbox", { name: "Search crash events" }).fill("nothing like this");
    await table.getByText("No events match your filters.").waitFor();
    await page.getByRole("textbox", { name: "Search crash events" }).fill("");
    await until(async () => (await count()) === "16 events", "the search to clear");

    assert.deepEqual(await axeViolations(page, '[data-testid="page-crash-events"]'), []);
    await screenshotsAtSizes(page, "crash-events");
    await page.getByRole("textbox", { name: "Search crash events" }).focus();
    const reached = await tabOrder(page, 4);
    assert.deepEqual(reached.slice(0, 3), ["Profile filter", "Crash type filter", "Restart filter"]);
    assert.equal(reached[3], "Crash_01.txt");
  });

  it("shows a crash-stack file, copies it and opens it and its folder", async () => {
    // Tab reached the file's link last; Enter opens it.
    await page.keyboard.press("Enter");
    const viewer = page.getByRole("dialog", { name: "Crash_01.txt" });
    await viewer.getByTestId("crashstack-text").waitFor();
    assert.equal(await viewer.getByTestId("crashstack-text").innerText(), "Fatal error!\n  at UWorld::Tick\n  at FEngineLoop::Tick\n");
    await viewer.getByRole("button", { name: "Copy" }).click();
    await toast("Crashstack contents copied to clipboard").first().waitFor();
    assert.equal(await app.invoke("clipboard_manager_custom", { command: "read-text" }), "Fatal error!\n  at UWorld::Tick\n  at FEngineLoop::Tick\n");
    await viewer.getByRole("button", { name: "Open in Editor" }).click();
    await until(() => opened().some((l) => l.endsWith("Crash_01.txt")), "the file opened");
    await viewer.getByRole("button", { name: "Open Directory" }).click();
    await until(() => opened().some((l) => l === logs || l === `${logs}/`), `the folder opened (${opened()})`);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "crashstack-viewer");
    await viewer.locator(".modal-footer").getByRole("button", { name: "Close", exact: true }).click();
    await viewer.waitFor({ state: "detached" });
  });

  it("shows a removed file's error in the viewer, copies it, and offers no editor", async () => {
    await page.getByRole("button", { name: "Crash_02.txt" }).click();
    const viewer = page.getByRole("dialog", { name: "Crash_02.txt" });
    const failed = toast("Failed to read crashstack file: ").first();
    await failed.waitFor();
    const error = (await failed.innerText()).match(/Failed to read crashstack file: (.*)/)[1].trim();
    assert.match(error, /Crash_02\.txt/);
    assert.equal(await viewer.getByTestId("crashstack-text").innerText(), `Error loading file: ${error}`);
    assert.equal(await viewer.getByRole("button", { name: "Open in Editor" }).isDisabled(), true);
    await viewer.getByRole("button", { name: "Copy" }).click();
    await until(async () => (await clipboardText(app)) === `Error loading file: ${error}`, "the error copied");
    await viewer.locator(".modal-footer").getByRole("button", { name: "Close", exact: true }).click();
    await viewer.waitFor({ state: "detached" });
  });

  it("lists the update sessions with their texts and search", async () => {
    await openFromMenu("Auto-Update Sessions", "page-auto-update-sessions");
    assert.equal(await count(), "5 sessions");
    const cells = async (i) => (await rows("update-sessions-table").nth(i).locator("td").allInnerTexts()).map((t) => t.trim());
    const [build, zero, long, failed, mods] = [await cells(0), await cells(1), await cells(2), await cells(3), await cells(4)];
    assert.equal(build[3], "1234 \u2192 5678");
    assert.equal(build[8], "2m 5s");
    assert.equal(zero[8], "< 1s");
    assert.equal(long[8], "62m 5s");
    assert.equal(failed[2], "Failed");
    assert.equal(failed[6], "SteamCMD exited with...");
    assert.equal(await rows("update-sessions-table").nth(3).locator("td").nth(6).getAttribute("title"), "SteamCMD exited with code 8 while validating");
    assert.equal(mods[3], "-");
    assert.equal(await rows("update-sessions-table").nth(4).locator("td").nth(3).getAttribute("title"), "Mod-only update (no game update)");
    assert.equal(mods[5], "Structures Plus");
    assert.equal(await rows("update-sessions-table").nth(1).locator(".badge").first().getAttribute("title"), "Triggered by: Startup");

    await page.getByRole("textbox", { name: "Search sessions" }).fill("1234 5678");
    await until(async () => (await count()) === "1 session", "the search to settle");
    assert.equal((await cells(0))[3], "1234 \u2192 5678");
    await page.getByRole("textbox", { name: "Search sessions" }).fill("");
    await until(async () => (await count()) === "5 sessions", "the search to clear");

    assert.deepEqual(await axeViolations(page, '[data-testid="page-auto-update-sessions"]'), []);
    await screenshotsAtSizes(page, "auto-update-sessions");
    await page.getByRole("textbox", { name: "Search sessions" }).focus();
    assert.deepEqual(await tabOrder(page, 3), ["Profile filter", "Status filter", "Type filter"]);
  });

  it("follows a manual update started while the page is open to its end", async () => {
    await app.invoke("start_manual_update", { profileUuid: island.uuid, updateType: "game" });
    const row = rows("update-sessions-table").filter({ hasText: "Island" });
    await until(async () => (await row.count()) === 1 && /Active/.test(await row.innerText()), "the running session", 30_000);
    assert.match(await row.innerText(), /In Progress/);
    await until(async () => /Completed/.test(await row.innerText()), "the session's end", 120_000);
    const duration = (await row.locator("td").nth(8).innerText()).trim();
    assert.match(duration, /^(\d+s|\d+m \d+s|< 1s)$/);
    assert.match(await row.locator("td").nth(3).innerText(), /100 \u2192 101/);
  });
});
