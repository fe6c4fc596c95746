// Browser tests of the title bar's version badge and update dialog, the About dialog's beta testers
// and the Discord bot settings, against the running application. One loopback server stands in
// for the release list, the community lists and Discord's REST interface.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  axeViolations,
  prerequisites,
  recordCommands,
  repoRoot,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  tabOrder,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();

const RAW_NOTES = '<img src=x onerror="window.__injected=1"><b>raw</b>';
const NOTES = `## What's new

| Area | Change |
|------|--------|
| Backups | Faster |

See [the guide](https://example.com/guide).

${RAW_NOTES}`;

const release = (tag, { prerelease = false, body = null } = {}) => ({
  tag_name: tag,
  name: tag,
  body,
  draft: false,
  prerelease,
  published_at: "2026-03-04T10:00:00Z",
  assets: [],
});

// The stand-in's state, changed by the tests as they go.
function frameStub() {
  const state = {
    releases: [release("v0.0.1")],
    releaseRequests: 0,
    supporters: null,
    holdSupporters: false,
    held: [],
    discordStatus: 200,
    discord: [],
  };
  const answerSupporters = (res) => res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(state.supporters));
  const server = createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      if (req.url === "/repos/maker/app/releases") {
        state.releaseRequests++;
        res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(state.releases));
      } else if (req.url === "/raw/main/supporters.json" && state.supporters) {
        if (state.holdSupporters) state.held.push(res);
        else answerSupporters(res);
      } else if (req.method === "POST" && /^\/discord\/channels\/\d+\/messages$/.test(req.url)) {
        state.discord.push({ url: req.url, authorization: req.headers.authorization, body });
        if (state.discordStatus === 200) res.writeHead(200, { "Content-Type": "application/json" }).end('{"id":"900"}');
        else res.writeHead(403, { "Content-Type": "application/json" }).end('{"message":"Missing Permissions","code":50013}');
      } else {
        res.writeHead(404).end();
      }
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        state,
        base: `http://127.0.0.1:${server.address().port}`,
        release() {
          state.holdSupporters = false;
          for (const res of state.held.splice(0)) answerSupporters(res);
        },
        close: () => new Promise((r) => server.close(r)),
      }),
    ),
  );
}

// The settings the application reads at launch, written before it first opens its database.
function seedSettings(dir, rows) {
  const statements = [
    "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);",
    ...rows.map(([key, value]) => `INSERT INTO settings (key, value) VALUES ('${key}', '${value}');`),
  ];
  execFileSync("sqlite3", ["-cmd", ".timeout 5000", join(dir, "velkor_ark_manager.db"), statements.join("\n")]);
}

describe("title bar update, About and the Discord bot", { skip: missing ?? false, timeout: 600_000 }, () => {
  let stub;
  let app;
  let browser;
  let page;
  let version;
  let openerLog;
  const commands = [];
  const questions = [];

  const launch = (port = 0) =>
    startApp({
      port,
      env: (dir) => ({
        PATH: `${join(repoRoot, "tests", "fakes", "file_manager")}:${process.env.PATH}`,
        VAM_FILE_MANAGER_LOG: join(dir, "opened.log"),
        VAM_TEST_QUESTION_ANSWERS: join(dir, "questions.txt"),
      }),
      prepare: (dir) => {
        openerLog = join(dir, "opened.log");
        writeFileSync(join(dir, "questions.txt"), "no\nno\nno\n");
        seedSettings(dir, [
          ["github_api_base_url", stub.base],
          ["app_release_repository", "maker/app"],
          ["community_content_base_url", `${stub.base}/raw`],
          ["discord_api_base_url", `${stub.base}/discord`],
          ["ui_opt_in_beta_updates", "true"],
        ]);
      },
    });

  before(async () => {
    stub = await frameStub();
    stub.state.supporters = {
      VERSION: "1",
      BETA_TESTERS: [
        { discord_username: "zoe_u", display_name: "Zoe" },
        { discord_username: "adam", display_name: "adam" },
      ],
      DONATOR_SUPPORTERS: [],
    };
    app = await launch();
    version = await app.invoke("get_current_app_version");
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    recordCommands(page, commands);
    page.on("request", (r) => {
      if (decodeURIComponent(new URL(r.url()).pathname) === "/ipc/plugin:dialog|ask") questions.push(r.postDataJSON());
    });
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await stub?.close();
  });

  const badge = () => page.getByTestId("version-badge");
  const dialog = (name) => page.getByRole("dialog", { name });
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  // Loads the frame and waits for this load's release check to be answered.
  async function loadFrame(url) {
    const checked = page.waitForResponse((r) => r.url().includes("/ipc/check_for_app_update"));
    await page.goto(url);
    await waitForFrame(page);
    await checked;
  }
  async function expectToast(text, action) {
    await until(async () => (await toast(text).count()) === 0, `an earlier "${text}" to go`);
    await action();
    await toast(text).first().waitFor();
    return toast(text).first();
  }
  // Closes the front toast until none is left (each closing one moves the others).
  async function clearToasts() {
    await until(async () => {
      if ((await page.locator("[data-sonner-toast]").count()) === 0) return true;
      await page.locator("[data-sonner-toast] [data-close-button]").first().click({ timeout: 1000 }).catch(() => {});
      return false;
    }, "the toasts to go");
  }
  async function openFromMenu(path, title) {
    await page.getByRole("button", { name: "File", exact: true }).click();
    for (const item of path) await page.getByRole("menuitem", { name: item, exact: true }).click();
    await dialog(title).waitFor();
  }

  it("shows the version up to date, then a newer pre-release with its notes, and survives a refused install", async () => {
    await loadFrame(app.url);
    assert.ok(stub.state.releaseRequests >= 1);
    assert.equal(await badge().innerText(), `v${version}`);
    assert.equal(await badge().getAttribute("title"), "Up to date");
    assert.equal(await page.locator("[data-sonner-toast]").count(), 0);
    await screenshotsAtSizes(page, "version-badge-up-to-date");

    stub.state.releases = [release("v99.0.0-beta.1", { prerelease: true, body: NOTES }), release("v98.0.0")];
    await loadFrame(app.url);
    await until(async () => (await badge().innerText()) === `v${version} | Update Available`, "the update badge");
    assert.equal(await badge().getAttribute("title"), "Click to view update details");
    await screenshotsAtSizes(page, "version-badge-update");

    // The badge is a button: the keyboard opens the dialog.
    await badge().focus();
    await page.keyboard.press("Enter");
    const update = dialog(/^Update Available/);
    assert.equal(await update.getByText("Beta", { exact: true }).count(), 1);
    await update.waitFor();
    assert.match(await update.innerText(), /This is a pre-release version and may contain bugs or incomplete features\./);
    assert.match(await update.innerText(), /Released: /);
    const notes = update.getByTestId("release-notes");
    assert.equal(await notes.locator("td").first().innerText(), "Backups");
    assert.equal(await notes.locator("img, b").count(), 0);
    assert.ok((await notes.innerText()).includes(RAW_NOTES), await notes.innerText());
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "update-dialog");

    await notes.getByRole("link", { name: "the guide" }).click();
    await until(() => existsSync(openerLog) && readFileSync(openerLog, "utf8").includes("https://example.com/guide"), "the link opened outside");

    const failed = await expectToast("Failed to install update: ", () => update.getByRole("button", { name: "Install Update" }).click());
    // A build without an update key refuses at once; the instrumented build holds a test key and
    // refuses the stand-in's release, which has no manifest.
    assert.match(await failed.innerText(), /this build has no update signing key|does not have a latest\.json file/);
    await until(async () => !(await update.getByRole("button", { name: "Install Update" }).isDisabled()), "Install Update usable again");
    assert.equal(await update.getByRole("button", { name: "Later" }).isDisabled(), false);
    await update.getByRole("button", { name: "Later" }).click();
    await update.waitFor({ state: "detached" });
    await clearToasts();

    stub.state.releases = [release("v99.0.0")];
    await loadFrame(app.url);
    await until(async () => (await badge().innerText()).endsWith("Update Available"), "the update badge");
    await badge().click();
    const plain = dialog(/^Update Available/);
    await plain.getByText("No release notes available.").waitFor();
    assert.equal(await plain.getByText("Beta", { exact: true }).count(), 0);
    await plain.getByRole("button", { name: "Later" }).click();
    await plain.waitFor({ state: "detached" });
  });

  it("configures the Discord bot: checks, test messages, the restart question and the buttons", async () => {
    await openFromMenu(["Settings", "Discord Bot"], "Discord Bot Settings");
    const discord = dialog("Discord Bot Settings");
    const save = () => discord.getByRole("button", { name: "Save", exact: true }).click();
    const sendTest = () => discord.getByRole("button", { name: "Send Test" }).click();
    const field = (label) => discord.getByLabel(label, { exact: true });
    await until(async () => !(await discord.getByRole("button", { name: "Save", exact: true }).isDisabled()), "the loaded settings");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    const reached = await tabOrder(page, 6);
    assert.ok(reached.includes("Send Test"), `Tab reached ${JSON.stringify(reached)}`);

    const interval = field("Panel Update Interval (seconds)");
    for (const [entry, stored] of [
      ["2", "5"],
      ["", "30"],
    ]) {
      await interval.fill(entry);
      await interval.press("Tab");
      assert.equal(await interval.inputValue(), stored);
    }

    await field("Bot Token").fill("tok-123");
    await field("Channel ID").fill("111");
    await discord.getByRole("combobox", { name: "Panel Location" }).click();
    await page.getByRole("option", { name: "Forum Thread" }).click();
    await sendTest();
    await discord.getByText("Forum thread ID is required when using forum thread mode").waitFor();
    assert.equal(stub.state.discord.length, 0);
    assert.ok(!commands.includes("set_discord_settings"));
    await discord.getByRole("combobox", { name: "Panel Location" }).click();
    await page.getByRole("option", { name: "Regular Channel" }).click();
    await until(async () => (await field("Forum Thread ID").count()) === 0, "the thread field to go");

    await expectToast("Test message sent to Discord", sendTest);
    assert.equal(stub.state.discord.length, 1);
    assert.equal(stub.state.discord[0].url, "/discord/channels/111/messages");
    assert.equal(stub.state.discord[0].authorization, "Bot tok-123");
    assert.equal(questions.length, 0);

    stub.state.discordStatus = 403;
    await expectToast("Failed to send test message", sendTest);
    assert.equal(stub.state.discord.length, 2);
    await clearToasts();

    // Enabling asks once, with the one line; "Restart Later" keeps the application.
    await discord.getByRole("switch", { name: "Enable Discord Bot" }).click();
    await expectToast("Discord settings saved", save);
    await until(() => questions.length === 1, "the restart question");
    assert.equal(questions[0].title, "Restart Required");
    assert.equal(questions[0].kind, "warning");
    assert.equal(questions[0].okLabel, "Restart Server Manager");
    assert.equal(questions[0].cancelLabel, "Restart Later");
    assert.equal(
      questions[0].message,
      "Discord bot lifecycle changes require a manager restart:\n\n- Discord bot was enabled. Restart is required to start the bot connection.\n\nWould you like to restart the Server Manager now to apply these changes?",
    );
    assert.ok(!commands.includes("restart_application"));
    assert.equal(app.child.exitCode, null);
    await clearToasts();

    await interval.fill("45");
    await expectToast("Discord settings saved", save);
    assert.equal(questions.length, 1);
    assert.equal((await app.invoke("get_discord_settings")).panel_update_interval_secs, 45);
    await screenshotsAtSizes(page, "discord-bot-dialog");

    // Button Security: a role id stored, then emptied to none.
    const [first] = await app.invoke("get_discord_button_permissions");
    await discord.getByRole("button", { name: "Button Security" }).click();
    const roles = discord.getByTestId(`button-${first.button_id}`).getByLabel("Allowed Role ID(s)");
    await roles.fill("555");
    await clearToasts();
    await expectToast("Button permissions saved", save);
    const stored = async () => (await app.invoke("get_discord_button_permissions")).find((b) => b.button_id === first.button_id);
    assert.equal((await stored()).allowed_role_ids, "555");
    await roles.fill("");
    await clearToasts();
    await expectToast("Button permissions saved", save);
    assert.equal((await stored()).allowed_role_ids, null);
    assert.equal(questions.length, 1);

    // The token reads back in clear after reopening.
    await discord.getByRole("button", { name: "Cancel" }).click();
    await discord.waitFor({ state: "detached" });
    await openFromMenu(["Settings", "Discord Bot"], "Discord Bot Settings");
    await until(async () => (await field("Bot Token").inputValue()) === "tok-123", "the stored token");
    await discord.getByRole("button", { name: "Show", exact: true }).click();
    assert.equal(await field("Bot Token").getAttribute("type"), "text");
    assert.equal((await app.invoke("get_discord_settings")).bot_token, "tok-123");
    await discord.getByRole("button", { name: "Cancel" }).click();
    await discord.waitFor({ state: "detached" });
    await clearToasts();
  });

  it("credits the beta testers, from the cache after a restart and replaced by an update", async () => {
    const chips = async () => page.getByTestId("beta-tester").allInnerTexts();
    await openFromMenu(["About"], "About");
    const about = dialog("About");
    assert.equal(await about.getByTestId("about-version").innerText(), `v${version}`);
    assert.ok((await badge().innerText()).startsWith(`v${version}`));
    await until(async () => JSON.stringify(await chips()) === JSON.stringify(["adam", "Zoe"]), "the testers");
    await about.getByText("Zoe", { exact: true }).hover();
    await until(async () => (await page.getByRole("tooltip").count()) === 1 && (await page.getByRole("tooltip").innerText()) === "@zoe_u", "the user name");
    // A tester shown by the user name is no tooltip's trigger at all.
    assert.equal(await about.getByText("adam", { exact: true }).getAttribute("data-state"), null);
    assert.notEqual(await about.getByText("Zoe", { exact: true }).getAttribute("data-state"), null);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "about-dialog");
    const tabbed = await tabOrder(page, 4);
    assert.ok(tabbed.some((t) => t.startsWith("Official Site")), `Tab reached ${JSON.stringify(tabbed)}`);
    await about.getByRole("link", { name: /GitHub/ }).click();
    await until(() => readFileSync(openerLog, "utf8").includes("/releases"), "the tile opened outside");

    // A restart on the same address (the same local storage) with the list not answered yet.
    const port = Number(new URL(app.url).port);
    await app.stop();
    app = null;
    stub.state.holdSupporters = true;
    stub.state.supporters = { VERSION: "2", BETA_TESTERS: [{ discord_username: "newbie", display_name: "Newbie" }], DONATOR_SUPPORTERS: [] };
    app = await launch(port);
    await loadFrame(app.url);
    await openFromMenu(["About"], "About");
    await until(async () => JSON.stringify(await chips()) === JSON.stringify(["adam", "Zoe"]), "the cached testers");
    await until(() => stub.state.held.length === 1, "the held supporters fetch");
    assert.equal(await app.invoke("get_cached_supporters_data"), null);

    stub.release();
    await until(async () => JSON.stringify(await chips()) === JSON.stringify(["Newbie"]), "the pushed testers");
    const cache = JSON.parse(await page.evaluate(() => window.localStorage.getItem("supporters_data_cache")));
    assert.deepEqual(cache.BETA_TESTERS, [{ discord_username: "newbie", display_name: "Newbie" }]);
  });
});
