// Browser tests of the configuration page's whitelist files, cosmetic whitelist, dynamic config and
// message of the day, against the real file server and list files read back after each save.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, freePort, installFakeServer, prerequisites, screenshotsAtSizes, startApp, tabOrder, until, waitForFrame } from "./harness.mjs";
import { openBrowserOn, pageLookups } from "./configure-support.mjs";

const missing = prerequisites();
const WL_PROFILE = { uuid: "77777777-6666-4777-8888-000000000054", name: "Listed", tracking_id: randomBytes(16).toString("hex") };
const WL_GROUP = "pve";
const WL_OFFICIAL_PVE = "111|1|1,222|1|0,333|0|0";

describe("configuration page whitelists", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let install;
  let official;
  let filePort;
  const saved = (...p) => join(install, "ShooterGame", "Saved", ...p);
  const win64 = (file) => join(install, "ShooterGame", "Binaries", "Win64", file);
  const staged = () => readFileSync(saved("Config", "WindowsServer", "staging_configs", "GameUserSettings.ini"), "utf8");
  const iniValue = (key) => {
    const line = staged()
      .split(/\r?\n/)
      .find((l) => l.startsWith(`${key}=`));
    return line === undefined ? null : line.slice(key.length + 1);
  };
  const readLines = (file) =>
    readFileSync(file, "utf8")
      .split(/\r?\n/)
      .filter((l) => l !== "");

  before(async () => {
    official = createServer((req, res) => {
      if (req.url === "/asa/OfficialPVECosmeticWhitelist.txt") {
        res.writeHead(200, { "content-type": "text/plain" });
        res.end(WL_OFFICIAL_PVE);
      } else {
        res.writeHead(404, { "content-type": "text/plain" });
        res.end("missing");
      }
    });
    await new Promise((r) => official.listen(0, "127.0.0.1", r));
    app = await startApp();
    install = installFakeServer(app.dir, WL_PROFILE.name);
    const gus = saved("Config", "WindowsServer", "staging_configs", "GameUserSettings.ini");
    writeFileSync(gus, `${readFileSync(gus, "utf8")}[MessageOfTheDay]\r\nMessage="Hi\\nThere"\r\nDuration=30\r\n`);
    writeFileSync(saved("DynamicConfig.txt"), "; weekend rates\nHarvestAmountMultiplier=2.0\n");
    mkdirSync(join(install, "ShooterGame", "Binaries", "Win64"), { recursive: true });
    await app.invoke("create_profile", { profile: { ...WL_PROFILE, install_path: install } });
    await app.invoke("create_global_group", { name: WL_GROUP });
    filePort = await freePort();
    // The server starts on its own port before the switch goes on: the program's own start of it,
    // a moment after launch, would otherwise find the switch on and take the stored port first.
    await app.invoke("start_whitelist_server_cmd", { port: filePort });
    await app.invoke("update_app_setting", { key: "admin_list_server_enabled", update: { value: "true" } });
    await app.invoke("update_app_setting", { key: "official_cosmetic_whitelist_base_url", update: { value: `http://127.0.0.1:${official.address().port}` } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    await new Promise((r) => (official ? official.close(r) : r()));
  });

  const lookups = () => pageLookups(page);
  const card = (name) => page.getByRole("group", { name, exact: true });
  const trigger = (title) => page.getByRole("button", { name: title, exact: true });

  async function open() {
    await page.goto(`${app.origin}/configure?id=${WL_PROFILE.uuid}`);
    await waitForFrame(page);
    await until(async () => await page.locator('input[data-setting-id="rconPort"]').isEnabled(), "the settings loaded");
  }
  async function openSection(title) {
    if ((await trigger(title).getAttribute("aria-expanded")) !== "true") await trigger(title).click();
  }
  async function saveAll() {
    await lookups().manageChanges().click();
    await lookups().newToast("Configuration saved successfully", () => lookups().dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
    await until(async () => await lookups().manageChanges().isDisabled(), "nothing left pending");
  }
  async function addId(title, id) {
    const input = card(title).getByRole("textbox", { name: `${title}: EOS ID to add` });
    await input.fill(id);
    await input.press("Enter");
  }
  const radio = (cardName, label) => card(cardName).getByRole("radio", { name: new RegExp(`^${label}`) });

  it("adds no-check ids trimmed and once, pages them by 20 and saves the list file", async () => {
    await open();
    await openSection("Whitelisting");
    const noCheck = card("Player Join No-Check");
    await noCheck.getByText("No IDs").waitFor();
    assert.ok(await lookups().manageChanges().isDisabled(), "opening the section records nothing");
    assert.deepEqual(await axeViolations(page, '[data-testid="whitelisting-section"]'), []);
    await screenshotsAtSizes(page, "configure-whitelisting");

    await addId("Player Join No-Check", " 0002abc ");
    await addId("Player Join No-Check", "0002abc");
    await noCheck.getByText("(1)").waitFor();
    assert.equal(await noCheck.getByRole("cell", { name: "0002abc", exact: true }).count(), 1);
    for (let i = 1; i < 45; i++) await addId("Player Join No-Check", `id${String(i).padStart(3, "0")}`);
    await noCheck.getByText("(45)").waitFor();
    assert.equal(await noCheck.getByTestId("pager-page").textContent(), "Page 1 of 3");
    await noCheck.getByRole("button", { name: "Last page" }).click();
    assert.equal(await noCheck.locator("tbody tr").count(), 5);

    await noCheck.getByRole("textbox", { name: "Player Join No-Check: EOS ID to add" }).focus();
    const reached = await tabOrder(page, 2);
    assert.deepEqual(reached, ["Add", "Player Join No-Check: search"]);

    await saveAll();
    const ids = readLines(win64("PlayersJoinNoCheckList.txt"));
    assert.equal(ids.length, 45);
    assert.equal(ids[0], "0002abc");
  });

  it("points the admin list at the local file server, which serves the saved ids; an emptied custom address disables it", async () => {
    await open();
    await openSection("Whitelisting");
    const adminCard = "Admin List Server Configuration";
    await card(adminCard).getByText("Online", { exact: true }).waitFor();
    await radio(adminCard, "Local Server").check();
    await card("Admin Whitelist").getByRole("textbox", { name: "Admin Whitelist: EOS ID to add" }).waitFor({ state: "visible" });
    await until(async () => await card("Admin Whitelist").getByRole("textbox", { name: "Admin Whitelist: EOS ID to add" }).isEnabled(), "the admin list editable");
    await addId("Admin Whitelist", "admin-1");
    await saveAll();
    const expected = `http://127.0.0.1:${filePort}/server/${WL_PROFILE.uuid}/AllowedCheaterAccountIDs.txt`;
    assert.equal(iniValue("AdminListURL"), `"${expected}"`);
    assert.deepEqual(readLines(saved("AllowedCheaterAccountIDs.txt")), ["admin-1"]);
    const served = await fetch(expected);
    assert.equal(served.status, 200);
    assert.match(await served.text(), /admin-1/);

    await radio(adminCard, "Custom URL").check();
    const url = card(adminCard).getByRole("textbox", { name: "Admin List URL" });
    await url.fill("https://example.com/admins.txt");
    await url.fill("");
    await until(async () => await radio(adminCard, "Disabled").isChecked(), "the source disabled");
    await radio(adminCard, "Local Server").check();
    await until(async () => await lookups().manageChanges().isDisabled(), "back where it was saved");
  });

  it("edits a global group's admin list, lists it for review and saves it to the group", async () => {
    await open();
    await openSection("Whitelisting");
    const adminCard = "Admin List Server Configuration";
    await radio(adminCard, "Global Group").check();
    const title = `Admin Whitelist (Global: ${WL_GROUP})`;
    await card(title).getByText("No IDs").waitFor();
    await card(adminCard).getByTestId("wl-address").filter({ hasText: `/global/${WL_GROUP}/AllowedCheaterAccountIDs.txt` }).waitFor();
    await addId(title, "group-admin");
    await lookups().manageChanges().click();
    const dialog = lookups().dialog("Manage Configuration Changes");
    await dialog.getByText(`AllowedCheaters (Global: ${WL_GROUP})`).first().waitFor();
    await lookups().newToast("Configuration saved successfully", () => dialog.getByRole("button", { name: "Save Changes" }).click());
    assert.deepEqual(await app.invoke("read_global_whitelist_data", { groupName: WL_GROUP }), ["group-admin"]);
    assert.match(iniValue("AdminListURL"), new RegExp(`/global/${WL_GROUP}/AllowedCheaterAccountIDs.txt"$`));
    // The profile's own list is untouched.
    assert.deepEqual(readLines(saved("AllowedCheaterAccountIDs.txt")), ["admin-1"]);
  });

  it("adds cosmetic mods with their flags, refuses a repeat, and imports the official list", async () => {
    await open();
    await openSection("Whitelisting");
    await radio("Cosmetic Whitelist Configuration", "Local Server").check();
    const editor = card("Cosmetic Whitelist");
    const modId = editor.getByRole("textbox", { name: "Mod ID" });
    await until(async () => await modId.isEnabled(), "the cosmetic list editable");
    await editor.getByRole("checkbox", { name: "Dynamic", exact: true }).uncheck();
    await modId.fill("968851");
    await modId.press("Enter");
    await editor.getByRole("cell", { name: "968851", exact: true }).waitFor();
    await modId.fill("968851");
    await lookups().newToast("This Mod ID already exists in the list", () => modId.press("Enter"));
    await saveAll();
    assert.equal(readFileSync(saved("CosmeticWhitelist.txt"), "utf8"), "968851|0|1");

    await editor.getByRole("button", { name: "Import" }).click();
    await page.getByRole("menuitem", { name: "Official PvE" }).click();
    const dialog = lookups().dialog("Import Official PvE Cosmetic Whitelist");
    await dialog.waitFor();
    assert.equal(await dialog.getByTestId("wl-import-new").textContent(), "+3");
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "configure-cosmetic-import");
    await lookups().newToast("Successfully imported 3 cosmetic mods", () => dialog.getByRole("button", { name: "Import 3 entries" }).click());
    await dialog.waitFor({ state: "hidden" });

    await editor.getByRole("button", { name: "Import" }).click();
    await lookups().newToast("Failed to fetch official whitelist: HTTP error: 404 Not Found", () => page.getByRole("menuitem", { name: "Official PvP" }).click());
    const toastText = await lookups().toast("Failed to fetch official whitelist").last().textContent();
    assert.equal(toastText.split("Failed to fetch official whitelist: ").length, 2, "the prefix shown once");
    await saveAll();
    assert.equal(readFileSync(saved("CosmeticWhitelist.txt"), "utf8"), "968851|0|1,111|1|1,222|1|0,333|0|0");
  });

  it("adds a dynamic setting, keeps the file's comment, and locks the editor with the switch off", async () => {
    await open();
    await openSection("Dynamic Config");
    const section = page.getByTestId("dynamic-config-section");
    await section.getByRole("switch", { name: "Enable Dynamic Config" }).click();
    await radio("Dynamic Config", "Local Server").check();
    const editor = card("Dynamic Config Editor");
    await editor.getByText("Harvest Amount", { exact: true }).waitFor();
    await until(async () => await editor.getByRole("combobox", { name: "Add Setting" }).isEnabled(), "the dynamic editor editable");
    assert.deepEqual(await axeViolations(page, '[data-testid="dynamic-config-section"]'), []);
    await screenshotsAtSizes(page, "configure-dynamic-config");
    await editor.getByRole("combobox", { name: "Add Setting" }).click();
    await page.getByRole("option", { name: "XP Multiplier (XPMultiplier)" }).click();
    await editor.getByRole("button", { name: "Add", exact: true }).click();
    await editor.getByRole("textbox", { name: "XP Multiplier value" }).waitFor();
    await saveAll();
    assert.equal(readFileSync(saved("DynamicConfig.txt"), "utf8"), "; weekend rates\nHarvestAmountMultiplier=2.0\nXPMultiplier=1.0\n");
    assert.equal(iniValue("CustomDynamicConfigUrl"), `"http://127.0.0.1:${filePort}/server/${WL_PROFILE.uuid}/DynamicConfig.txt"`);

    await section.getByRole("switch", { name: "Enable Dynamic Config" }).click();
    await until(async () => await editor.getByRole("textbox", { name: "XP Multiplier value" }).isDisabled(), "the editor locked");
    assert.ok(await radio("Dynamic Config", "Custom URL").isDisabled());
  });

  it("edits the message of the day visually and raw, writing the stored value", async () => {
    await open();
    await openSection("Message of the Day");
    const area = page.getByTestId("motd-area");
    await until(async () => (await area.innerText()) === "Hi\nThere", "two lines shown");
    assert.equal(await area.locator("br").count(), 1);
    assert.ok(await lookups().manageChanges().isDisabled(), "showing the message records nothing");
    assert.deepEqual(await axeViolations(page, '[data-setting-id="motdMessage"]'), []);
    await page.getByRole("tab", { name: "Preview Editor" }).focus();
    assert.deepEqual(await tabOrder(page, 5), ["Color", "Apply", "Remove", "Switch to light background", "Message"]);

    await area.click();
    await page.keyboard.press("Control+A");
    await page.keyboard.type("Hello world");
    await area.evaluate((el) => {
      const text = [...el.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.includes("Hello"));
      const r = document.createRange();
      r.setStart(text, text.textContent.indexOf("Hello"));
      r.setEnd(text, text.textContent.indexOf("Hello") + 5);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
      el.dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));
    });
    await page.getByRole("button", { name: "Apply", exact: true }).click();
    await saveAll();
    assert.equal(iniValue("Message"), '"<RichColor Color=\\"1,0,0,1\\">Hello</> world"');

    // Enter inside the red run splits it in two red runs.
    await area.evaluate((el) => {
      el.focus();
      const text = el.querySelector("span").firstChild;
      const r = document.createRange();
      r.setStart(text, 2);
      r.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(r);
    });
    await page.keyboard.press("Enter");
    await page.getByRole("tab", { name: "Raw Editor" }).click();
    const raw = page.getByRole("textbox", { name: "Message markup" });
    assert.equal(await raw.inputValue(), '<RichColor Color="1,0,0,1">He</>\n<RichColor Color="1,0,0,1">llo</> world');
    await raw.fill("Raw\ntext");
    await saveAll();
    assert.equal(iniValue("Message"), '"Raw\\ntext"');
    await raw.fill("");
    await saveAll();
    assert.ok([null, ""].includes(iniValue("Message")), `cleared: ${iniValue("Message")}`);
  });

  it("with the file server stopped, offers neither local nor global sources and keeps the admin list read-only", async () => {
    await app.invoke("stop_whitelist_server_cmd");
    await open();
    await openSection("Whitelisting");
    const adminCard = "Admin List Server Configuration";
    await card(adminCard).getByText("Offline", { exact: true }).waitFor();
    await until(async () => await radio(adminCard, "Disabled").isEnabled(), "the status read");
    assert.ok(await radio(adminCard, "Local Server").isDisabled());
    assert.ok(await radio(adminCard, "Global Group").isDisabled());
    await card(adminCard).getByText("(server not running)").first().waitFor();
    assert.ok(await card(`Admin Whitelist (Global: ${WL_GROUP})`).getByRole("textbox", { name: /EOS ID to add/ }).isDisabled());
  });
});
