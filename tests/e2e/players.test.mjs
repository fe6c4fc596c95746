// Browser tests of the players page against the running application: two fake game servers with
// RCON put players online, the manager stores their sightings, bans go out as console commands and
// player profiles are backed up from the servers' save folders.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  enableRcon,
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
const hex = () => randomBytes(16).toString("hex");

const A = { uuid: "22222222-3333-4444-8555-00000000000a", name: "Alpha", tracking_id: hex() };
const B = { uuid: "22222222-3333-4444-8555-00000000000b", name: "Beta", tracking_id: hex() };
const C = { uuid: "22222222-3333-4444-8555-00000000000c", name: "Gone", tracking_id: hex() };
const AVA = { name: "Ava", id: hex() };
const BO = { name: "Bo", id: hex() };

// Knobs are replaced whole, through a rename, so the running fake never reads half a file.
function setPlayers(install, players) {
  const file = join(install, "ShooterGame", "Binaries", "Win64", "fake_ark_server.json");
  const knobs = JSON.parse(readFileSync(file, "utf8"));
  writeFileSync(`${file}.tmp`, JSON.stringify({ ...knobs, players }));
  renameSync(`${file}.tmp`, file);
}

function profileFile(install, eosid) {
  const dir = join(install, "ShooterGame", "Saved", "SavedArks", "TheIsland_WP");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${eosid}.arkprofile`), `profile of ${eosid}`);
}

describe("players page", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};
  const openedLog = () => join(app.dir, "opened.txt");
  const requests = [];

  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  const dialog = () => page.getByRole("dialog");
  const rows = () => page.getByTestId("player-row");
  const stored = () => app.invoke("get_all_stored_players_command");
  const bans = () => app.invoke("get_active_bans_command");
  const rconCommands = (install) => transcript(install).filter((e) => e.channel === "rcon").map((e) => e.command);
  const rowOf = (name, server) => rows().filter({ has: page.getByRole("cell", { name, exact: true }) }).filter({ hasText: server });

  async function online(uuid, eosids) {
    await until(async () => {
      const cache = await app.invoke("get_cached_online_players_command");
      const entry = (cache ?? []).find((e) => e.profile_uuid === uuid);
      const ids = (entry?.players ?? []).map((p) => p.eosid).sort();
      return entry?.success === true && JSON.stringify(ids) === JSON.stringify([...eosids].sort());
    }, `players ${eosids.join(", ") || "none"} online on ${uuid}`, 120_000);
  }

  async function openPlayers() {
    await page.goto(`${app.origin}/players?token=${app.token}`);
    await waitForFrame(page);
    await page.getByTestId("page-players").waitFor();
  }

  before(async () => {
    app = await startApp({
      env: (dir) => ({
        PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${process.env.PATH}`,
        VAM_FILE_MANAGER_LOG: join(dir, "opened.txt"),
      }),
    });
    for (const s of [A, B]) {
      const install = installFakeServer(app.dir, s.name, { startup_delay_ms: 300, players: [] });
      enableRcon(install, await freePort());
      installs[s.name] = install;
      await app.invoke("create_profile", { profile: { ...s, install_path: install } });
    }
    mkdirSync(join(app.dir, "backups"), { recursive: true });
    await app.invoke("set_app_backups_directory", { path: join(app.dir, "backups") });
    mkdirSync(join(app.dir, "servers", "Gone"), { recursive: true });
    await app.invoke("create_profile", { profile: { ...C, install_path: join(app.dir, "servers", "Gone") } });
    setPlayers(installs.Alpha, [AVA, BO]);
    setPlayers(installs.Beta, [BO]);
    profileFile(installs.Alpha, BO.id);
    profileFile(installs.Beta, BO.id);

    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    page.on("request", (r) => {
      const m = new URL(r.url()).pathname.match(/^\/ipc\/(.+)$/);
      if (m) requests.push({ command: decodeURIComponent(m[1]), body: r.postData() });
    });
    await page.goto(app.url);
    await waitForFrame(page);
    for (const s of [A, B]) await app.invoke("start_server", { profileUuid: s.uuid });
    await online(A.uuid, [AVA.id, BO.id]);
    await online(B.uuid, [BO.id]);
    await until(async () => (await stored()).length === 2, "Ava and Bo stored", 60_000);
    // Bo leaves Beta, then Alpha, so he was seen on both and last on Alpha; Ava stays on Alpha.
    setPlayers(installs.Beta, []);
    await online(B.uuid, []);
    setPlayers(installs.Alpha, [AVA]);
    await online(A.uuid, [AVA.id]);
    assert.equal((await stored()).find((p) => p.eosid === BO.id).server_uuid, A.uuid);
    // Thirteen more players seen on Alpha earlier, and Cy on the third server.
    const now = Math.floor(Date.now() / 1000);
    const more = Array.from({ length: 13 }, (_, i) => ({
      name: `Player${String(i + 1).padStart(2, "0")}`,
      account_name: `acc${i + 1}`,
      eosid: hex(),
      server_uuid: A.uuid,
      server_name: A.name,
      last_seen: now - 3600 * (i + 1),
    }));
    more.push({ name: "Cy", account_name: null, eosid: hex(), server_uuid: C.uuid, server_name: C.name, last_seen: now - 60 });
    await app.invoke("save_rcon_players_to_database", { players: more });
    assert.equal((await stored()).length, 16);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of [A, B]) killServersOf(s.tracking_id);
  });

  it("counts tracked and online players, filters by status and search, and pages the list", async () => {
    await openPlayers();
    await until(async () => (await page.getByTestId("players-subtitle").innerText()) === "16 tracked · 1 online across all servers", "the subtitle", 30_000);
    assert.equal(await page.getByTestId("pager-range").innerText(), "Showing 1 to 15 of 16 entries");
    assert.equal(await page.getByTestId("pager-page").innerText(), "Page 1 of 2");
    await page.getByRole("button", { name: "Next page" }).click();
    assert.equal(await rows().count(), 1);

    await page.getByLabel("Status filter").selectOption("online");
    await until(async () => (await rows().count()) === 1, "one online row");
    assert.equal(await page.getByTestId("pager-page").innerText(), "Page 1 of 1");
    assert.match(await rows().first().innerText(), /Ava[\s\S]*Online/);
    await page.getByLabel("Status filter").selectOption("all");

    const search = page.getByLabel("Search players");
    await search.pressSequentially("Bo", { delay: 50 });
    assert.equal(await search.inputValue(), "Bo");
    await until(async () => (await rows().count()) === 1, "Bo's row alone");
    assert.match(await rows().first().innerText(), /\bBo\b/);
    await screenshotsAtSizes(page, "players-database");
    await search.fill("");
  });

  it("bans Bo on Alpha for one minute, refuses an empty duration, bans Player01 on all servers and unbans Bo", async () => {
    await openPlayers();
    await rowOf("Bo", "Alpha").getByRole("button", { name: "Ban Bo" }).click();
    await dialog().getByLabel("Timed Ban").check();
    for (const f of ["Days", "Hours", "Minutes"]) await dialog().getByLabel(f).fill("0");
    await dialog().getByRole("button", { name: "Ban Player" }).click();
    await toast("Please specify a ban duration").waitFor();
    await dialog().getByLabel("Minutes").fill("1");
    await dialog().getByLabel("Specific Servers").check();
    await dialog().getByText("1 of 3 selected").waitFor();
    await screenshotsAtSizes(page, "players-ban-dialog");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await dialog().getByRole("button", { name: "Ban Player" }).click();
    await toast("Bo has been banned").waitFor();
    await dialog().waitFor({ state: "detached" });
    const ban = (await bans()).find((b) => b.eosid === BO.id);
    assert.equal(ban.banned_until - ban.banned_at, 60);
    assert.deepEqual(JSON.parse(ban.server_uuids), [A.uuid]);
    await until(() => rconCommands(installs.Alpha).some((c) => c.startsWith("BanPlayer")), "BanPlayer on Alpha", 120_000);
    await until(async () => (await rowOf("Bo", "Alpha").getByRole("button", { name: "Banned" }).count()) === 1, "the Banned button");
    assert.equal(await rowOf("Bo", "Alpha").getByRole("button", { name: "Banned" }).getAttribute("title"), "Player is already banned");

    // All servers goes out as an empty list.
    await rowOf("Player01", "Alpha").getByRole("button", { name: "Ban Player01" }).click();
    await dialog().getByRole("button", { name: "Ban Player" }).click();
    await toast("Player01 has been banned").waitFor();
    const sent = requests.filter((r) => r.command === "ban_player").map((r) => JSON.parse(r.body).request);
    assert.deepEqual(sent.at(-1).server_uuids, []);
    assert.equal(sent.at(-1).is_permanent, true);

    await page.getByRole("tab", { name: "Banned Players" }).click();
    await page.getByTestId("ban-row").filter({ hasText: "Bo" }).getByText("Timed").waitFor();
    // The timed ban says when it ends (by the time it is read, it may have ended).
    const endsAt = await page.evaluate((s) => new Date(s * 1000).toLocaleString(), ban.banned_until);
    const ends = await page.getByTestId("ban-row").filter({ hasText: "Bo" }).getByTestId("ban-ends").innerText();
    assert.ok(ends === `Until ${endsAt}` || ends === `Ended ${endsAt}`, ends);
    await screenshotsAtSizes(page, "players-banned");
    assert.deepEqual(await axeViolations(page, '[data-testid="page-players"]'), []);
    await page.getByRole("button", { name: "Unban Bo" }).click();
    await dialog().getByText("Alpha", { exact: true }).waitFor();
    await screenshotsAtSizes(page, "players-unban-dialog");
    await dialog().getByRole("button", { name: "Unban Player" }).click();
    await toast("Player has been unbanned").waitFor();
    await until(() => rconCommands(installs.Alpha).some((c) => c.startsWith("UnbanPlayer")), "UnbanPlayer on Alpha", 120_000);
  });

  it("shows a refused ban in a toast and keeps the dialog open", async () => {
    const db = join(app.dir, "velkor_ark_manager.db");
    const sql = (text) => execFileSync("sqlite3", ["-cmd", ".timeout 5000", db, text]);
    // The database itself refuses the ban's queue entry, as a damaged or locked file would.
    sql("CREATE TRIGGER refuse_ban BEFORE INSERT ON ban_queue BEGIN SELECT RAISE(ABORT, 'queue closed'); END;");
    try {
      await openPlayers();
      await rowOf("Cy", "Gone").getByRole("button", { name: "Ban Cy" }).click();
      await dialog().getByRole("button", { name: "Ban Player" }).click();
      await toast("Failed to ban player: ").filter({ hasText: "queue closed" }).waitFor();
      assert.equal(await dialog().count(), 1);
      assert.equal(await dialog().getByRole("button", { name: "Ban Player" }).isEnabled(), true);
      await dialog().getByRole("button", { name: "Cancel" }).click();
    } finally {
      sql("DROP TRIGGER refuse_ban;");
    }
  });

  it("keeps hidden notes and a ban note written while the details are open when a note is added", async () => {
    const [row] = (await stored()).filter((p) => p.name === "Player02");
    await app.invoke("update_player_audit_notes_command", {
      playerId: row.id,
      auditNotes: JSON.stringify([{ timestamp: 1, note: "level 10", category: "snapshot" }]),
    });
    await openPlayers();
    const info = rowOf("Player02", "Alpha").getByRole("button", { name: "Details of Player02" });
    await until(async () => (await info.innerText()).trim() === "", "no note count");
    await info.click();
    await dialog().getByRole("tab", { name: /Audit Notes/ }).click();
    await dialog().getByText("No audit notes yet.").waitFor();
    await screenshotsAtSizes(page, "players-details");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await app.invoke("ban_player", {
      request: { player_name: "Player02", eosid: row.eosid, ban_reason: "spam", ban_duration: null, is_permanent: true, server_uuids: [] },
    });
    await dialog().getByPlaceholder("Enter audit note here...").fill("Watch this one");
    await dialog().getByRole("button", { name: "Add Note" }).click();
    await toast("Audit note added successfully").waitFor();
    const notes = JSON.parse((await stored()).find((p) => p.id === row.id).audit_notes);
    const kinds = notes.map((n) => n.category ?? "user");
    assert.ok(kinds.includes("snapshot"), JSON.stringify(notes));
    assert.ok(kinds.includes("ban"), JSON.stringify(notes));
    assert.equal(notes.at(-1).note, "Watch this one");
    await dialog().getByTestId("note-card").filter({ hasText: "Watch this one" }).waitFor();
    await dialog().getByRole("button", { name: "Close" }).first().click();
  });

  it("backs up, restores across servers, opens and deletes Bo's profile backups", async () => {
    await openPlayers();
    await page.getByRole("tab", { name: "Profile Backups" }).click();
    await page.getByText("No backup storage data available").waitFor();
    await page.getByRole("button", { name: "Select Player" }).click();
    assert.equal(await page.getByTestId("picker-item").filter({ hasText: /^Bo / }).count(), 1);
    await page.getByLabel("Search players").fill(BO.id.slice(0, 8));
    await page.getByTestId("picker-item").first().click();
    await page.getByText("No backups found for this player").waitFor();
    await page.getByRole("button", { name: "Create Backup" }).click();
    await page.locator("[data-sonner-toast]").filter({ hasText: /Backup created|Failed/ }).first().waitFor();
    assert.deepEqual(await page.locator("[data-sonner-toast]").filter({ hasText: /Backup created|Failed/ }).allInnerTexts(), ["Backup created for Bo"]);
    const backupRow = page.getByTestId("backup-row").first();
    await backupRow.waitFor();
    // Bo was seen last on Alpha, so the backup is made there.
    assert.match(await backupRow.innerText(), /^Alpha/);
    const [backup] = await app.invoke("list_player_profile_backups", { profileUuid: A.uuid, playerEosid: BO.id });
    assert.ok(existsSync(backup.backup_path), backup.backup_path);
    await screenshotsAtSizes(page, "players-backups");

    // Restoring to Beta warns of the other server, and of Bo being online there.
    setPlayers(installs.Beta, [BO]);
    await online(B.uuid, [BO.id]);
    await page.reload();
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Profile Backups" }).click();
    await page.getByRole("button", { name: "Select Player" }).click();
    await page.getByLabel("Search players").fill(BO.id.slice(0, 8));
    await page.getByTestId("picker-item").first().click();
    await page.getByTestId("backup-row").first().getByRole("button", { name: "Restore" }).click();
    await dialog().getByLabel("Restore to Server:").selectOption(B.uuid);
    await dialog().getByText("Cross-Server Restore Warning").waitFor();
    await dialog().getByText("Player Online Warning").waitFor();
    await screenshotsAtSizes(page, "players-restore-dialog");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await dialog().getByRole("button", { name: "Cancel" }).click();

    // A backup without map reads "Unknown", and its destination the current map.
    execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(app.dir, "velkor_ark_manager.db"), `UPDATE player_profile_backups SET map_name = NULL WHERE id = ${backup.id}`]);
    await page.getByRole("button", { name: "Refresh", exact: true }).click();
    await until(async () => /Unknown/.test(await page.getByTestId("backup-row").first().innerText()), "the Unknown map");
    await page.getByTestId("backup-row").first().getByRole("button", { name: "Restore" }).click();
    assert.match(await dialog().getByTestId("restore-destination").innerText(), /SavedArks\/CurrentMap\//);
    await dialog().getByRole("button", { name: "Cancel" }).click();

    await page.getByTestId("backup-row").first().getByRole("button", { name: "Open" }).click();
    await toast("Opened backup file").waitFor();
    await until(() => existsSync(openedLog()) && readFileSync(openedLog(), "utf8").includes(backup.backup_path), "the ZIP opened");

    rmSync(backup.backup_path);
    await page.getByTestId("backup-row").first().getByRole("button", { name: "Open" }).click();
    await toast("Failed to open backup: ").waitFor();

    await page.getByTestId("backup-row").first().getByRole("button", { name: "Delete" }).click();
    await dialog().getByText("This will permanently delete this backup for Bo. This action cannot be undone.").waitFor();
    await screenshotsAtSizes(page, "players-delete-dialog");
    await dialog().getByRole("button", { name: "Delete Backup" }).click();
    await page.getByText("No backups found for this player").waitFor();
    await page.getByText("No backup storage data available").waitFor();
  });

  it("reaches the filters, the rows' buttons and the pager by keyboard", async () => {
    await openPlayers();
    await page.getByLabel("Search players").focus();
    const reached = await tabOrder(page, 6);
    assert.deepEqual(reached.slice(0, 2), ["Server filter", "Status filter"]);
    assert.ok(reached.some((l) => l.startsWith("Copy EOSID of")), reached.join(" | "));
    assert.ok(reached.some((l) => l.startsWith("Details of")), reached.join(" | "));
  });
});
