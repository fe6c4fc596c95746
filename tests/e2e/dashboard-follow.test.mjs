// Browser tests of the dashboard following changes made elsewhere: ports changed on a server's
// configuration page, and profiles made, renamed and deleted by command while it shows.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { installFakeServer, prerequisites, startApp, until, waitForFrame } from "./harness.mjs";
import { openBrowserOn, saveAllChanges } from "./configure-support.mjs";

const missing = prerequisites();

const PROFILES = [
  { uuid: "55555555-6666-4777-8888-000000000001", name: "Island", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "55555555-6666-4777-8888-000000000002", name: "Ragnarok", tracking_id: randomBytes(16).toString("hex") },
];

describe("dashboard following changes made elsewhere", { skip: missing ?? false, timeout: 300_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};

  before(async () => {
    app = await startApp();
    for (const p of PROFILES) {
      installs[p.name] = installFakeServer(app.dir, p.name);
      // Both on the game port a profile without launch options takes.
      const launch = {
        map_argument: "TheIsland_WP",
        arguments: { listen: true, Port: "7777", WinLiveMaxPlayers: "70" },
        custom_arguments: { question_mark_commands: [], dash_commands: [] },
      };
      writeFileSync(join(installs[p.name], "ShooterGame", "Saved", "Config", "CommandLineArgs.json"), JSON.stringify(launch, null, 2));
      await app.invoke("create_profile", { profile: { ...p, install_path: installs[p.name] } });
    }
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const card = (name) => page.getByRole("article", { name, exact: true });
  const cardNames = async () => (await page.getByTestId("server-card").evaluateAll((cards) => cards.map((c) => c.getAttribute("aria-label")))).sort();

  it("shows the ports saved on the configuration page when the operator comes back, and no stale clash", async () => {
    await card("Island").getByTestId("port-clash").filter({ hasText: "Port 7777 is also used by Ragnarok" }).waitFor();
    await card("Island").getByRole("button", { name: "Actions for Island" }).click();
    await page.getByRole("menuitem", { name: "Configure" }).click();
    const port = page.locator('input[data-setting-id="port"]');
    await until(async () => (await port.inputValue()) === "7777", "the settings loaded");
    await port.fill("7790");
    await saveAllChanges(page);

    await page.getByRole("button", { name: "Back to Profiles" }).first().click();
    await page.getByTestId("page-dashboard").waitFor();
    await until(async () => (await page.getByTestId("port-clash").count()) === 0, "the clash gone on both cards", 10_000);
    assert.match(await card("Island").innerText(), /7790/);
    assert.match(await card("Ragnarok").innerText(), /7777/);
  });

  it("shows a profile made, renamed and deleted by command without a reload", async () => {
    const marker = await page.evaluate(() => (window.__notReloaded = true));
    const install = join(app.dir, "servers", "Valguero");
    mkdirSync(install, { recursive: true });
    const made = { uuid: "55555555-6666-4777-8888-000000000003", name: "Valguero", install_path: install, tracking_id: randomBytes(16).toString("hex") };
    await app.invoke("create_profile", { profile: made });
    await card("Valguero").waitFor({ timeout: 10_000 });
    await until(async () => (await card("Valguero").getByTestId("server-status").innerText()) === "Not Installed", "its status");

    await app.invoke("update_profile", { profile: { ...made, name: "Valguero West" } });
    await card("Valguero West").waitFor({ timeout: 10_000 });
    await app.invoke("delete_profile", { uuid: PROFILES[1].uuid });
    await until(async () => !(await cardNames()).includes("Ragnarok"), "the deleted card gone", 10_000);
    assert.deepEqual(await cardNames(), ["Island", "Valguero West"]);
    assert.equal(await page.evaluate(() => window.__notReloaded), marker, "the page was reloaded");
  });
});
