// Browser tests of the RCON manager's history, players, pools and groups tabs against the running
// application: a fake game server with RCON puts a player online, the recorded commands are put
// into the database before the page opens, and a third profile has lost its folder.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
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
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const hex = () => randomBytes(16).toString("hex");
const ALPHA = { uuid: "7a1c0000-0000-4000-8000-0000000001a1", name: "Alpha", tracking_id: hex() };
const BETA = { uuid: "7a1c0000-0000-4000-8000-0000000001b2", name: "Beta", tracking_id: hex() };
const GONE = { uuid: "7a1c0000-0000-4000-8000-0000000001c3", name: "Gone", tracking_id: hex() };
const AVA = { name: "Ava", id: hex() };
const HISTORY_HEADERS = ["id", "command", "response", "success", "timestamp", "formatted_timestamp", "execution_type", "server_name", "profile_uuid"];

describe("RCON manager: history, players, pools and groups", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  let csvPath;

  const sql = (statement) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), statement], { encoding: "utf8" }).trim();
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = (name) => page.getByRole("dialog", { name });
  const clipboard = () => app.invoke("clipboard_manager_custom", { command: "read-text" });
  const openTab = async (name, testId) => {
    await page.getByRole("tab", { name }).click();
    await page.getByTestId(testId).waitFor();
  };

  before(async () => {
    app = await startApp({
      env: (dir) => ({ VAM_TEST_FOLDER_ANSWERS: join(dir, "save-answers.txt") }),
      prepare: (dir) => writeFileSync(join(dir, "save-answers.txt"), `${join(dir, "history.csv")}\n`),
    });
    csvPath = join(app.dir, "history.csv");
    const alpha = installFakeServer(app.dir, ALPHA.name, { startup_delay_ms: 300, players: [{ name: AVA.name, id: AVA.id }] });
    enableRcon(alpha, await freePort());
    await app.invoke("create_profile", { profile: { ...ALPHA, install_path: alpha } });
    await app.invoke("create_profile", { profile: { ...BETA, install_path: installFakeServer(app.dir, BETA.name) } });
    await app.invoke("create_profile", { profile: { ...GONE, install_path: join(app.dir, "servers", "Gone") } });
    const now = Math.floor(Date.now() / 1000);
    sql(
      "INSERT INTO rcon_command_history (profile_uuid, command, response, success, timestamp, execution_type) VALUES " +
        `(NULL, 'ServerChat hello all', '', 1, ${now - 30}, 'broadcast'), ` +
        `('${ALPHA.uuid}', 'KickPlayer nobody', 'Player not found', 0, ${now - 20}, 'individual'), ` +
        `('${BETA.uuid}', 'SaveWorld', 'World Saved', 1, ${now - 10}, 'individual')`,
    );
    await app.invoke("create_rcon_server_group", { request: { name: "Stale", description: null, color: "#22c55e", member_uuids: [ALPHA.uuid, GONE.uuid] } });
    await app.invoke("start_server", { profileUuid: ALPHA.uuid });
    await until(async () => {
      const cache = await app.invoke("get_cached_online_players_command");
      return (cache ?? []).some((e) => e.profile_uuid === ALPHA.uuid && (e.players ?? []).some((p) => p.eosid === AVA.id));
    }, "Ava online on Alpha", 120_000);

    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(`${app.origin}/rcon_manager?token=${app.token}`);
    await waitForFrame(page);
    await page.getByTestId("page-rcon-manager").waitFor();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(ALPHA.tracking_id);
  });

  it("filters the history, copies an entry, exports it as CSV and clears it", async () => {
    await openTab("History", "history-tab");
    const rows = page.getByTestId("history-row");
    await until(async () => (await rows.count()) === 3, "the three recorded commands");
    const broadcast = rows.filter({ hasText: "ServerChat hello all" });
    assert.equal(await broadcast.locator(".badge", { hasText: "Broadcast" }).count(), 1);
    assert.match(await rows.filter({ hasText: "KickPlayer" }).innerText(), /Failed[\s\S]*Alpha[\s\S]*individual/);
    assert.equal(await rows.filter({ hasText: "KickPlayer" }).locator("code").getAttribute("title"), "Response:\nPlayer not found");

    const server = page.getByLabel("Server filter");
    assert.deepEqual(await server.locator("option").allInnerTexts(), ["All Servers", "Broadcast Only", "Alpha", "Beta"]);
    await server.selectOption({ label: "Broadcast Only" });
    await until(async () => (await rows.count()) === 1, "the broadcast alone");
    assert.match(await rows.innerText(), /ServerChat hello all/);
    await server.selectOption({ label: "Alpha" });
    await until(async () => (await rows.count()) === 1 && /KickPlayer/.test(await rows.innerText()), "Alpha's command alone");
    await server.selectOption({ label: "All Servers" });
    await page.getByLabel("Search history").fill("no such thing");
    await page.getByText("No commands match your search.").waitFor();
    await page.getByLabel("Search history").fill("");
    await until(async () => (await rows.count()) === 3, "every command again");
    assert.deepEqual(await axeViolations(page, "[data-testid=history-tab]"), []);
    await screenshotsAtSizes(page, "rcon-history");

    await rows.filter({ hasText: "SaveWorld" }).getByRole("button", { name: "Copy" }).click();
    await toast("Copied to clipboard").first().waitFor();
    await rows.filter({ hasText: "SaveWorld" }).getByRole("button", { name: "Copied!" }).waitFor();
    const copied = JSON.parse(await clipboard());
    assert.equal(copied.server_name, "Beta");
    assert.equal(copied.command, "SaveWorld");
    assert.equal(copied.profile_uuid, BETA.uuid);

    await page.getByRole("button", { name: "Export", exact: true }).click();
    const exporting = dialog("Export Command History");
    await exporting.getByText("Export 3 commands to a file. Choose your preferred format:").waitFor();
    await exporting.getByRole("radio", { name: /^CSV/ }).check();
    await exporting.getByRole("button", { name: "Export & Save" }).click();
    await toast(`Command history exported successfully to ${csvPath}`).first().waitFor();
    await exporting.waitFor({ state: "detached" });
    const [head, ...lines] = readFileSync(csvPath, "utf8").trim().split(/\r?\n/);
    assert.equal(head, HISTORY_HEADERS.map((h) => `"${h}"`).join(","));
    assert.equal(lines.length, 3);
    await dismissToasts(page);

    await page.getByRole("button", { name: "Clear", exact: true }).click();
    const clearing = dialog("Clear Command History");
    await clearing
      .getByText(`Are you sure you want to clear all command history? This will permanently delete ${sql("SELECT COUNT(*) FROM rcon_command_history")} commands from the database.`)
      .waitFor();
    await clearing.getByRole("button", { name: "Clear History" }).click();
    await toast("Command history cleared successfully").first().waitFor();
    await page.getByText("No command history yet. Execute commands to see them here.").waitFor();
    assert.equal(sql("SELECT COUNT(*) FROM rcon_command_history"), "0");
    assert.equal(await page.getByRole("button", { name: "Clear", exact: true }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Export", exact: true }).isDisabled(), true);
    await dismissToasts(page);
  });

  it("lists who is online and copies an EOSID", async () => {
    await openTab("Players", "players-tab");
    const row = page.getByTestId("player-row");
    await row.first().waitFor({ timeout: 60_000 });
    assert.match(await row.innerText(), new RegExp(`Ava[\\s\\S]*${AVA.id}[\\s\\S]*Alpha[\\s\\S]*Online`));
    await row.getByRole("button", { name: /^Copy EOSID of / }).click();
    await toast("EOSID copied to clipboard").first().waitFor();
    assert.equal(await clipboard(), AVA.id);
    await page.getByLabel("Search players").fill("nobody here");
    await page.getByText("No players match your search.").waitFor();
    await page.getByLabel("Search players").fill(AVA.id.slice(0, 8).toUpperCase());
    await row.first().waitFor();
    assert.deepEqual(await axeViolations(page, "[data-testid=players-tab]"), []);
    await dismissToasts(page);
  });

  it("creates, edits and deletes a command pool", async () => {
    await openTab("Pools", "pools-tab");
    await page.getByText("No command pools yet. Create one to get started.").waitFor();
    await page.getByRole("button", { name: "Create Pool" }).click();
    const creating = dialog("Create Command Pool");
    const save = creating.getByRole("button", { name: "Create Pool" });
    assert.equal(await save.isDisabled(), true);
    await creating.getByLabel("Pool Name").fill("  Events ");
    await creating.getByLabel("Command 1", { exact: true }).fill("Broadcast one");
    await creating.getByRole("button", { name: "Add Command" }).click();
    await creating.getByLabel("Command 2", { exact: true }).fill("Broadcast two");
    await creating.getByLabel("Weight 2").fill("3");
    await creating.getByLabel("Min Commands to Pick").fill("2");
    await creating.getByLabel("Max Commands to Pick").fill("5");
    await creating.getByLabel("Delay Between (ms)").fill("1500");
    await creating.getByText("1.5s between commands").waitFor();
    assert.equal(
      await creating.getByTestId("pool-summary").innerText(),
      "When executed, 2 to 5 commands will be randomly selected from the pool and executed. (Note: max is higher than available commands, all will be selected)",
    );
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await screenshotsAtSizes(page, "rcon-pool-dialog");
    await save.click();
    await toast("Command pool created").first().waitFor();
    const row = page.getByTestId("pool-row").filter({ hasText: "Events" });
    await row.waitFor();
    assert.match(await row.innerText(), /Events\s+2 commands\s+2-5\s+1\.5s\s+-/);
    const [stored] = (await app.invoke("get_rcon_command_pools", {})).data;
    assert.deepEqual(stored.items.map((i) => [i.command, i.weight]), [
      ["Broadcast one", 1],
      ["Broadcast two", 3],
    ]);

    await row.getByRole("button", { name: "Edit pool Events" }).click();
    const editing = dialog("Edit Command Pool");
    assert.equal(await editing.getByLabel("Pool Name").inputValue(), "Events");
    await editing.getByLabel("Max Commands to Pick").fill("0");
    assert.equal(await editing.getByLabel("Max Commands to Pick").inputValue(), "2");
    await editing.getByRole("button", { name: "Update Pool" }).click();
    await toast("Command pool updated").first().waitFor();
    await until(async () => /\s2\s+1\.5s/.test(await row.innerText()), "the pick range of 2");

    await row.getByRole("button", { name: "Delete pool Events" }).click();
    await toast('Deleted pool "Events"').first().waitFor();
    await page.getByText("No command pools yet. Create one to get started.").waitFor();
    await dismissToasts(page);
  });

  it("creates, edits and deletes server groups, keeping members it does not list", async () => {
    await openTab("Groups", "groups-manager");
    const stale = page.getByTestId("group-row").filter({ hasText: "Stale" });
    await stale.waitFor();
    assert.match(await stale.innerText(), /Stale\s+No description\s+2 server\(s\)\s+Alpha, Unknown Server/);
    assert.equal(await page.getByRole("heading", { name: "Server Groups (1)" }).count(), 1);

    await page.getByRole("button", { name: "Create Group" }).click();
    const creating = dialog("Create Server Group");
    await creating.getByLabel("Group Name").fill("Pair");
    await creating.getByRole("button", { name: "Create Group" }).click();
    await toast("Please select at least one server").first().waitFor();
    await creating.getByRole("checkbox", { name: "Alpha" }).check();
    await creating.getByRole("checkbox", { name: "Beta" }).check();
    await creating.getByText("2 servers selected").waitFor();
    assert.equal(await creating.getByRole("checkbox", { name: "Gone" }).count(), 0);
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await creating.getByRole("button", { name: "Create Group" }).click();
    await toast("Server group created successfully").first().waitFor();
    const pair = page.getByTestId("group-row").filter({ hasText: "Pair" });
    await pair.waitFor();
    assert.match(await pair.innerText(), /2 server\(s\)\s+Alpha, Beta/);
    await page.getByLabel("Search groups").fill("beta");
    await until(async () => (await page.getByTestId("group-row").count()) === 1, "only the group with Beta");
    await page.getByLabel("Search groups").fill("");
    await screenshotsAtSizes(page, "rcon-groups");

    // Alpha unticked: the stale group keeps its member that is not installed.
    await stale.getByRole("button", { name: "Group actions of Stale" }).click();
    await page.getByRole("menuitem", { name: "Edit Group" }).click();
    const editing = dialog("Edit Server Group");
    await editing.getByRole("checkbox", { name: "Alpha" }).uncheck();
    await editing.getByRole("button", { name: "Save Changes" }).click();
    await toast("Server group updated successfully").first().waitFor();
    await until(async () => /1 server\(s\)\s+Unknown Server/.test(await stale.innerText()), "the stale group down to its missing member");
    const groups = (await app.invoke("get_server_groups", {})).data;
    assert.deepEqual(groups.find((g) => g.name === "Stale").members, [GONE.uuid]);

    await pair.getByRole("button", { name: "Group actions of Pair" }).click();
    await page.getByRole("menuitem", { name: "Delete Group" }).click();
    const deleting = dialog("Delete Server Group");
    await deleting.getByText('Are you sure you want to delete the server group "Pair"?').waitFor();
    await deleting.getByRole("button", { name: "Delete Group" }).click();
    await toast("Server group deleted successfully").first().waitFor();
    await pair.waitFor({ state: "detached" });
    await dismissToasts(page);
  });

  it("schedules a start-up command from Execute, lists it, edits, pauses and deletes schedules", async () => {
    await openTab("Execute", "page-rcon-manager");
    await page.getByRole("checkbox", { name: "Alpha", exact: true }).check();
    await page.getByLabel("RCON command").fill("ServerChat scheduled hello");
    await page.getByRole("button", { name: "Schedule", exact: true }).click();
    const creating = dialog("Schedule Command");
    await creating.getByRole("combobox", { name: "Schedule Type" }).selectOption("startup");
    await creating.getByLabel("Grace period", { exact: true }).fill("2");
    await creating.getByLabel("Grace period unit").selectOption("minutes");
    await creating.getByText("This command will execute 2 minutes after the server comes online.").waitFor();
    assert.deepEqual(await axeViolations(page, "[role=dialog]"), []);
    await creating.getByRole("button", { name: "Save Schedule" }).click();
    await toast("Command scheduled successfully").first().waitFor();
    await creating.waitFor({ state: "detached" });
    assert.equal(await page.getByLabel("RCON command").inputValue(), "");
    assert.equal(sql("SELECT schedule_value FROM rcon_scheduled_commands WHERE command = 'ServerChat scheduled hello'"), '{"grace_period_seconds":120}');

    const plan = (schedule_type, value, command) =>
      app.invoke("create_rcon_scheduled_command", {
        request: { command, target_type: "broadcast", profile_uuids: null, server_group_id: null, schedule_type, schedule_value: value, save_world_before_execute: false, command_pool_id: null },
      });
    await plan("startup", { grace_period_seconds: 90 }, "Broadcast ninety");
    await plan("shutdown", { percentage_threshold: 50, execute_on_early_termination: true }, "Broadcast halfway");
    await openTab("Scheduler", "scheduler-tab");
    const rowOf = (command) => page.getByTestId("scheduled-row").filter({ hasText: command });
    await rowOf("Broadcast halfway").waitFor();
    const hello = rowOf("ServerChat scheduled hello");
    assert.match(await hello.innerText(), /Active\s+ServerChat scheduled hello\s+Alpha\s+startup[\s\S]*On next server startup/);
    assert.match(await hello.getByText("startup", { exact: true }).getAttribute("title"), /^Schedule Details:\nOn server startup \(2m after\)$/);
    assert.match(await rowOf("Broadcast halfway").innerText(), /Broadcast\s+shutdown[\s\S]*On next graceful shutdown/);
    assert.deepEqual(await axeViolations(page, "[data-testid=scheduler-tab]"), []);
    await screenshotsAtSizes(page, "rcon-scheduler");
    await dismissToasts(page);

    // A stored 90 s opens as 90 seconds and an unchanged save keeps it.
    await rowOf("Broadcast ninety").getByRole("button", { name: "Edit Broadcast ninety" }).click();
    const editing = dialog("Edit Scheduled Command");
    assert.equal(await editing.getByLabel("Grace period", { exact: true }).inputValue(), "90");
    assert.equal(await editing.getByLabel("Grace period unit").inputValue(), "seconds");
    await editing.getByRole("button", { name: "Update Schedule" }).click();
    await toast("Scheduled command updated successfully").first().waitFor();
    await editing.waitFor({ state: "detached" });
    assert.equal(sql("SELECT schedule_value FROM rcon_scheduled_commands WHERE command = 'Broadcast ninety'"), '{"grace_period_seconds":90}');

    await rowOf("Broadcast halfway").getByRole("button", { name: "Edit Broadcast halfway" }).click();
    const halfway = dialog("Edit Scheduled Command");
    await halfway.getByText("Executes at 5m 0s elapsed (5m 0s remaining)").waitFor();
    await halfway.getByRole("combobox", { name: "Schedule Type" }).selectOption("cron");
    await halfway.getByLabel("Weekday", { exact: true }).fill("7");
    await halfway.getByText("Weekday must be 0-6 (Sunday=0, Saturday=6). Use 0 instead of 7 for Sunday.").waitFor();
    assert.equal(await halfway.getByRole("button", { name: "Update Schedule" }).isDisabled(), true);
    await halfway.getByLabel("Minute", { exact: true }).fill("*/7");
    await halfway.getByLabel("Weekday", { exact: true }).fill("1-5");
    assert.equal(await halfway.getByRole("button", { name: "Update Schedule" }).isDisabled(), false);
    await halfway.getByLabel("Cron Expression", { exact: true }).fill("0 0 * * * *");
    assert.equal(await halfway.getByRole("button", { name: "Update Schedule" }).isDisabled(), true);
    await halfway.getByRole("button", { name: "Cancel" }).click();
    await halfway.waitFor({ state: "detached" });

    await hello.getByRole("button", { name: "Pause ServerChat scheduled hello" }).click();
    await until(async () => /^Inactive/.test(await hello.innerText()), "the paused command");
    await rowOf("Broadcast ninety").getByRole("button", { name: "Delete Broadcast ninety" }).click();
    await rowOf("Broadcast ninety").waitFor({ state: "detached" });
    assert.equal(sql("SELECT COUNT(*) FROM rcon_scheduled_commands WHERE command = 'Broadcast ninety'"), "0");
  });
});
