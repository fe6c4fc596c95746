// Starts the real application headless in a temporary folder and drives Debian's Chromium
// against it. Shared by every browser test.
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, linkSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, chmodSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { createServer as createTcpServer } from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { storedZip } from "./zip.mjs";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
const requireFromUi = createRequire(join(repoRoot, "ui", "package.json"));
const { chromium } = requireFromUi("playwright-core");

export const appPath = process.env.VAM_APP_PATH || join(repoRoot, "build", "velkor-ark-manager");
export const fakesDir = process.env.VAM_FAKES_DIR || join(dirname(appPath), "fakes");
export const outputDir = process.env.VAM_E2E_OUTPUT || join(dirname(appPath), "e2e-output");
// Debian's headless shell of Chromium when it is there: the same engine without the full browser's
// own window and views, about a sixth less processor time per test than `chromium --headless`.
const chromiumPath =
  process.env.VAM_CHROMIUM ||
  ["/usr/bin/chromium-headless-shell", "/usr/bin/chromium"].find((p) => existsSync(p)) ||
  "/usr/bin/chromium";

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
  // The full browser's headless mode (VAM_CHROMIUM=/usr/bin/chromium) builds its own window too,
  // and preloads the address bar's suggestion popup as a page of its own in an extra renderer:
  // about a second of processor time per launch, for a popup these tests never open. A
  // --disable-features of ours replaces the one Playwright passes, so Playwright's list
  // (playwright-core 1.66) is repeated here.
  `--disable-features=${[
    "AimEnabled",
    "AvoidCorsURLLoaderRestartOnRedirect",
    "AvoidUnnecessaryBeforeUnloadCheckSync",
    "DestroyProfileOnBrowserClose",
    "HttpsFirstBalancedModeAutoEnable",
    "HttpsUpgrades",
    "LensOverlay",
    "MediaRouter",
    "NetworkTimeServiceQuerying",
    "OptimizationHints",
    "PaintHolding",
    "PreconnectToSearch",
    "SuppressFullscreenFromUnfocusedView",
    "TcpPortRandomizationWin",
    "ThirdPartyStoragePartitioning",
    "WebUIOmniboxPopup",
    "WebUIOmniboxAimPopup",
  ].join(",")}`,
];

export function prerequisites() {
  if (!existsSync(appPath)) return missingTool(`the application is not built (${appPath})`);
  if (!existsSync(chromiumPath)) return missingTool(`Chromium is not installed (${chromiumPath})`);
  return null;
}

// A file whose tools are missing skips itself, unless the run has installed every tool the tests
// use and says so (scripts/test sets VAM_TESTS_REQUIRE_TOOLS=1): then the file fails, so a missing
// package cannot pass unseen. The reason, or null.
export function missingTool(reason) {
  const required = !["", "0"].includes(process.env.VAM_TESTS_REQUIRE_TOOLS ?? "");
  if (reason && required) throw new Error(`VAM_TESTS_REQUIRE_TOOLS is set: ${reason}`);
  return reason ?? null;
}

// What each application of this file printed: its folder goes when it stops, so a file that failed
// leaves the output in the output folder (<file>-app-<n>.log) for the failure to be read after.
const appOutputs = [];
process.on("exit", (code) => {
  if (!code) return;
  const name = basename(process.argv[1] ?? "browser-test", ".test.mjs");
  try {
    mkdirSync(outputDir, { recursive: true });
    appOutputs.forEach((text, i) => writeFileSync(join(outputDir, `${name}-app-${i + 1}.log`), text()));
  } catch (e) {
    console.error(`the application's output could not be kept: ${e.message}`);
  }
});

// The executable is placed in a fresh folder (a hard link where the file system allows one: the
// instrumented build is large, and two tests run at a time), so it keeps its database and logs there and
// shows that it needs nothing from the source tree. Its desktop configuration and its start-up units
// lie in that folder too, unless `env` (an object, or a function of the folder) names another;
// `prepare(dir)` runs before it starts; `wrap` is a command that starts the program in its stead
// (another user's, for instance), the program and its arguments appended; `port` fixes the page
// server's port (a restart that keeps the page's origin, and so its local storage); `folder` puts
// the program, with its database, in a folder of that name inside it (`programDir`).
export async function startApp({ env = {}, prepare, wrap = [], port = 0, folder } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "vam-e2e-"));
  const programDir = folder ? join(dir, folder) : dir;
  mkdirSync(programDir, { recursive: true });
  const exe = join(programDir, "velkor-ark-manager");
  try {
    linkSync(appPath, exe);
  } catch {
    copyFileSync(appPath, exe);
    chmodSync(exe, 0o755);
  }
  await prepare?.(dir);
  const argv = [...wrap, exe, "--no-window", "--port", String(port)];
  const child = spawn(argv[0], argv.slice(1), {
    cwd: dir,
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      ...process.env,
      XDG_CONFIG_HOME: join(dir, "config"),
      VAM_SYSTEMD_UNIT_DIR: join(dir, "systemd"),
      // The servers' plugin pipes too: in the user's one pipe folder, two programs whose profiles
      // share a uuid (the same test in two runs at once) would take each other's pipes. A program
      // run as another user keeps that user's folder, which it can make.
      ...(wrap.length ? {} : { VAM_PIPE_DIR: join(dir, "pipes") }),
      ...(typeof env === "function" ? env(dir) : env),
    },
  });
  let output = "";
  appOutputs.push(() => output);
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
    programDir,
    url,
    origin,
    token,
    child,
    // What the program printed so far, each image of a restart in place after the one before.
    output: () => output,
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
    // The exit code once the process has ended (it may have ended already).
    exited(timeoutMs = 30_000) {
      if (child.exitCode !== null) return Promise.resolve(child.exitCode);
      return new Promise((resolveCode, reject) => {
        const t = setTimeout(() => reject(new Error(`the application still runs after ${timeoutMs} ms`)), timeoutMs);
        child.on("exit", (code) => {
          clearTimeout(t);
          resolveCode(code);
        });
      });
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
      // A game server the test left running outlives the manager by design; it goes with the
      // folder it runs from, so it holds no port for the files after this one.
      killProcessesWhere((args) => args[0].startsWith(`${dir}/`));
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

// A game-server installation under `root` with the fake game server as its executable, ready for
// the manager to start: its settings are staged where the manager copies them from.
// Each fake installation gets a game port of its own (7781, 7783, ...): the manager refuses to start
// a server on a port another running profile uses, and the dashboard names a profile on another's
// ports, so none may share the default 7777 of a profile without launch options either.
let fakeInstalls = 0;

export function installFakeServer(root, name, knobs = { startup_delay_ms: 300 }) {
  const install = join(root, "servers", name);
  const bin = join(install, "ShooterGame", "Binaries", "Win64");
  const config = join(install, "ShooterGame", "Saved", "Config", "WindowsServer");
  mkdirSync(bin, { recursive: true });
  mkdirSync(join(config, "staging_configs"), { recursive: true });
  copyFileSync(join(fakesDir, "ark_server"), join(bin, "ArkAscendedServer.exe"));
  chmodSync(join(bin, "ArkAscendedServer.exe"), 0o755);
  writeFileSync(join(bin, "fake_ark_server.json"), JSON.stringify(knobs));
  const settings = "[ServerSettings]\r\nRCONEnabled=False\r\n";
  writeFileSync(join(config, "GameUserSettings.ini"), settings);
  writeFileSync(join(config, "staging_configs", "GameUserSettings.ini"), settings);
  const launch = {
    map_argument: "TheIsland_WP",
    arguments: { listen: true, Port: String(7781 + 2 * fakeInstalls++), WinLiveMaxPlayers: "70" },
    custom_arguments: { question_mark_commands: [], dash_commands: [] },
  };
  writeFileSync(join(install, "ShooterGame", "Saved", "Config", "CommandLineArgs.json"), JSON.stringify(launch, null, 2));
  return install;
}

export function freePort() {
  return new Promise((resolve) => {
    const s = createTcpServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// RCON on with an admin password, in the live and the staged settings.
export function enableRcon(install, port) {
  const text = `[ServerSettings]\r\nRCONEnabled=True\r\nRCONPort=${port}\r\nServerAdminPassword=secret\r\n`;
  const config = join(install, "ShooterGame", "Saved", "Config", "WindowsServer");
  writeFileSync(join(config, "GameUserSettings.ini"), text);
  writeFileSync(join(config, "staging_configs", "GameUserSettings.ini"), text);
  mkdirSync(join(install, "ShooterGame", "Content"), { recursive: true });
}

export function transcript(install) {
  const file = join(install, "ShooterGame", "Binaries", "Win64", "fake_ark_server.transcript.jsonl");
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((l) => JSON.parse(l));
}

// Ends every process whose command line passes `matches` (its arguments): the servers the manager
// started are not children of the test.
function killProcessesWhere(matches) {
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    let cmdline = "";
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
    } catch {
      continue;
    }
    if (matches(cmdline.split("\0"))) {
      try {
        process.kill(Number(pid), "SIGKILL");
      } catch {
        // already gone
      }
    }
  }
}

// Ends every process that carries the manager's marker for `trackingId`.
export function killServersOf(trackingId) {
  killProcessesWhere((args) => args.includes(`-as${trackingId}`));
}

// `timezoneId` reads the page's clock in that zone (an IANA name) instead of the machine's.
// `certificateCheck` lets the start-up root certificate question open; otherwise the profile holds a
// fresh "Remind me later", so a host whose trust store or network makes the check ask never covers
// another test's page. The splash shows for `splashMs` instead of its 3 s, which most tests only wait
// out on every load; `fullSplash` keeps the operator's. CSS animations and transitions end at once
// unless `animations` is set: every frame of a spinner, a toast sliding in or a page fading in is
// drawn in software here, which took about a sixth of the processor time of a file, and no test
// looks at a frame in between (an animation still starts and ends, so its events still fire).
export async function startBrowser({
  viewport = { width: 1500, height: 900 },
  setupDone = false,
  timezoneId,
  certificateCheck = false,
  fullSplash = false,
  splashMs = 150,
  animations = false,
  elevationQuestion = false,
  httpCache = false,
} = {}) {
  const profile = mkdtempSync(join(tmpdir(), "vam-e2e-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    ...(timezoneId ? { timezoneId } : {}),
  });
  if (!fullSplash) await context.addInitScript((ms) => (window.vamSplashMs = ms), splashMs);
  if (!animations)
    await context.addInitScript(() => {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync(
        "*, *::before, *::after { animation-duration: 0s !important; animation-delay: 0s !important; animation-iteration-count: 1 !important; transition-duration: 0s !important; transition-delay: 0s !important; }",
      );
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    });
  // A program run by an account other than root offers an elevated restart above the page two
  // seconds after the frame shows, whenever that falls in a test; only the tests of that question
  // (`elevationQuestion`) let it come. A route turns the context's HTTP cache off, so with
  // `httpCache` (for a benchmark of what an operator's browser loads) the page's own fetch answers.
  if (!elevationQuestion && httpCache)
    await context.addInitScript(() => {
      const fetch = window.fetch.bind(window);
      window.fetch = (input, init) =>
        String(input).endsWith("/ipc/check_elevation_requirement")
          ? Promise.resolve(new Response("false", { status: 200, headers: { "content-type": "application/json" } }))
          : fetch(input, init);
    });
  else if (!elevationQuestion)
    await context.route("**/ipc/check_elevation_requirement", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: "false" }),
    );
  // A web-view profile that went through the first-run setup before.
  if (setupDone) await context.addInitScript(() => window.localStorage.setItem("first_time_setup_completed", "true"));
  if (!certificateCheck)
    await context.addInitScript(() =>
      window.localStorage.setItem("awsCertificateNoticeDismissedAt", String(Date.now())),
    );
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

const axeSource = readFileSync(requireFromUi.resolve("axe-core/axe.min.js"), "utf8");

// The accessibility rules broken inside `selector` (ids and the first offending element of each),
// checked by axe; the engine is put into the page through the debugging channel, which the page's
// script policy does not govern.
export async function axeViolations(page, selector) {
  await page.evaluate(axeSource);
  return page.evaluate(async (sel) => {
    const result = await window.axe.run(sel, { resultTypes: ["violations"] });
    return result.violations.map((v) => `${v.id}: ${v.nodes[0]?.html ?? ""}`);
  }, selector);
}

// Collects into `into` the name of every command the page calls, in order.
export function recordCommands(page, into = []) {
  page.on("request", (r) => {
    const m = new URL(r.url()).pathname.match(/^\/ipc\/(.+)$/);
    if (m) into.push(decodeURIComponent(m[1]));
  });
  return into;
}

// The application's clipboard text; "" while it holds none, as when a copy the page asked for has
// not reached it yet (a read then answers "the clipboard holds no text").
export async function clipboardText(app) {
  try {
    return await app.invoke("clipboard_manager_custom", { command: "read-text" });
  } catch (e) {
    if (String(e.message).includes("the clipboard holds no text")) return "";
    throw e;
  }
}

// Polls `check` until it holds; every wait of these tests is on a condition.
export async function until(check, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Closes every toast on the page and waits until none is left. A toast under a modal dialog
// cannot be clicked: it is not waited on for the click's own time limit but left to go by itself,
// with the pointer away from the toasts so that hovering does not hold them.
export async function dismissToasts(page) {
  for (const close of await page.locator("[data-sonner-toast] [data-close-button]").all()) await close.click({ timeout: 1_000 }).catch(() => {});
  await page.mouse.move(0, 0);
  await until(async () => (await page.locator("[data-sonner-toast]").count()) === 0, "the toasts to go");
}

// The labels of the elements that Tab reaches, in order, up to `count` presses.
export async function tabOrder(page, count) {
  const seen = [];
  for (let i = 0; i < count; i++) {
    await page.keyboard.press("Tab");
    seen.push(await page.evaluate(() => document.activeElement?.getAttribute("aria-label") || document.activeElement?.textContent?.trim() || ""));
  }
  return seen;
}

// Screenshots of the page at the two window sizes the dialogs are checked at.
export async function screenshotsAtSizes(page, name) {
  const before = page.viewportSize();
  for (const [width, height] of [
    [1600, 1000],
    [1024, 700],
  ]) {
    await page.setViewportSize({ width, height });
    await screenshot(page, `${name}-${width}x${height}`);
  }
  if (before) await page.setViewportSize(before);
}

// The frame's title bar appears when the splash ends.
export async function waitForFrame(page) {
  await page.getByTestId("titlebar").waitFor({ state: "visible", timeout: 30_000 });
  // The frame shows while the splash is still fading out above it; a test that looks for the splash
  // later must not see this one.
  await page.getByTestId("splash").waitFor({ state: "detached", timeout: 30_000 });
}

// Serves the SteamCMD stand-in zipped the way its download site does (setting
// "steamcmd_download_base_url" points the application at `base`); `requests` lists what was asked.
export function steamcmdHost() {
  const archive = storedZip([["steamcmd.exe", readFileSync(join(fakesDir, "steamcmd"))]]);
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    if (req.url !== "/client/installer/steamcmd.zip") {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": "application/zip", "Content-Length": archive.length }).end(archive);
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({ base: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() }),
    ),
  );
}

// The SteamCMD stand-in's record of its runs under `cache`, and a way to script the next ones.
export function steamcmdRuns(cache) {
  const dir = join(cache, "steamcmd");
  const runs = () => {
    const file = join(dir, "invocations.log");
    return existsSync(file) ? readFileSync(file, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)) : [];
  };
  // The next runs play these lines, whatever ran before; the last line stays for later runs.
  const playNext = (...lines) => {
    mkdirSync(dir, { recursive: true });
    const earlier = runs().map(() => "{}");
    writeFileSync(join(dir, "scenario.jsonl"), [...earlier, ...lines.map((l) => JSON.stringify(l))].join("\n") + "\n");
  };
  return { runs, playNext };
}
