// Browser test of the title bar's layout: the window title gives way to the badges, so that every
// badge stays readable in a narrow window, and stays centred in a wide one.
import assert from "node:assert/strict";
import { join } from "node:path";
import { mkdirSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { outputDir, prerequisites, startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();

describe("title bar", { skip: missing ?? false, timeout: 120_000 }, () => {
  let app;
  let browser;
  let page;

  before(async () => {
    app = await startApp();
    // Every badge that can show at once on a fresh instance, the player count too.
    const settings = await app.invoke("get_app_window_behavior_settings");
    await app.invoke("set_app_window_behavior_settings", {
      settings: { ...settings, show_admin_badge: true, show_eos_badge: true, show_steamcmd_badge: true, show_plugin_update_badge: true, show_player_count_badge: true },
    });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1280, height: 800 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  // The boxes of the badges shown, the title and the window buttons, and whether any text is cut.
  const layout = () =>
    page.evaluate(() => {
      const box = (el) => {
        const r = el.getBoundingClientRect();
        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      };
      const bar = document.querySelector('[data-testid="titlebar"]');
      const badges = [...bar.querySelectorAll(".badges .badge")]
        .filter((b) => b.getBoundingClientRect().width > 0)
        .map((b) => ({ text: b.textContent.trim(), ...box(b), cut: b.scrollWidth > b.clientWidth + 1 }));
      const title = bar.querySelector('[data-testid="titlebar-title"]');
      return {
        badges,
        title: { ...box(title), cut: title.scrollWidth > title.clientWidth + 1 },
        controls: box(bar.querySelector(".window-controls")),
      };
    });
  const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

  it("keeps every badge clear of the title at 1024, 1280 and 1920 px", async () => {
    await page.getByTestId("titlebar").getByText("Setup Required").waitFor();
    await page.getByTestId("version-badge").waitFor();
    mkdirSync(outputDir, { recursive: true });
    for (const width of [1024, 1280, 1920]) {
      await page.setViewportSize({ width, height: 800 });
      await until(async () => (await page.evaluate(() => window.innerWidth)) === width, `the width ${width}`);
      const { badges, title, controls } = await layout();
      assert.ok(badges.length >= 3, `badges at ${width}: ${JSON.stringify(badges)}`);
      for (const b of badges) {
        assert.ok(!overlap(b, title), `"${b.text}" under the title at ${width} px: ${JSON.stringify({ b, title })}`);
        assert.ok(!overlap(b, controls), `"${b.text}" under the window buttons at ${width} px`);
        assert.ok(!b.cut && b.right <= width, `"${b.text}" cut at ${width} px`);
      }
      assert.ok(!overlap(title, controls), `the title under the window buttons at ${width} px`);
      if (width === 1920) {
        // With room to spare the title is whole and centred in the window.
        assert.ok(!title.cut, "the title cut at 1920 px");
        assert.ok(Math.abs((title.left + title.right) / 2 - width / 2) < 2, `the title off centre: ${JSON.stringify(title)}`);
      }
      await page.getByTestId("titlebar").screenshot({ path: join(outputDir, `titlebar-${width}.png`) });
      await page.screenshot({ path: join(outputDir, `titlebar-page-${width}x800.png`) });
    }
  });
});
