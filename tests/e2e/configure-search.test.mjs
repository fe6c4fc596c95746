// Browser tests of the configuration page's settings search: the palette by keyboard, the way to
// a found setting (tab, section, scroll, pulse), and every fixed search entry leading to its field.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { copyFileSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { axeViolations, installFakeServer, killServersOf, prerequisites, repoRoot, screenshotsAtSizes, until, waitForFrame } from "./harness.mjs";
import { chownForApp, NOBODY, openBrowserOn, startUnprivilegedApp } from "./configure-support.mjs";

const missing = prerequisites();
const FIXTURES = join(repoRoot, "tests", "data", "config");
const SEARCH_DATA = join(repoRoot, "ui", "src", "pages", "configure", "search");
const MAIN = { uuid: "77777777-8888-4999-8aaa-000000000001", name: "Searched", tracking_id: randomBytes(16).toString("hex") };
// The registration order of the tab files; of two entries with one id the later one holds.
const REGISTRY_ORDER = ["general", "cluster", "dino", "rules", "player", "environment", "structures", "overrides"];
function searchEntries() {
  const byId = new Map();
  for (const name of REGISTRY_ORDER) {
    const reg = JSON.parse(readFileSync(join(SEARCH_DATA, `${name}.json`), "utf8"));
    for (const s of reg.sections)
      for (const e of s.items) {
        byId.delete(e.id);
        byId.set(e.id, { ...e, tab: reg.tab, section: s.section, accordionValue: s.accordionValue });
      }
  }
  return [...byId.values()];
}

const TAB_LABELS = { general: "General", rules: "Rules", player: "Player", dino: "Dino", environment: "Environment", structures: "Structures", cluster: "Cluster", overrides: "Overrides" };

// Whether an element carrying the id (as its id or data-setting-id) lies inside the window.
function settingInView(page, id) {
  return page.evaluate((id) => {
    const el = document.getElementById(id) ?? document.querySelector(`[data-setting-id="${CSS.escape(id)}"]`);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < window.innerHeight;
  }, id);
}

describe("configuration page settings search", { skip: missing ?? false, timeout: 900_000 }, () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startUnprivilegedApp();
    const install = installFakeServer(app.dir, MAIN.name);
    const config = join(install, "ShooterGame", "Saved", "Config", "WindowsServer");
    const settings = readFileSync(join(FIXTURES, "GameUserSettings.real.ini"), "utf8");
    writeFileSync(join(config, "GameUserSettings.ini"), settings);
    // An admin list address, so that its refresh interval is shown; and a section of a plugin.
    const staged = settings.replace("[ServerSettings]\r\n", '[ServerSettings]\r\nAdminListURL="https://example.com/admins.txt"\r\n');
    assert.notEqual(staged, settings);
    writeFileSync(join(config, "staging_configs", "GameUserSettings.ini"), `${staged}\r\n[MyPlugin]\r\nEnabled=True\r\n`);
    copyFileSync(join(FIXTURES, "Game.real.ini"), join(config, "staging_configs", "Game.ini"));
    chownForApp(["-R", `${NOBODY}:${NOBODY}`, join(app.dir, "servers")]);
    await app.invoke("create_profile", { profile: { ...MAIN, install_path: install } });
    ({ browser, page } = await openBrowserOn(app));
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    killServersOf(MAIN.tracking_id);
  });

  async function open(p = page) {
    await p.goto(`${app.origin}/configure?id=${MAIN.uuid}`);
    await waitForFrame(p);
    await until(async () => await p.locator('input[data-setting-id="rconPort"]').isEnabled(), "the settings loaded");
  }
  const palette = (p = page) => p.getByTestId("search-palette");
  const input = (p = page) => p.getByPlaceholder("Search settings...");
  const option = (id, p = page) => p.locator(`[cmdk-item][data-value="${id}"]`);
  const groups = () => palette().locator("[cmdk-group-heading]").allTextContents();

  it("opens with Ctrl+K, finds RCON settings under General and takes the operator to one", async () => {
    await open();
    // Closed first, so that the choice must open it.
    await page.getByRole("button", { name: "Server Settings", exact: true }).click();
    await page.locator('input[data-setting-id="rconPort"]').waitFor({ state: "detached" });

    await page.keyboard.press("Control+k");
    await input().waitFor();
    await palette().getByText("Start typing to search settings...").waitFor();
    await input().fill("   ");
    await palette().getByText("Start typing to search settings...").waitFor();
    await input().fill("rcon");
    await option("rconPort").waitFor();
    assert.deepEqual(await groups(), ["General"]);
    for (const label of ["RCON Port", "Enable RCON"]) assert.equal(await palette().locator(".search-result-label").getByText(label, { exact: true }).count(), 1, label);
    assert.ok(await option("serverRconOutputTribeLogs").isVisible(), "a logging entry whose keywords name RCON");
    assert.deepEqual(await axeViolations(page, '[data-testid="search-palette"]'), []);
    await screenshotsAtSizes(page, "configure-search-palette");

    // Times the pulse in the page: from the class's arrival on the field to its departure.
    const pulse = page.evaluate(
      () =>
        new Promise((resolve) => {
          let added = 0;
          const watch = new MutationObserver(() => {
            const el = document.querySelector('[data-setting-id="rconPort"].search-highlight-pulse');
            if (el && !added) added = performance.now();
            else if (!el && added) {
              watch.disconnect();
              resolve(performance.now() - added);
            }
          });
          watch.observe(document.body, { subtree: true, attributes: true, attributeFilter: ["class"], childList: true });
        }),
    );
    await option("rconPort").click();
    await palette().waitFor({ state: "detached" });
    await page.locator('[data-setting-id="rconPort"].search-highlight-pulse').first().waitFor();
    assert.ok(await settingInView(page, "rconPort"), "the field is scrolled into view");
    assert.equal(await page.getByRole("button", { name: "Server Settings", exact: true }).getAttribute("aria-expanded"), "true");
    const pulsed = await pulse;
    assert.ok(pulsed >= 2_900 && pulsed < 10_000, `the pulse lasted ${pulsed} ms`);

    await page.keyboard.press("Control+k");
    await input().fill("zzzz");
    await palette().getByText("No settings found.").waitFor();
    await page.keyboard.press("Control+k");
    await palette().waitFor({ state: "detached" });
    await page.keyboard.press("Control+k");
    assert.equal(await input().inputValue(), "");
    await palette().getByText("Start typing to search settings...").waitFor();
    await page.keyboard.press("Escape");
    await palette().waitFor({ state: "detached" });
  });

  it("is worked by keyboard alone and finds custom INI keys by section and value", async () => {
    await open();
    const button = page.getByRole("button", { name: "Search Settings", exact: true });
    await button.focus();
    await page.keyboard.press("Enter");
    await input().waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Search settings...");
    await page.keyboard.type("myplugin");
    await option("custom-ini|GameUserSettings|MyPlugin|Enabled").waitFor();
    await option("custom-ini-section|GameUserSettings|MyPlugin").waitFor();
    await input().fill("true");
    await option("custom-ini|GameUserSettings|MyPlugin|Enabled").waitFor();
    assert.match(await option("custom-ini|GameUserSettings|MyPlugin|Enabled").textContent(), /MyPlugin → Enabled = True/);
    // Tab goes on to the clear button and the close key; the clear button empties the term.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("title")), "Clear search");
    await page.keyboard.press("Enter");
    assert.equal(await input().inputValue(), "");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("placeholder")), "Search settings...", "the input has the focus back");
    await page.keyboard.type("session name");
    await option("sessionName").waitFor();
    await until(async () => (await option("sessionName").getAttribute("data-selected")) === "true", "the first match selected");
    await page.keyboard.press("Enter");
    await palette().waitFor({ state: "detached" });
    await page.locator('[data-setting-id="sessionName"].search-highlight-pulse').first().waitFor();
    assert.notEqual(await page.locator('[data-setting-id="sessionName"]').count(), 0);
  });

  it("leads every search entry to an element of its id on its tab", async () => {
    const entries = searchEntries();
    const failures = [];
    await open();
    for (const tab of REGISTRY_ORDER) {
      const own = entries.filter((e) => e.tab === tab);
      const tabButton = page.getByRole("tab", { name: TAB_LABELS[tab], exact: true });
      // The palette takes the operator to the tab by one of its entries, the whole way.
      const first = own[0];
      await page.keyboard.press("Control+k");
      await input().fill(first.label);
      await option(first.id).click();
      await palette().waitFor({ state: "detached" });
      try {
        await until(async () => (await tabButton.getAttribute("aria-selected")) === "true" && (await settingInView(page, first.id)), `${first.id} in view`, 5_000);
      } catch {
        failures.push(`${tab} / ${first.section} / ${first.id}`);
        await tabButton.click();
      }
      // Then every entry of the tab in one look: its section opened the way the search opens it,
      // and an element of its id drawn inside that section of the tab on show.
      const missing = await page.evaluate(
        async ({ list, label }) => {
          const esc = (v) => CSS.escape(v);
          const tabEl = [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === label && t.getAttribute("aria-selected") === "true");
          const panel = tabEl && document.querySelector(`[role="tabpanel"][aria-labelledby="${esc(tabEl.id)}"]`);
          if (!panel) return list.map((e) => e.where);
          const itemOf = (value) => panel.querySelector(`[data-accordion-value="${esc(value)}"]`)?.closest("[data-state]") ?? null;
          for (const value of new Set(list.map((e) => e.accordionValue).filter(Boolean))) {
            const item = itemOf(value);
            if (item && item.getAttribute("data-state") !== "open") item.querySelector("button[aria-expanded]")?.click();
          }
          const lost = () =>
            list.filter((e) => {
              const el = panel.querySelector(`[id="${esc(e.id)}"]`) ?? panel.querySelector(`[data-setting-id="${esc(e.id)}"]`);
              if (!el) return true;
              if (e.accordionValue && !itemOf(e.accordionValue)?.contains(el)) return true;
              const r = el.getBoundingClientRect();
              return r.width === 0 || r.height === 0;
            });
          // The opened sections draw over the next frames.
          const deadline = performance.now() + 5_000;
          let left = lost();
          while (left.length && performance.now() < deadline) {
            await new Promise((r) => setTimeout(r, 100));
            left = lost();
          }
          return left.map((e) => e.where);
        },
        { list: own.map((e) => ({ id: e.id, accordionValue: e.accordionValue, where: `${tab} / ${e.section} / ${e.id}` })), label: TAB_LABELS[tab] },
      );
      failures.push(...missing);
    }
    assert.deepEqual(failures, []);
  });
});
