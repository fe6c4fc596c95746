// Browser tests of the RCON manager's live console against the running application: two fake game
// servers with RCON hand out game-log lines, a third profile has lost its folder, and the stored
// lines are put into the database before the page opens.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  dismissToasts,
  enableRcon,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const hex = () => randomBytes(16).toString("hex");
const ZONE = "Europe/Berlin";
const ALPHA = { uuid: "7a1c0000-0000-4000-8000-0000000000a1", name: "Alpha", tracking_id: hex() };
const BETA = { uuid: "7a1c0000-0000-4000-8000-0000000000b2", name: "Beta", tracking_id: hex() };
const GONE = { uuid: "7a1c0000-0000-4000-8000-0000000000c3", name: "Gone", tracking_id: hex() };
// Installed, never started, RCON off.
const QUIET = { uuid: "7a1c0000-0000-4000-8000-0000000000d4", name: "Quiet", tracking_id: hex() };
// Stored lines of Alpha, numbered oldest first; the first 50 are older than a week.
const STORED = 300;
const OLD = 50;
const line = (i) => `stored line ${String(i).padStart(3, "0")}`;

// Knobs are replaced whole, through a rename, so the running fake never reads half a file.
function addGameLog(install, text) {
  const file = join(install, "ShooterGame", "Binaries", "Win64", "fake_ark_server.json");
  const knobs = JSON.parse(readFileSync(file, "utf8"));
  writeFileSync(`${file}.tmp`, JSON.stringify({ ...knobs, game_log: [...(knobs.game_log ?? []), text] }));
  renameSync(`${file}.tmp`, file);
}

describe("RCON manager: live console", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};
  const requests = [];
  const exports = {};

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = (name) => page.getByRole("dialog", { name });
  const serverSelect = () => page.getByLabel("Server", { exact: true });
  const view = () => page.getByTestId("log-view");
  const rows = () => page.getByTestId("log-row");
  const count = () => page.getByTestId("log-count").innerText();
  const bodiesOf = (command) => requests.filter((r) => r.command === command).map((r) => JSON.parse(r.body || "{}"));

  async function expectToast(text, action) {
    await until(async () => (await toast(text).count()) === 0, `an earlier "${text}" to go`);
    await action();
    await toast(text).first().waitFor();
    return toast(text).first();
  }
  // Another server chosen: its fetch has answered and its entries show.
  async function choose(uuid, shownCount) {
    const fetched = page.waitForResponse((r) => r.url().endsWith("/ipc/get_rcon_game_logs") && JSON.parse(r.request().postData() || "{}").profileUuid === uuid);
    await serverSelect().selectOption(uuid);
    await fetched;
    await until(async () => (await count()) === `Showing ${shownCount} of ${shownCount} log entries`, `${shownCount} entries of ${uuid}`);
  }
  // The text of the row at the top edge of the log view.
  const topRow = () =>
    view().evaluate((el) => {
      const box = el.getBoundingClientRect();
      return document.elementFromPoint(box.left + 40, box.top + 6)?.closest("[data-testid=log-row]")?.textContent ?? "";
    });
  const scrollViewTo = (where) =>
    view().evaluate((el, w) => {
      el.scrollTop = w === "top" ? 0 : el.scrollHeight;
      el.dispatchEvent(new Event("scroll"));
    }, where);

  before(async () => {
    app = await startApp({
      env: (dir) => ({ TZ: ZONE, VAM_TEST_FOLDER_ANSWERS: join(dir, "save-answers.txt") }),
      prepare: (dir) => writeFileSync(join(dir, "save-answers.txt"), `${join(dir, "alpha.csv")}\n${join(dir, "alpha.txt")}\n\n`),
    });
    exports.csv = join(app.dir, "alpha.csv");
    exports.txt = join(app.dir, "alpha.txt");
    for (const s of [ALPHA, BETA]) {
      const install = installFakeServer(app.dir, s.name, { startup_delay_ms: 300, game_log: [] });
      enableRcon(install, await freePort());
      installs[s.name] = install;
      await app.invoke("create_profile", { profile: { ...s, install_path: install } });
    }
    await app.invoke("create_profile", { profile: { ...GONE, install_path: join(app.dir, "servers", "Gone") } });
    installs.Quiet = installFakeServer(app.dir, QUIET.name);
    await app.invoke("create_profile", { profile: { ...QUIET, install_path: installs.Quiet } });
    await app.invoke("create_rcon_server_group", { request: { name: "Pair", description: null, color: "#22c55e", member_uuids: [ALPHA.uuid, BETA.uuid] } });
    await app.invoke("create_rcon_command_pool", {
      request: {
        name: "Rotation",
        description: "Messages in turn",
        min_commands: 2,
        max_commands: 2,
        grace_period_ms: 0,
        items: ["Broadcast one", "Broadcast two", "Broadcast three"].map((command) => ({ command, weight: 1 })),
      },
    });
    const now = Math.floor(Date.now() / 1000);
    const values = [];
    for (let i = 1; i <= STORED; i++) {
      const t = i <= OLD ? now - 10 * 86400 + i : now - 3 * 86400 + i * 60;
      values.push(`('${ALPHA.uuid}', '${line(i)}', 'game_log', ${t}, ${t})`);
    }
    sql(`INSERT INTO rcon_game_logs (profile_uuid, log_content, log_type, timestamp, created_at) VALUES ${values.join(", ")}`);

    for (const s of [ALPHA, BETA]) await app.invoke("start_server", { profileUuid: s.uuid });
    for (const s of [ALPHA, BETA])
      await until(async () => (await app.invoke("is_game_log_polling_active", { profileUuid: s.uuid })) === true, `${s.name} polled`, 120_000);

    browser = await startBrowser({ setupDone: true, timezoneId: ZONE, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    page.on("request", (r) => {
      const m = new URL(r.url()).pathname.match(/^\/ipc\/(.+)$/);
      if (m) requests.push({ command: decodeURIComponent(m[1]), body: r.postData() });
    });
    await page.goto(`${app.origin}/rcon_manager?token=${app.token}`);
    await waitForFrame(page);
    await page.getByTestId("page-rcon-manager").waitFor();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of [ALPHA, BETA]) killServersOf(s.tracking_id);
  });

  it("lists the installed servers, shows live lines in every server's view, and marks one server live", async () => {
    await until(async () => (await serverSelect().locator("option:not([disabled])").allInnerTexts()).length === 4, "the installed servers");
    assert.deepEqual(await serverSelect().locator("option:not([disabled])").allInnerTexts(), ["All Servers", "Alpha", "Beta", "Quiet"]);
    const clear = page.getByRole("button", { name: "Cannot clear all servers at once" });
    assert.equal(await clear.isDisabled(), true);
    assert.equal(await clear.getAttribute("title"), "Cannot clear all servers at once");
    await until(async () => (await count()) === "Showing 200 of 200 log entries", "every server's newest 200");

    addGameLog(installs.Beta, "Ava joined this ARK");
    const joined = rows().filter({ hasText: "Ava joined this ARK" });
    await joined.waitFor({ timeout: 60_000 });
    assert.match(await joined.innerText(), /\[Beta\]\s*\[PLAYER_JOIN\]\s*.*Ava joined this ARK/);
    const colour = await joined.getByText("[PLAYER_JOIN]").evaluate((el) => getComputedStyle(el).color);
    assert.equal(colour, "rgb(34, 197, 94)");
    assert.match(await page.getByTestId("connection-badge").innerText(), /^\d\/\d Connected \(\d Offline\)$/);
    // The polling state has been asked for by now, and is false for every server at once.
    await until(() => requests.some((r) => r.command === "is_game_log_polling_active"), "the polling state");
    assert.equal(await page.getByTestId("live-badge").count(), 0);
    assert.deepEqual(await axeViolations(page, "[data-testid=page-rcon-manager]"), []);
    await screenshotsAtSizes(page, "rcon-console-all");

    await serverSelect().selectOption(BETA.uuid);
    await page.getByTestId("live-badge").waitFor();
    assert.match(await rows().first().innerText(), /\[PLAYER_JOIN\]\s*.*Ava joined this ARK$/);
    assert.doesNotMatch(await rows().first().innerText(), /\[Beta\]/);
    assert.equal(await page.getByRole("button", { name: "Clear logs" }).isDisabled(), false);
  });

  it("loads older lines at the top, keeping the view on them, and keeps them when a live line comes", async () => {
    await choose(ALPHA.uuid, 200);
    await until(async () => (await rows().last().innerText()).endsWith(line(STORED)), "the newest line in view");
    await screenshotsAtSizes(page, "rcon-console-one");

    // The older page waits until the loading note has been seen.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route("**/ipc/get_rcon_game_logs", async (route) => {
      if (JSON.parse(route.request().postData() || "{}").offset === 200) await held;
      await route.continue();
    });
    await scrollViewTo("top");
    await page.getByText("Loading older logs...").waitFor();
    const before = await topRow();
    assert.match(before, new RegExp(`${line(STORED - 199)}$`));
    release();
    await until(async () => (await count()) === "Showing 300 of 300 log entries", "the older lines");
    await page.getByText("Loading older logs...").waitFor({ state: "detached" });
    await page.unroute("**/ipc/get_rcon_game_logs");
    assert.equal(await topRow(), before);

    await scrollViewTo("bottom");
    await until(async () => (await rows().last().innerText()).endsWith(line(STORED)), "the newest line still there");
    addGameLog(installs.Alpha, "Bo joined this ARK");
    await rows().filter({ hasText: "Bo joined this ARK" }).waitFor({ timeout: 60_000 });
    assert.equal(await count(), "Showing 300 of 300 log entries");
    await page.getByLabel("Search logs").fill(line(2));
    // The one-row view sits at the top, which may load the oldest line back.
    await until(async () => /^Showing 1 of 30\d log entries$/.test(await count()), "an older line kept");
    await page.getByLabel("Search logs").fill("");
  });

  it("copies a row, and exports the filtered view as CSV and text; a cancelled save writes nothing", async () => {
    await page.getByLabel("Search logs").fill("line 21");
    // Short filtered views reach the top, which may load the oldest line back: the total may grow.
    await until(async () => /^Showing 10 of 30\d log entries$/.test(await count()), "the filtered rows");
    await expectToast("Log copied to clipboard", () => rows().first().click());
    assert.match(await app.invoke("clipboard_manager_custom", { command: "read-text" }), /^\[[^\]]+\] \[GAME_LOG\] stored line 210$/);

    const exportDialog = dialog("Export Logs");
    await page.getByRole("button", { name: "Export logs" }).click();
    await exportDialog.getByText("Choose a format to export 10 log entries from Alpha").waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "rcon-export-logs");
    await exportDialog.getByRole("radio", { name: /CSV File/ }).check();
    const done = await expectToast("Logs exported successfully", () => exportDialog.getByRole("button", { name: "Export" }).click());
    assert.match(await done.innerText(), new RegExp(`Saved to ${exports.csv.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`));
    await exportDialog.waitFor({ state: "detached" });
    const csv = readFileSync(exports.csv, "utf8").trim().split(/\r?\n/);
    assert.deepEqual(csv[0].split(",").map((c) => c.replace(/^"|"$/g, "")), ["Date", "Server", "Type", "Content", "Source"]);
    assert.equal(csv.length, 11);
    for (const r of csv.slice(1)) assert.match(r, /"?Alpha"?,"?game_log"?,"?stored line 21\d"?,"?GetGameLog"?$/);
    await dismissToasts(page);

    await page.getByRole("button", { name: "Export logs" }).click();
    await expectToast("Logs exported successfully", () => exportDialog.getByRole("button", { name: "Export" }).click());
    const text = readFileSync(exports.txt, "utf8").split("\n");
    assert.equal(text.length, 10);
    for (const l of text) assert.match(l, /^\[[^\]]+\] \[game_log\] stored line 21\d$/);
    await dismissToasts(page);

    // The third answer is an empty line: the operator cancelled.
    const files = ["alpha.csv", "alpha.txt"].map((f) => existsSync(join(app.dir, f)));
    await page.getByRole("button", { name: "Export logs" }).click();
    await exportDialog.getByRole("radio", { name: /JSON File/ }).check();
    await exportDialog.getByRole("button", { name: "Export" }).click();
    await until(async () => !(await exportDialog.getByRole("button", { name: "Export" }).isDisabled()), "the cancelled save");
    assert.equal(await toast("Logs exported").count(), 0);
    assert.equal(await toast("Failed to export logs").count(), 0);
    assert.equal(bodiesOf("export_data_to_file").length, 1);
    assert.deepEqual(["alpha.csv", "alpha.txt"].map((f) => existsSync(join(app.dir, f))), files);
    await exportDialog.getByRole("button", { name: "Cancel" }).click();
    await page.getByLabel("Search logs").fill("");
  });

  it("counts and deletes logs, and saves the automatic clean-up", async () => {
    const manage = dialog("Manage Logs");
    await page.getByRole("button", { name: "Clear logs" }).click();
    await manage.getByText("Delete logs or configure automatic cleanup for Alpha").waitFor();
    const notice = manage.getByTestId("deletion-notice");
    await until(async () => (await notice.innerText()).includes(`${OLD} logs will be deleted.`), "the count of a week");
    assert.match(await notice.innerText(), /Logs older than last 7 days will be permanently deleted\./);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "rcon-manage-logs");

    // Both selectors carry their placeholder, shown only while nothing is chosen.
    const placeholder = (select) => select.evaluate((s) => [s.options[0].text, s.options[0].disabled, s.value !== ""]);
    assert.deepEqual(await placeholder(manage.getByLabel("Time Range")), ["Select time range", true, true]);
    assert.deepEqual(await placeholder(page.locator('select[aria-label="Server"]')), ["Select a server...", true, true]);

    const total = Number(sql(`SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = '${ALPHA.uuid}'`));
    await manage.getByLabel("Time Range").selectOption("all");
    await until(async () => (await notice.innerText()).includes(`${total} logs will be deleted.`), "the count of every log");
    assert.match(await notice.innerText(), /All logs for this server will be permanently deleted\./);
    assert.equal(bodiesOf("count_game_logs_for_deletion").at(-1).days, null);

    await manage.getByRole("tab", { name: "Auto Cleanup" }).click();
    await manage.getByRole("switch", { name: "Enable Automatic Cleanup" }).click();
    const slider = manage.getByRole("slider");
    await slider.focus();
    await page.keyboard.press("Home");
    for (let i = 1; i < 14; i++) await page.keyboard.press("ArrowRight");
    await manage.getByText("Keep logs for: 14 days").waitFor();
    await screenshotsAtSizes(page, "rcon-manage-logs-cleanup");
    const saved = await expectToast("Log cleanup settings saved", () => manage.getByRole("button", { name: "Save Settings" }).click());
    assert.match(await saved.innerText(), /Retention period set to 14 days/);
    const stored = await app.invoke("get_log_cleanup_settings");
    assert.deepEqual([stored.enabled, stored.retention_days], [true, 14]);
    await dismissToasts(page);

    // A week first, then everything; "All logs" sends no days.
    await manage.getByRole("tab", { name: "Delete Now" }).click();
    await until(async () => (await notice.innerText()).includes(`${OLD} logs will be deleted.`), "the week again");
    await expectToast("Logs older than last 7 days cleared for Alpha", () => manage.getByRole("button", { name: "Delete Logs" }).click());
    await manage.waitFor({ state: "detached" });
    assert.equal(Number(sql(`SELECT COUNT(*) FROM rcon_game_logs WHERE profile_uuid = '${ALPHA.uuid}'`)), total - OLD);
    await page.getByRole("button", { name: "Clear logs" }).click();
    await manage.getByLabel("Time Range").selectOption("all");
    await expectToast("All logs cleared for Alpha", () => manage.getByRole("button", { name: "Delete Logs" }).click());
    await manage.waitFor({ state: "detached" });
    assert.deepEqual(bodiesOf("clear_server_game_logs").at(-1), { profileUuid: ALPHA.uuid });
    await until(async () => (await count()) === "Showing 0 of 0 log entries", "the emptied view");
    await page.getByText("Logs will appear here when available").waitFor();
  });

  it("moves through the tabs by keyboard", async () => {
    const consoleTab = page.getByRole("tab", { name: "Console" });
    await consoleTab.focus();
    await page.keyboard.press("End");
    assert.equal(await page.getByRole("tab", { name: "Groups" }).getAttribute("aria-selected"), "true");
    await page.getByTestId("groups-manager").waitFor();
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.getByRole("tab", { name: "Pools" }).getAttribute("aria-selected"), "true");
    await page.keyboard.press("Home");
    await page.getByRole("heading", { name: "Live Server Console" }).waitFor();
  });
  // The execute tab, from here on.
  const executeDialog = () => page.getByRole("dialog").filter({ has: page.getByTestId("execution-command") });
  const commandField = () => page.getByLabel("RCON command");
  const results = () => executeDialog().getByTestId("result-row");
  const serverBox = (name) => page.getByRole("checkbox", { name, exact: true });
  const rconOf = (install) => transcript(install).filter((e) => e.channel === "rcon").map((e) => e.command);
  async function finish() {
    await executeDialog().getByRole("button", { name: "Close" }).click();
    await executeDialog().waitFor({ state: "detached" });
  }
  // Runs the confirmed dialog; the back end's reply of that run.
  async function runConfirmed(command) {
    const reply = page.waitForResponse((r) => r.url().endsWith(`/ipc/${command}`));
    await executeDialog().getByRole("button", { name: "Execute" }).click();
    const body = await (await reply).json();
    await executeDialog().getByRole("heading", { name: "Execution Complete" }).waitFor();
    return body;
  }

  it("runs a command on two servers after SaveWorld, recalls it, and runs by Ctrl+Enter", async () => {
    await page.getByRole("tab", { name: "Execute" }).click();
    await page.getByTestId("preset").first().waitFor();
    assert.deepEqual(await axeViolations(page, "[data-testid=page-rcon-manager]"), []);
    await screenshotsAtSizes(page, "rcon-execute");
    await serverBox("Alpha").check();
    await serverBox("Beta").check();
    assert.equal(await page.getByTestId("selected-count").innerText(), "2 of 3 selected");
    await commandField().fill("ListPlayers");
    await page.getByRole("button", { name: "Execute", exact: true }).click();
    await executeDialog().getByRole("heading", { name: "Confirm Execution" }).waitFor();
    assert.equal(await executeDialog().getByTestId("execution-reach").innerText(), "This command will run on 2 server(s).");
    assert.equal(await executeDialog().getByRole("checkbox", { name: "Save world before executing this command" }).isChecked(), true);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "rcon-execute-confirm");
    const before = { Alpha: rconOf(installs.Alpha).length, Beta: rconOf(installs.Beta).length };
    await runConfirmed("execute_rcon_manager_command");
    assert.equal(await results().count(), 2);
    for (const r of await results().all()) {
      assert.equal(await r.getAttribute("data-status"), "success");
      assert.match(await r.innerText(), /No Players Connected/);
    }
    await screenshotsAtSizes(page, "rcon-execute-results");
    for (const name of ["Alpha", "Beta"]) {
      const sent = rconOf(installs[name]).slice(before[name]).filter((c) => c === "SaveWorld" || c === "ListPlayers");
      // The back end's own player polls send ListPlayers too, at any moment: what counts is a
      // ListPlayers after the save.
      const saved = sent.indexOf("SaveWorld");
      assert.ok(saved >= 0 && sent.indexOf("ListPlayers", saved) > saved, `${name} saved first: ${sent.join(", ")}`);
    }
    await finish();
    assert.equal(await commandField().inputValue(), "");
    await commandField().focus();
    await page.keyboard.press("ArrowUp");
    assert.equal(await commandField().inputValue(), "ListPlayers");
    await page.keyboard.press("ArrowDown");
    assert.equal(await commandField().inputValue(), "");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Control+Enter");
    await executeDialog().getByRole("heading", { name: "Confirm Execution" }).waitFor();
    await executeDialog().getByRole("button", { name: "Cancel" }).click();
    await executeDialog().waitFor({ state: "detached" });
  });

  it("sends a group's members, and a broadcast to every profile with a row for each answer", async () => {
    await page.getByRole("radio", { name: /^Group/ }).check();
    await page.getByRole("combobox", { name: "Server group" }).selectOption({ label: "● Pair (2 servers)" });
    assert.equal(await page.getByTestId("group-members").innerText(), "Selected group members: Alpha, Beta");
    await commandField().fill("Broadcast hello");
    await page.getByRole("button", { name: "Execute", exact: true }).click();
    await runConfirmed("execute_rcon_manager_command");
    assert.deepEqual(bodiesOf("execute_rcon_manager_command").at(-1).request.profile_uuids, [ALPHA.uuid, BETA.uuid]);
    await finish();

    await page.getByRole("radio", { name: /^Broadcast/ }).check();
    await commandField().fill("Broadcast everyone");
    await page.getByRole("button", { name: "Execute", exact: true }).click();
    assert.equal(await executeDialog().getByTestId("execution-reach").innerText(), "This command will run on 3 server(s).");
    const reply = await runConfirmed("execute_rcon_manager_command");
    assert.equal("profile_uuids" in bodiesOf("execute_rcon_manager_command").at(-1).request, false);
    assert.equal(await results().count(), Object.keys(reply.results).length);
    assert.ok(Object.keys(reply.results).includes(GONE.uuid), "the back end ran it on every profile");
    await executeDialog().getByTestId("result-row").filter({ hasText: "Gone" }).waitFor();
    await finish();
  });

  it("shows a server's failure with the back end's text and keeps the command", async () => {
    await page.getByRole("radio", { name: /^Individual/ }).check();
    await serverBox("Quiet").check();
    await commandField().fill("ListPlayers");
    await page.getByRole("button", { name: "Execute", exact: true }).click();
    const reply = await runConfirmed("execute_rcon_manager_command");
    const row = results().first();
    assert.equal(await row.getAttribute("data-status"), "failed");
    assert.ok(reply.results[QUIET.uuid].error, "the back end gave a reason");
    assert.ok((await row.innerText()).includes(reply.results[QUIET.uuid].error), "the reason shown unchanged");
    await finish();
    assert.equal(await commandField().inputValue(), "ListPlayers");
    await serverBox("Quiet").uncheck();
  });

  it("runs a pool picking two on two servers, two rows each", async () => {
    await serverBox("Alpha").check();
    await serverBox("Beta").check();
    await page.getByRole("radio", { name: "Command Pool" }).check();
    await page.getByRole("combobox", { name: "Command pool" }).selectOption({ label: "Rotation (3 commands, picks 2)" });
    assert.match(await page.getByTestId("pool-details").innerText(), /Will randomly pick 2 commands from:/);
    await page.getByRole("button", { name: "Execute Pool" }).click();
    assert.equal(await executeDialog().getByTestId("execution-reach").innerText(), "This pool will randomly select and execute commands on 2 server(s).");
    await runConfirmed("execute_rcon_command_pool");
    assert.equal(await results().count(), 4);
    assert.match(await executeDialog().getByTestId("execution-command").innerText(), /^Rotation \(2 commands selected\)$/);
    for (const name of ["Alpha", "Beta"]) assert.equal(await results().filter({ hasText: name }).count(), 2);
    await finish();
    await page.getByRole("radio", { name: "Single Command" }).check();
  });

  it("creates a preset with a repeated placeholder and fills both, refusing a brace", async () => {
    await page.getByRole("button", { name: "Create", exact: true }).click();
    const editor = page.getByRole("dialog", { name: "Create Preset Command" });
    await editor.getByLabel("Command Name").fill("Kick twice");
    await editor.getByLabel("Command Template").fill("kick {EOSID} {EOSID}");
    assert.match(await editor.getByTestId("preset-preview").innerText(), /Arguments: EOSID, EOSID/);
    await screenshotsAtSizes(page, "rcon-preset-editor");
    await expectToast("Preset command created successfully", () => editor.getByRole("button", { name: "Create Preset" }).click());
    await editor.waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Kick twice" }).click();
    const args = page.getByRole("dialog", { name: "Arguments of Kick twice" });
    const pickers = args.getByRole("button", { name: /^EOSID \(Player autocomplete\) / });
    assert.equal(await pickers.count(), 2);
    assert.equal(await args.getByText("EOSID (Player autocomplete)").count(), 2);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "rcon-preset-arguments");
    const enter = async (i, text) => {
      await pickers.nth(i).click();
      await args.getByLabel("Search EOSID").fill(text);
      await page.keyboard.press("Enter");
    };
    await enter(0, "abc");
    await enter(1, "{def");
    await expectToast("Please fill in all required arguments", () => args.getByRole("button", { name: "Apply Command" }).click());
    await enter(1, "def");
    await args.getByRole("button", { name: "Apply Command" }).click();
    await args.waitFor({ state: "detached" });
    assert.equal(await commandField().inputValue(), "kick abc def");
  });
});
