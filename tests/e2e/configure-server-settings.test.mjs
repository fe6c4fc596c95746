// Browser tests of the configuration page's Server Settings section: the bound fields and what
// they record, port clashes with another profile, platforms, the multihome pair and the
// password generator, against the running application; the saved files are read back.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, killServersOf, outputDir, prerequisites, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, pageLookups, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();

const MAIN = { uuid: "44444444-4444-4555-8666-000000000001", name: "Identity", tracking_id: randomBytes(16).toString("hex") };
const OTHER = { uuid: "44444444-4444-4555-8666-000000000002", name: "Neighbour", tracking_id: randomBytes(16).toString("hex") };

const launchOn = (port) => ({
  map_argument: "TheIsland_WP",
  arguments: { listen: true, Port: String(port), WinLiveMaxPlayers: "70" },
  custom_arguments: { question_mark_commands: [], dash_commands: [] },
});

describe("configuration page server settings", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  const config = (root) => join(root, "ShooterGame", "Saved", "Config");
  const launch = () => JSON.parse(readFileSync(join(config(install), "CommandLineArgs.json"), "utf8"));

  before(async () => {
    app = await startUnprivilegedApp();
    install = installFakeServer(app.dir, MAIN.name);
    const other = installFakeServer(app.dir, OTHER.name);
    writeFileSync(join(config(install), "CommandLineArgs.json"), JSON.stringify(launchOn(7777), null, 2));
    writeFileSync(join(config(other), "CommandLineArgs.json"), JSON.stringify(launchOn(7777), null, 2));
    // The neighbour's live RCON port differs; its staged copy takes the one this profile uses.
    writeFileSync(join(config(other), "WindowsServer", "GameUserSettings.ini"), "[ServerSettings]\r\nRCONEnabled=True\r\nRCONPort=27031\r\n");
    writeFileSync(join(config(other), "WindowsServer", "staging_configs", "GameUserSettings.ini"), "[ServerSettings]\r\nRCONEnabled=True\r\nRCONPort=27020\r\n");
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...MAIN, install_path: install } });
    await app.invoke("create_profile", { profile: { ...OTHER, install_path: other } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    for (const s of [MAIN, OTHER]) killServersOf(s.tracking_id);
  });

  const lookups = () => pageLookups(page);
  const input = (id) => page.locator(`input[data-setting-id="${id}"]`);
  const control = (id) => page.locator(`[data-setting-id="${id}"]:is(input, button)`);
  const settingsOnDisk = async () => {
    const raw = await app.invoke("read_ini_files_raw", { installPath: install });
    const section = (name) => raw.game_user_settings.sections.find((s) => s.name === name)?.settings ?? {};
    return { server: section("ServerSettings"), session: section("SessionSettings"), multihome: section("/MultiHome") };
  };

  async function open() {
    await page.goto(`${app.origin}/configure?id=${MAIN.uuid}`);
    await waitForFrame(page);
    await page.locator('[data-accordion-value="server-settings"]').waitFor();
    await until(async () => (await input("rconPort").isEnabled()) && (await input("port").inputValue()) === "7777", "the settings loaded");
  }

  it("shows defaults, records only changes and warns of the neighbour's ports", async () => {
    await open();
    assert.equal(await input("rconPort").inputValue(), "27020");
    await input("rconPort").fill("27020");
    assert.ok(await lookups().manageChanges().isDisabled());

    const portClash = page.locator('[data-clash="port"]');
    await until(async () => (await portClash.count()) === 1, "the port clash");
    assert.match(await portClash.getAttribute("title"), /• Neighbour \(Live\)/);
    assert.match(await page.locator('[data-clash="rconPort"]').getAttribute("title"), /• Neighbour \(Staged\)/);
    assert.equal(await page.getByRole("textbox", { name: "Raw Port" }).inputValue(), "7778");
    // Each mark stands on its field's label line, above the box, the raw port's as the others'.
    await until(async () => (await page.locator('[data-clash="rawPort"]').count()) === 1, "the raw port clash");
    const marks = await page.evaluate(() =>
      ["port", "rawPort", "rconPort"].map((id) => {
        const box = (el) => el.getBoundingClientRect();
        const [label, input, mark] = [document.querySelector(`label[for="${id}"]`), document.getElementById(id), document.querySelector(`[data-clash="${id}"]`)].map(box);
        return { id, onLabelLine: mark.bottom > label.top && mark.top < label.bottom, aboveBox: mark.bottom <= input.top + 1 };
      }),
    );
    for (const m of marks) assert.ok(m.onLabelLine && m.aboveBox, `the ${m.id} mark is off its label line: ${JSON.stringify(m)}`);

    await input("sessionName").fill("S".repeat(51));
    assert.equal(await page.locator(".length-counter.text-red").first().innerText(), "51/50");
    assert.deepEqual(await axeViolations(page, ".server-settings"), []);
    await screenshotsAtSizes(page, "configure-server-settings");
  });

  it("lays the map, culture and port fields out side by side, each in a box of its own, at 1024 to 1920 px", async () => {
    await open();
    for (const width of [1024, 1280, 1920]) {
      await page.setViewportSize({ width, height: 900 });
      await until(async () => (await page.evaluate(() => window.innerWidth)) === width, `the width ${width}`);
      const boxes = await page.evaluate(() =>
        ["mapSelection", "culture", "port", "rawPort", "rconPort", "enableRCON"].map((id) => {
          const field = document.querySelector(`[data-setting-id="${id}"]:not(input)`) ?? document.getElementById(id).closest(".setting-field");
          const control = id === "enableRCON" ? document.getElementById(id) : field.querySelector("input, button");
          const f = field.getBoundingClientRect();
          const c = control.getBoundingClientRect();
          return { id, left: f.left, right: f.right, controlLeft: c.left, controlRight: c.right, controlTop: c.top, controlBottom: c.bottom };
        }),
      );
      for (const [i, b] of boxes.entries()) {
        assert.ok(b.controlLeft >= b.left - 1 && b.controlRight <= b.right + 1, `${b.id} spills out of its box at ${width} px: ${JSON.stringify(b)}`);
        if (i > 0) assert.ok(boxes[i - 1].right <= b.left + 1, `${boxes[i - 1].id} overlaps ${b.id} at ${width} px`);
      }
      // The text boxes and selects stand on one line, and the switch beside them within it.
      const inputs = boxes.slice(0, 5);
      for (const b of inputs) assert.ok(Math.abs(b.controlBottom - inputs[2].controlBottom) <= 2, `${b.id} not aligned at ${width} px`);
      const box = boxes[5];
      assert.ok(box.controlTop >= inputs[4].controlTop && box.controlBottom <= inputs[4].controlBottom, `the Enable box off the line at ${width} px`);
      await page.locator(".identity-row").screenshot({ path: join(outputDir, `configure-port-row-${width}.png`) });
    }
    await page.setViewportSize({ width: 1600, height: 1000 });
  });

  it("saves flags, numbers, platforms, multihome and a generated password", async () => {
    await open();
    await control("enableRCON").check();
    await page.getByRole("checkbox", { name: "Enable Max Save Backups" }).check();
    await page.getByLabel("Max Save Backups value").fill("250");
    assert.equal(await input("maxNumOfSaveBackups").inputValue(), "100");
    await page.getByLabel("AFK Kick Threshold value").fill("0.25");
    for (const label of ["PS5", "Xbox", "Windows"]) await page.getByRole("checkbox", { name: label, exact: true }).check();
    await page.getByRole("checkbox", { name: "Xbox", exact: true }).uncheck();
    await control("multiHomeIp").click();
    await page.getByLabel("Search Multihome IP").fill("192.168.1.199");
    await page.getByLabel("Search Multihome IP").press("Enter");
    await page.getByRole("button", { name: "Generate password" }).first().click();
    const password = await input("serverPassword").inputValue();
    assert.match(password, /^[A-Za-z0-9]{16}$/);

    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    const saved = await settingsOnDisk();
    assert.equal(saved.server.RCONEnabled?.[0], "True");
    assert.equal(saved.server.EnableAFKKickPlayerCountPercent?.[0], "0.25");
    assert.equal(saved.server.ServerPlatform?.[0], "PC+PS5+WINGDK");
    assert.equal(saved.server.ServerPassword?.[0], password);
    assert.equal(saved.multihome.MultiHome?.[0], "True");
    const args = launch().arguments;
    assert.equal(args.MaxNumOfSaveBackups, "250");
    assert.equal(args.MULTIHOME, "192.168.1.199");

    await open();
    await control("multiHomeIp").click();
    await page.getByLabel("Search Multihome IP").fill("0.0.0.0");
    await page.getByLabel("Search Multihome IP").press("Enter");
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.equal((await settingsOnDisk()).multihome.MultiHome?.[0], "False");
    assert.ok(!launch().arguments.MULTIHOME);
  });
  it("asks before a modded map and keeps its mods in the mod list", async () => {
    await app.invoke("add_custom_map", { mapId: "Modded_WP", label: "Modded Isle", modId: "111,222" });
    await open();
    const ask = lookups().dialog("Modded Map Selected");
    const pick = async (label) => {
      await control("mapSelection").click();
      await page.getByRole("option", { name: label, exact: true }).click();
    };
    await pick("Modded Isle (Mod)");
    await ask.getByText("Its mod IDs (111, 222) will be automatically added to this server's mod list.").waitFor();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.ok(await lookups().manageChanges().isDisabled());

    await pick("Modded Isle (Mod)");
    await ask.getByRole("button", { name: "Confirm" }).click();
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.equal(launch().map_argument, "Modded_WP");
    assert.equal(launch().arguments.mods, "111,222");

    await pick("The Island");
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    assert.equal(launch().map_argument, "TheIsland_WP");
    assert.ok(!launch().arguments.mods);
  });

  // Last: it leaves a launch-options edit pending.
  it("reports a refused launch-options write apart from the INI save", async () => {
    await open();
    await input("sessionName").fill("Renamed Server");
    await page.getByLabel("Max Players value").fill("42");
    chmodSync(config(install), 0o555);
    try {
      await lookups().manageChanges().click();
      await lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click();
      await until(async () => (await lookups().toast("Partial save completed").innerText()).includes("Failed: Command Line"), "the partial save");
    } finally {
      chmodSync(config(install), 0o755);
    }
    assert.equal((await settingsOnDisk()).session.SessionName?.[0], "Renamed Server");
    assert.equal(launch().arguments.WinLiveMaxPlayers, "70");
  });
});
