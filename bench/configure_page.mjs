// Configuration page against the dashboard: 50 installed profiles, one of them with every INI key of
// the settings catalogue in its files. Reports, in rounds that alternate the two pages, how long an
// in-app visit takes until the General tab (or the full card list) is painted, and on the Dino tab
// with every section open the p95 time from a keystroke in a slider's number box to the next frame,
// against typing into the dashboard's search field; and the same for the settings search palette,
// with every tab's entries and 200 custom INI keys registered, typing real terms with pauses in
// which the results are drawn; medians of the rounds with the spread.
// Run: node bench/configure_page.mjs (VAM_APP_PATH names the program).
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { installFakeServer, repoRoot, startApp, startBrowser, waitForFrame } from "../tests/e2e/harness.mjs";

const PROFILES = 50;
const ROUNDS = 5;
const KEYSTROKES = 40;
const CUSTOM_KEYS = 200;
// Terms typed into the palette a letter at a time; after each the bench waits for the results,
// so the next keystroke also takes the drawn results away.
const PALETTE_TERMS = ["dino", "rcon", "multiplier", "custom", "tame"];
const CATALOGUE = join(repoRoot, "ui", "src", "pages", "configure", "catalogue");

const hex = (n) => n.toString(16).padStart(32, "0");

// Every INI record of the catalogue as a line of its file, sections in first-seen order.
function catalogueFiles() {
  const files = { GameUserSettings: new Map(), Game: new Map() };
  let keys = 0;
  for (const name of readdirSync(CATALOGUE).filter((f) => f.endsWith(".json")))
    for (const r of JSON.parse(readFileSync(join(CATALOGUE, name), "utf8"))) {
      if (r.storage !== "ini") continue;
      const sections = files[r.fileType];
      if (!sections.has(r.section)) sections.set(r.section, []);
      const d = r.defaultValue;
      sections.get(r.section).push(`${r.key}=${d === true ? "True" : d === false ? "False" : (d ?? "")}`);
      keys++;
    }
  const text = (sections) => [...sections].map(([s, lines]) => `[${s}]\r\n${lines.join("\r\n")}\r\n`).join("\r\n");
  return { gus: text(files.GameUserSettings), game: text(files.Game), keys };
}

// An in-app visit of `path`, timed in the page until `selector` matches at least `count` elements
// and the following frame is drawn.
function visit(page, path, selector, count) {
  return page.evaluate(
    ({ path, selector, count }) =>
      new Promise((resolve) => {
        const t0 = performance.now();
        history.pushState({}, "", path);
        dispatchEvent(new PopStateEvent("popstate"));
        const check = () => {
          if (document.querySelectorAll(selector).length >= count) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        check();
      }),
    { path, selector, count },
  );
}

// Keystrokes into the input `selector`, each timed from the input event to the next frame.
// Texts of `null` are pauses: the results of the term typed so far are given time to be drawn.
function keystrokes(page, selector, texts) {
  return page.evaluate(
    ({ selector, texts }) =>
      (async () => {
        const input = document.querySelector(selector);
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
        const out = [];
        for (const text of texts) {
          if (text === null) {
            await new Promise((r) => setTimeout(r, 450));
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            continue;
          }
          await new Promise((r) => setTimeout(r, 30));
          out.push(
            await new Promise((resolve) => {
              const t0 = performance.now();
              setter.call(input, text);
              input.dispatchEvent(new Event("input", { bubbles: true }));
              requestAnimationFrame(() => resolve(performance.now() - t0));
            }),
          );
        }
        return out;
      })(),
    { selector, texts },
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];
const spread = (xs) => Math.max(...xs) - Math.min(...xs);

const app = await startApp();
const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
try {
  const { gus, game, keys } = catalogueFiles();
  let target = "";
  for (let i = 0; i < PROFILES; i++) {
    const install = installFakeServer(app.dir, `bench-${i}`);
    const uuid = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    if (i === 0) {
      target = uuid;
      const staging = join(install, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs");
      const custom = Array.from({ length: CUSTOM_KEYS }, (_, k) => `BenchKey${k}=Value${k}`).join("\r\n");
      writeFileSync(join(staging, "GameUserSettings.ini"), `${gus}\r\n[/Script/BenchPlugin.Custom]\r\n${custom}\r\n`);
      writeFileSync(join(staging, "Game.ini"), game);
    }
    await app.invoke("create_profile", { profile: { uuid, name: `Bench ${String(i).padStart(2, "0")}`, install_path: install, tracking_id: hex(i + 1) } });
  }
  const page = await browser.page();
  await page.goto(app.url);
  await waitForFrame(page);
  await page.getByTestId("server-card").nth(PROFILES - 1).waitFor();

  const configureMs = [];
  const dashboardMs = [];
  for (let r = 0; r < ROUNDS; r++) {
    configureMs.push(await visit(page, `/configure?id=${target}`, '.settings-accordion-panel input[data-setting-id="sessionName"]', 1));
    dashboardMs.push(await visit(page, "/", '[data-testid="server-card"]', PROFILES));
  }

  const typeDashboard = [];
  const typeSlider = [];
  const texts = Array.from({ length: KEYSTROKES }, (_, i) => String((i % 9) + 1).repeat((i % 3) + 1));
  for (let r = 0; r < ROUNDS; r++) {
    await visit(page, "/", '[data-testid="server-card"]', PROFILES);
    typeDashboard.push(p95(await keystrokes(page, 'input[placeholder="Search profiles, maps..."]', texts)));
    await keystrokes(page, 'input[placeholder="Search profiles, maps..."]', [""]);
    await visit(page, `/configure?id=${target}`, '.settings-accordion-panel input[data-setting-id="sessionName"]', 1);
    await page.getByRole("tab", { name: "Dino", exact: true }).click();
    const closed = page.locator('.settings-accordion-trigger[aria-expanded="false"]');
    while ((await closed.count()) > 0) await closed.first().click();
    typeSlider.push(p95(await keystrokes(page, 'div[data-setting-id="maxTamedDinos"] .slider-box', texts)));
    // Back to the loaded value, so that the next visit leaves a clean page.
    await keystrokes(page, 'div[data-setting-id="maxTamedDinos"] .slider-box', ["5000"]);
  }

  // Each term typed a letter at a time, a pause after it, then cleared; as many keystrokes as above.
  const paletteTexts = [];
  while (paletteTexts.filter((t) => t !== null).length < KEYSTROKES)
    for (const term of PALETTE_TERMS) {
      for (let n = 1; n <= term.length; n++) paletteTexts.push(term.slice(0, n));
      paletteTexts.push(null, "", null);
    }
  const typePalette = [];
  for (let r = 0; r < ROUNDS; r++) {
    // By way of the dashboard: a visit of the page it is on would not draw the page afresh.
    await visit(page, "/", '[data-testid="server-card"]', PROFILES);
    await visit(page, `/configure?id=${target}`, '.settings-accordion-panel input[data-setting-id="sessionName"]', 1);
    await page.keyboard.press("Control+k");
    await page.getByPlaceholder("Search settings...").waitFor();
    typePalette.push(p95(await keystrokes(page, '[data-testid="search-palette"] input', paletteTexts)));
    await page.keyboard.press("Escape");
  }

  const result = {
    iniKeys: keys,
    profiles: PROFILES,
    configurePaintMedianMs: median(configureMs),
    configurePaintSpreadMs: spread(configureMs),
    dashboardPaintMedianMs: median(dashboardMs),
    dashboardPaintSpreadMs: spread(dashboardMs),
    paintRatio: median(configureMs) / median(dashboardMs),
    sliderKeyP95MedianMs: median(typeSlider),
    sliderKeyP95SpreadMs: spread(typeSlider),
    searchKeyP95MedianMs: median(typeDashboard),
    searchKeyP95SpreadMs: spread(typeDashboard),
    keyRatio: median(typeSlider) / median(typeDashboard),
    customKeys: CUSTOM_KEYS,
    paletteKeyP95MedianMs: median(typePalette),
    paletteKeyP95SpreadMs: spread(typePalette),
    paletteKeyRatio: median(typePalette) / median(typeDashboard),
  };
  console.log(JSON.stringify(result));
  const ok = result.paintRatio <= 1.5 && result.keyRatio <= 1.25 && result.paletteKeyRatio <= 1.25;
  console.log(ok ? "within the targets" : "OUTSIDE the targets");
  process.exitCode = ok ? 0 : 1;
} finally {
  await browser.close();
  await app.stop();
}
