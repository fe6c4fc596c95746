// The dashboard as the README shows it: two servers online beside one that is off, SteamCMD ready,
// the servers in a folder an operator would choose. The program runs in a mount namespace of its
// own where the test's folder is /srv, so the cards show /srv/ark/servers/... and nothing of the
// machine's /srv is touched. The picture is written to the browser tests' output folder as
// readme-dashboard.png; docs/dashboard.png is a copy.
import { spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  enableRcon,
  freePort,
  installFakeServer,
  killServersOf,
  prerequisites,
  screenshot,
  startApp,
  startBrowser,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const OWN_SRV = spawnSync("unshare", ["--mount", "--propagation", "private", "true"]).status === 0;

const SERVERS = [
  { uuid: "11111111-2222-4333-8444-0000000000a1", name: "The Island PvE", tracking_id: randomBytes(16).toString("hex"), start: true },
  { uuid: "11111111-2222-4333-8444-0000000000a2", name: "Scorched Earth PvP", tracking_id: randomBytes(16).toString("hex"), start: true },
  { uuid: "11111111-2222-4333-8444-0000000000a3", name: "Event Server", tracking_id: randomBytes(16).toString("hex"), start: false },
];

describe("the README's dashboard", { skip: missing ?? false, timeout: 300_000 }, () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startApp({
      prepare: (dir) => mkdirSync(join(dir, "srv"), { recursive: true }),
      // A root that is no mount point (a chroot) cannot make its mounts private: the program then
      // runs without the namespace, and the cards show the test's own folder.
      wrap: OWN_SRV ? ["unshare", "--mount", "--propagation", "private", "sh", "-c", 'mount --bind "$0/srv" /srv && exec "$@"', "."] : undefined,
    });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1280, height: 620 } });
    page = await browser.page();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of SERVERS) killServersOf(s.tracking_id);
  });

  it("shows servers running on their cards", async () => {
    // What the program sees as /srv is the test's srv folder.
    const seen = (path) => (OWN_SRV ? path.replace(join(app.dir, "srv"), "/srv") : path);
    const steamcmd = join(app.dir, "srv", "ark", "cache", "steamcmd");
    mkdirSync(steamcmd, { recursive: true });
    for (const file of ["steamcmd.exe", "steamclient.dll", "steamclient64.dll"]) writeFileSync(join(steamcmd, file), "");
    await app.invoke("set_app_cache_directory", { path: seen(join(app.dir, "srv", "ark", "cache")) });
    for (const { start, ...s } of SERVERS) {
      const install = installFakeServer(join(app.dir, "srv", "ark"), s.name, { startup_delay_ms: 300 });
      enableRcon(install, await freePort());
      await app.invoke("create_profile", { profile: { ...s, install_path: seen(install) } });
      if (start) await app.invoke("start_server", { profileUuid: s.uuid });
    }
    await page.goto(app.url);
    await waitForFrame(page);
    const badge = (name) => page.getByTestId("server-card").filter({ hasText: name }).getByTestId("server-status");
    for (const s of SERVERS.filter((x) => x.start))
      await until(async () => (await badge(s.name).innerText()) === "Running", `${s.name} running`, 90_000);
    // The machine's panel fills in after its first reading.
    await page.getByText(/\d+ Cores/).waitFor({ timeout: 60_000 });
    await page.mouse.move(0, 0);
    await screenshot(page, "readme-dashboard");
  });
});
