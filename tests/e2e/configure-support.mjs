// What the configuration page's browser tests share: the application run as an unprivileged user
// (so that a read-only folder refuses its writes), a browser on it, and the page's common lookups.
import { execFileSync } from "node:child_process";
import { chownSync } from "node:fs";
import { startApp, startBrowser, until, waitForFrame } from "./harness.mjs";

export const NOBODY = 65534;
// Under root the program runs as nobody; under any other account it is unprivileged already and
// runs as that account, whose files these are.
const root = process.getuid?.() === 0;

// Hands files to the account the program runs as (`chown`'s arguments).
export function chownForApp(args) {
  if (root) execFileSync("chown", args);
}

// `env` adds variables, given the instance's folder.
export function startUnprivilegedApp(env = () => ({})) {
  if (!root) return startApp({ env });
  return startApp({
    wrap: ["setpriv", `--reuid=${NOBODY}`, `--regid=${NOBODY}`, "--clear-groups"],
    prepare: (dir) => chownSync(dir, NOBODY, NOBODY),
    env: (dir) => ({ USER: "nobody", USERNAME: "nobody", ...env(dir) }),
  });
}

export async function openBrowserOn(app) {
  const browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
  const page = await browser.page();
  await page.goto(app.url);
  await waitForFrame(page);
  return { browser, page };
}

export function pageLookups(page) {
  const toast = (text) => page.locator("[data-sonner-toast]").filter({ hasText: text });
  return {
    toast,
    dialog: (name) => page.getByRole("dialog", { name }),
    button: (name) => page.getByRole("button", { name, exact: true }),
    manageChanges: () => page.getByRole("button", { name: "Manage Changes", exact: true }),
    // Runs `action` and waits for a toast with `text` that was not there before it. The toasts
    // present are marked rather than counted: one of them timing out meanwhile would leave the
    // count unchanged when the new one comes.
    async newToast(text, action) {
      await page.evaluate(() => document.querySelectorAll("[data-sonner-toast]").forEach((t) => t.setAttribute("data-seen-before", "")));
      await action();
      const fresh = page.locator("[data-sonner-toast]:not([data-seen-before])").filter({ hasText: text });
      await until(async () => (await fresh.count()) > 0, `a new toast "${text}"`);
    },
  };
}

// Saves every pending change through the page's review dialog and waits until none is left.
export async function saveAllChanges(page) {
  const lookups = pageLookups(page);
  await lookups.manageChanges().click();
  await lookups.newToast("Configuration saved successfully", () => lookups.dialog("Manage Configuration Changes").getByRole("button", { name: "Save Changes" }).click());
  await until(async () => await lookups.manageChanges().isDisabled(), "nothing left pending");
}
