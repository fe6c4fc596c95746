// Starts the real application headless in a temporary folder and drives Debian's Chromium
// against it. Shared by every browser test.
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, chmodSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const requireFromUi = createRequire(join(repoRoot, "ui", "package.json"));
const { chromium } = requireFromUi("playwright-core");

export const appPath = process.env.VAM_APP_PATH || join(repoRoot, "build", "velkor-ark-manager");
export const fakesDir = process.env.VAM_FAKES_DIR || join(dirname(appPath), "fakes");
export const outputDir = process.env.VAM_E2E_OUTPUT || join(dirname(appPath), "e2e-output");
const chromiumPath = process.env.VAM_CHROMIUM || "/usr/bin/chromium";

// Flags that keep the browser off the network and out of the machine's profile.
const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function prerequisites() {
  if (!existsSync(appPath)) return `the application is not built (${appPath})`;
  if (!existsSync(chromiumPath)) return `Chromium is not installed (${chromiumPath})`;
  return null;
}

// The executable is copied into a fresh folder, so it keeps its database and logs there and
// shows that it needs nothing from the source tree.
export async function startApp() {
  const dir = mkdtempSync(join(tmpdir(), "vam-e2e-"));
  const exe = join(dir, "velkor-ark-manager");
  copyFileSync(appPath, exe);
  chmodSync(exe, 0o755);
  const child = spawn(exe, ["--no-window", "--port", "0"], { cwd: dir, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const url = await new Promise((resolveUrl, reject) => {
    const timer = setTimeout(() => reject(new Error(`no UI line within 30 s; output:\n${output}`)), 30_000);
    const onData = (chunk) => {
      output += chunk.toString();
      const m = output.match(/^UI: (http:\/\/127\.0\.0\.1:\d+\/\?token=[^\s]+)$/m);
      if (m) {
        clearTimeout(timer);
        resolveUrl(m[1]);
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", (c) => (output += c.toString()));
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the application exited with ${code} before printing its address:\n${output}`));
    });
  });
  const parsed = new URL(url);
  const token = parsed.searchParams.get("token");
  const origin = parsed.origin;
  return {
    dir,
    url,
    origin,
    token,
    child,
    async invoke(command, args = {}) {
      const res = await fetch(`${origin}/ipc/${encodeURIComponent(command)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify(args),
      });
      const text = await res.text();
      const body = text ? JSON.parse(text) : null;
      if (!res.ok) throw new Error(typeof body === "string" ? body : text);
      return body;
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((r) => {
          const t = setTimeout(() => {
            child.kill("SIGKILL");
            r();
          }, 5000);
          child.on("exit", () => {
            clearTimeout(t);
            r();
          });
        });
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// True when the back end has this command (the reply is anything but "Command ... not found").
export async function hasCommand(app, command, args = {}) {
  try {
    await app.invoke(command, args);
    return true;
  } catch (e) {
    return !/^Command .* not found/.test(String(e.message));
  }
}

export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "vam-e2e-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1500, height: 900 },
  });
  // Any content-security-policy violation on the page is collected for the tests to check.
  await context.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__cspViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  return {
    context,
    async page() {
      const existing = context.pages()[0];
      return existing ?? context.newPage();
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function screenshot(page, name) {
  mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: join(outputDir, `${name}.png`) });
}

// The splash lasts 3 s; the frame's title bar appears after it.
export async function waitForFrame(page) {
  await page.getByTestId("titlebar").waitFor({ state: "visible", timeout: 30_000 });
  // The frame shows while the splash is still fading out above it; a test that looks for the splash
  // later must not see this one.
  await page.getByTestId("splash").waitFor({ state: "detached", timeout: 30_000 });
}
