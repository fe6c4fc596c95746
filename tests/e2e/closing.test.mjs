// Browser tests of closing the window: the close dialog, the tray and quitting.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { axeViolations, prerequisites, screenshotsAtSizes, startApp, startBrowser, tabOrder, until, waitForFrame } from "./harness.mjs";

const missing = prerequisites();

describe("closing and tray", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let closeRequests = 0;

  before(async () => {
    app = await startApp();
    browser = await startBrowser({ setupDone: true });
    page = await browser.page();
    page.on("websocket", (ws) =>
      ws.on("framereceived", ({ payload }) => {
        if (String(payload).includes('"app-close-requested"')) closeRequests += 1;
      }),
    );
    await page.goto(app.url);
    await waitForFrame(page);
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const closeButton = () => page.getByTestId("titlebar").getByRole("button", { name: "Close", exact: true });
  const dialog = () => page.getByRole("dialog", { name: "Close Application" });
  const setTrayOption = async (on) => {
    const settings = await app.invoke("get_app_window_behavior_settings");
    await app.invoke("set_app_window_behavior_settings", { settings: { ...settings, close_to_tray_option: on } });
  };

  it("asks before closing, keeps one dialog for a second request, and Cancel keeps the application", async () => {
    await closeButton().click();
    await dialog().waitFor();
    const text = await dialog().innerText();
    for (const line of [
      "Do you want to quit the application?",
      "Important",
      "If you close the Server Manager:",
      "Automated backups will not run.",
      "RCON scheduled commands will not execute.",
      'Use "Send to Tray" to keep these running in the background.',
    ])
      assert.ok(text.includes(line), `missing "${line}" in:\n${text}`);
    assert.equal(await dialog().getByRole("button", { name: "Send to Tray" }).count(), 0);

    // A second request from outside the page, once the page has heard it.
    await app.invoke("plugin:window|close", { label: "main" });
    await until(() => closeRequests >= 2, "the second close request");
    assert.equal(await page.getByRole("dialog").count(), 1);

    const reached = await tabOrder(page, 4);
    assert.ok(reached.includes("Cancel") && reached.includes("Quit"), `Tab reached ${JSON.stringify(reached)}`);
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "close-dialog");

    await dialog().getByRole("button", { name: "Cancel" }).click();
    await dialog().waitFor({ state: "detached" });
    assert.equal(app.child.exitCode, null, "the application ended");
    assert.equal(await app.invoke("plugin:window|is_visible", { label: "main" }), true);
  });

  it("offers Send to Tray when the option is on, and it hides the window", async () => {
    await setTrayOption(true);
    await closeButton().click();
    await dialog().getByRole("button", { name: "Send to Tray" }).click();
    await dialog().waitFor({ state: "detached" });
    await until(async () => (await app.invoke("plugin:window|is_visible", { label: "main" })) === false, "the hidden window");
    assert.equal(app.child.exitCode, null, "the application ended");
    await app.invoke("plugin:window|show", { label: "main" });
    await setTrayOption(false);
  });

  it("quits with exit code 0", async () => {
    await closeButton().click();
    await dialog().getByRole("button", { name: "Quit" }).click();
    assert.equal(await app.exited(60_000), 0);
  });
});
