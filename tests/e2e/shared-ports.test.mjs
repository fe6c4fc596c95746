// Browser tests of two servers on one machine: a profile copied from another shares its ports, and
// a shutdown sent over a shared RCON port would stop the wrong server.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { after, before, describe, it } from "node:test";
import {
  enableRcon,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  startApp,
  startBrowser,
  transcript,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const SERVERS = [
  { uuid: "22222222-3333-4444-8555-000000000001", name: "Alpha", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "22222222-3333-4444-8555-000000000002", name: "Beta", tracking_id: randomBytes(16).toString("hex") },
];
const PLAYERS = [
  { name: "Ann", id: "0002aaaaaaaaaaaaaaaaaaaaaaaaaaa1" },
  { name: "Bob", id: "0002aaaaaaaaaaaaaaaaaaaaaaaaaaa2" },
];

describe("servers on shared ports", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  const installs = {};

  before(async () => {
    app = await startApp();
    const shared = await freePort();
    for (const s of SERVERS) {
      installs[s.name] = installFakeServer(app.dir, s.name, { startup_delay_ms: 300, players: PLAYERS });
      // One RCON port for both, as a copied configuration leaves them.
      enableRcon(installs[s.name], shared);
      await app.invoke("create_profile", { profile: { ...s, install_path: installs[s.name] } });
    }
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of SERVERS) killServersOf(s.tracking_id);
  });

  // By its name: a card that names the other profile in its clash notice holds that name too.
  const card = (name) => page.getByRole("article", { name, exact: true });
  const badgeIs = (name, text, timeout = 60_000) =>
    until(async () => (await card(name).getByTestId("server-status").innerText()) === text, `${name} "${text}"`, timeout);
  const doExits = (name) => transcript(installs[name]).filter((e) => e.channel === "rcon" && e.command === "DoExit").length;

  it("names the clash on both cards and refuses the second start before launching it", async () => {
    await card("Alpha").getByTestId("port-clash").filter({ hasText: "RCON port" }).filter({ hasText: "Beta" }).waitFor();
    await card("Beta").getByTestId("port-clash").filter({ hasText: "Alpha" }).waitFor();
    await card("Alpha").getByRole("button", { name: "Start" }).click();
    await badgeIs("Alpha", "Running");
    const rcon = /RCONPort=(\d+)/.exec(
      (await app.invoke("read_ini_files_raw", { installPath: installs.Beta })).game_user_settings.content,
    )[1];
    await assert.rejects(
      app.invoke("start_server", { profileUuid: SERVERS[1].uuid }),
      (e) => String(e.message ?? e).includes(`Port ${rcon} is already used by the running server Alpha`),
    );
    assert.equal(transcript(installs.Beta).length, 0, "Beta was launched");
  });

  it("shows a running server's players within 2 s of a reload", async () => {
    await until(async () => /Players\s*2/.test(await card("Alpha").innerText()), "Players 2 before the reload", 60_000);
    await page.reload();
    await waitForFrame(page);
    await until(async () => /Players\s*2/.test(await card("Alpha").innerText()), "Players 2 after the reload", 2_000);
  });

  it("with its own RCON port, Shutdown Now reaches only its own server", async () => {
    enableRcon(installs.Beta, await freePort());
    await page.reload();
    await waitForFrame(page);
    await until(async () => (await card("Alpha").getByTestId("port-clash").count()) === 0, "the RCON clash gone", 30_000);
    await card("Beta").getByRole("button", { name: "Start" }).click();
    await badgeIs("Beta", "Running");
    await card("Beta").getByRole("button", { name: "Stop" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("radio", { name: "Shutdown Now" }).click();
    await dialog.getByRole("button", { name: "Shutdown Now", exact: true }).last().click();
    await badgeIs("Beta", "Stopped");
    assert.equal(doExits("Beta"), 1);
    assert.equal(doExits("Alpha"), 0);
    await badgeIs("Alpha", "Running");
  });
});
