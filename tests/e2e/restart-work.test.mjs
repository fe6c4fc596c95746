// Browser test of work a restart meets: a restore, a backup of a large save and a server installation
// held by the SteamCMD stand-in, each started with one click and a restart asked while it runs. The
// page's call is answered once, with what became of the work, so the browser has no reason to send
// it again: the work runs at most once, a backup that was cut leaves no archive and no partial file,
// and the page shows the failure the work had, never a success it did not have.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fakesDir, installFakeServer, killServersOf, prerequisites, startApp, steamcmdRuns, until, waitForFrame } from "./harness.mjs";
import { openBrowserOn, pageLookups } from "./configure-support.mjs";

const missing = prerequisites();
const VAULT = { uuid: "3e570000-0000-4000-8000-00000000ba5e", name: "Vault", tracking_id: randomBytes(16).toString("hex") };
const CENTER = { uuid: "3e570000-0000-4000-8000-0000000ce17e", name: "Center", tracking_id: randomBytes(16).toString("hex") };
const GiB = 1024 ** 3;

describe("work under way at a restart", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  // Every answer the page had to a call, by command.
  const answers = [];

  const save = () => join(install, "ShooterGame", "Saved", "SavedArks", "TheIsland_WP", "TheIsland_WP.ark");
  const backupFolder = () => join(app.dir, "backups", VAULT.uuid);
  const cache = () => join(app.dir, "cache");
  const logs = () => readdirSync(join(app.dir, "logs")).map((f) => readFileSync(join(app.dir, "logs", f), "utf8")).join("");
  const times = (text) => logs().split(text).length - 1;
  const uiLines = () => (app.output().match(/^UI: /gm) ?? []).length;
  const answersTo = (command) => answers.filter((a) => a.command === command);
  const lookups = () => pageLookups(page);

  before(async () => {
    app = await startApp();
    install = installFakeServer(app.dir, VAULT.name);
    mkdirSync(join(save(), ".."), { recursive: true });
    // Sparse: gigabytes of save to read and compress that take no room on the disk.
    writeFileSync(save(), "");
    truncateSync(save(), GiB / 2);
    mkdirSync(join(app.dir, "backups"));
    await app.invoke("create_profile", { profile: { ...VAULT, install_path: install } });
    await app.invoke("set_app_backups_directory", { path: join(app.dir, "backups") });
    // SteamCMD in the cache, holding every run until a file appears that nobody writes.
    const steamcmd = join(cache(), "steamcmd");
    mkdirSync(steamcmd, { recursive: true });
    copyFileSync(join(fakesDir, "steamcmd"), join(steamcmd, "steamcmd.exe"));
    for (const dll of ["steamclient.dll", "steamclient64.dll"]) writeFileSync(join(steamcmd, dll), "dll");
    steamcmdRuns(cache()).playNext({ hold_until: join(app.dir, "never") });
    await app.invoke("set_app_cache_directory", { path: cache() });
    const center = join(app.dir, "servers", CENTER.name);
    mkdirSync(center, { recursive: true });
    await app.invoke("create_profile", { profile: { ...CENTER, install_path: center } });
    ({ browser, page } = await openBrowserOn(app));
    // Every toast the page shows, kept past its few seconds on the screen.
    await browser.context.addInitScript(() => {
      window.__toasts = [];
      new MutationObserver(() => {
        for (const t of document.querySelectorAll("[data-sonner-toast]")) {
          if (t.dataset.kept || !t.textContent) continue;
          t.dataset.kept = "1";
          window.__toasts.push(t.textContent);
        }
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    page.on("response", async (r) => {
      const path = decodeURIComponent(new URL(r.url()).pathname);
      if (!path.startsWith("/ipc/")) return;
      answers.push({ command: path.slice(5), status: r.status(), body: await r.text().catch(() => "") });
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(VAULT.tracking_id);
  });

  const toasts = () => page.evaluate(() => window.__toasts);
  // Asks for the restart once `label` is under way (or, on a fast machine, already answered), and
  // waits for the program run again.
  async function restartDuring(label, command) {
    await until(
      async () => answersTo(command).length > 0 || (await app.invoke("get_restart_impact")).some((l) => l.includes(label)),
      `${label} under way`,
      60_000,
    );
    const images = uiLines();
    assert.equal(await app.invoke("restart_application"), null);
    await until(() => uiLines() === images + 1, "the restarted program", 90_000);
  }
  async function openBackups() {
    await page.goto(`${app.origin}/configure?id=${VAULT.uuid}`);
    await waitForFrame(page);
    await page.getByRole("tab", { name: "Backup", exact: true }).click();
    await page.getByRole("heading", { name: "Available Backups", exact: true }).waitFor({ timeout: 60_000 });
  }
  const archives = () => readdirSync(backupFolder()).filter((n) => n.endsWith(".zip"));
  const leftovers = () => readdirSync(backupFolder()).filter((n) => !n.endsWith(".zip"));

  it("restores once and says so", async () => {
    await app.invoke("create_server_backup", { request: { profile_uuid: VAULT.uuid, profile_name: VAULT.name, install_path: install } });
    writeFileSync(save(), "");
    await openBackups();
    await page.getByTestId("backup-row").first().getByRole("button", { name: "Restore this backup (overwrites current files)" }).click();
    await lookups().dialog("Restore Backup").getByRole("button", { name: "Restore Backup" }).click();
    await restartDuring("the restore of a backup", "restore_server_backup");

    await until(() => answersTo("restore_server_backup").length === 1, "the restore's answer");
    const [answer] = answersTo("restore_server_backup");
    assert.equal(times("Restore requested"), 1);
    const shown = answer.status === 200 ? "Backup restored successfully" : "Failed to restore backup";
    await until(async () => (await toasts()).some((t) => t.includes(shown)), `the toast "${shown}"`);
    assert.equal(times("Backup restore completed successfully"), answer.status === 200 ? 1 : 0);
  });

  it("backs up at most once: a backup the restart cut leaves nothing and the page shows its failure", async () => {
    const before = archives().length;
    truncateSync(save(), 3 * GiB);
    await openBackups();
    await lookups().button("Create Backup").click();
    await lookups().dialog("Create Server Backup").getByRole("button", { name: "Create Backup" }).click();
    await restartDuring("the backup", "create_server_backup");

    await until(() => answersTo("create_server_backup").length === 1, "the backup's answer");
    const [answer] = answersTo("create_server_backup");
    assert.equal(times("Manual backup requested"), 2, "the earlier backup and this one");
    assert.deepEqual(leftovers(), []);
    const cut = answer.status !== 200;
    if (cut) assert.equal(answer.body, '"The backup was ended: the Server Manager restarted"');
    assert.equal(archives().length, before + (cut ? 0 : 1));
    const shown = cut ? ["Failed to create backup", "The backup was ended: the Server Manager restarted"] : ["Backup created successfully"];
    await until(async () => (await toasts()).some((t) => shown.every((part) => t.includes(part))), `the toast "${shown.join(": ")}"`);
    if (cut) assert.ok(!(await toasts()).some((t) => t.includes("Backup created successfully")));
  });

  it("installs at most once: the installation the restart ended asked SteamCMD once and shows its failure", async () => {
    await page.goto(app.url);
    await waitForFrame(page);
    const card = page.getByTestId("server-card").filter({ has: page.getByRole("heading", { name: CENTER.name, exact: true }) });
    await card.getByRole("button", { name: "Install", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Install ARK: Reridore Ascended Server" });
    await dialog.getByRole("button", { name: "Start Installation" }).click();
    await until(() => steamcmdRuns(cache()).runs().length === 1, "SteamCMD asked", 60_000);
    await restartDuring("the server installation", "install_ark_server");

    await until(() => answersTo("install_ark_server").length === 1, "the installation's answer");
    const [answer] = answersTo("install_ark_server");
    assert.equal(answer.status, 400);
    assert.equal(answer.body, '"The server installation was ended: the Server Manager restarted"');
    await dialog.getByRole("alert").filter({ hasText: "The server installation was ended: the Server Manager restarted" }).waitFor();
    // The restarted program answers the page, and asked SteamCMD nothing more.
    await until(async () => (await app.invoke("get_restart_impact").catch(() => null))?.length === 0, "the restarted program's answer");
    assert.equal(steamcmdRuns(cache()).runs().length, 1);
    assert.equal(times("Starting ARK server installation to:"), 1);
    assert.equal(existsSync(join(cache(), "steamcmd", "overlaps.log")), false);
  });
});
