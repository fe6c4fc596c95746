// Browser tests of the host dialogs against the running application: a server's firewall rules
// (through the network shell's stand-in) and CPU cores, the file-hosting server with its rule and
// global groups, and the root certificate check against a loopback HTTPS server with test roots.
import { randomBytes } from "node:crypto";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, chownSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  appPath,
  axeViolations,
  fakesDir,
  freePort,
  installFakeServer,
  prerequisites,
  screenshotsAtSizes,
  startApp,
  startBrowser,
  tabOrder,
  until,
  waitForFrame,
} from "./harness.mjs";

const missing = prerequisites();
const HOST_PROFILES = [
  { uuid: "31111111-2222-4333-8444-000000000001", name: "Alpha", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "31111111-2222-4333-8444-000000000002", name: "Beta", tracking_id: randomBytes(16).toString("hex") },
  { uuid: "31111111-2222-4333-8444-000000000003", name: "Gamma", tracking_id: randomBytes(16).toString("hex") },
];
const [ALPHA, BETA, GAMMA] = HOST_PROFILES;

// The footer's "Close", not the close mark of the title bar.
function footerClose(d) {
  return d.locator(".modal-footer").getByRole("button", { name: "Close", exact: true });
}

function hostToast(page, text) {
  return page.locator("[data-sonner-toast]").filter({ hasText: text });
}

async function openFromFileMenu(page, path, title) {
  await page.getByRole("button", { name: "File", exact: true }).click();
  for (const entry of path) await page.getByRole("menuitem", { name: entry, exact: true }).click();
  const d = page.getByRole("dialog", { name: title });
  await d.waitFor();
  return d;
}

describe("host dialogs", { skip: missing ?? false, timeout: 600_000 }, () => {
  let app;
  let browser;
  let page;
  let netsh;
  let installs;

  const card = (name) => page.getByTestId("server-card").filter({ hasText: name });
  const netshState = () => JSON.parse(readFileSync(join(netsh, "state.json"), "utf8"));
  const setNetsh = (knobs) => writeFileSync(join(netsh, "state.json"), JSON.stringify({ ...netshState(), ...knobs }));

  before(async () => {
    netsh = mkdtempSync(join(tmpdir(), "vam-e2e-netsh-"));
    mkdirSync(join(netsh, "bin"));
    symlinkSync(join(fakesDir, "netsh"), join(netsh, "bin", "netsh"));
    writeFileSync(join(netsh, "state.json"), JSON.stringify({ rules: [] }));
    app = await startApp({
      env: {
        PATH: `${join(netsh, "bin")}:${process.env.PATH}`,
        VAM_FAKE_NETSH_STATE: join(netsh, "state.json"),
        VAM_FAKE_NETSH_LOG: join(netsh, "calls.log"),
      },
    });
    installs = {};
    for (const p of HOST_PROFILES) {
      installs[p.name] = installFakeServer(app.dir, p.name);
      await app.invoke("create_profile", { profile: { ...p, install_path: installs[p.name] } });
    }
    // Before the page reads the list of groups.
    await app.invoke("create_global_group", { name: "pve" });
    browser = await startBrowser({ setupDone: true, viewport: { width: 1600, height: 1000 } });
    page = await browser.page();
    await page.goto(app.url);
    await waitForFrame(page);
    await card("Gamma").waitFor();
  });
  after(async () => {
    await browser?.close();
    await app?.stop();
    if (netsh) rmSync(netsh, { recursive: true, force: true });
  });

  async function openFromCard(name, entry, title) {
    await card(name).getByRole("button", { name: `Actions for ${name}` }).click();
    await page.getByRole("menuitem", { name: entry, exact: true }).click();
    const d = page.getByRole("dialog", { name: new RegExp(`^${title}`) });
    await d.waitFor();
    return d;
  }

  it("firewall: first save, port mismatch, switching with a question, and a refusal shown", async () => {
    let d = await openFromCard("Alpha", "Firewall Settings", "Firewall Settings");
    await d.getByText("Live ports from GameUserSettings.ini: Game Port, Raw Port (+1), RCON Port").waitFor();
    const sw = d.getByRole("switch", { name: "Enable Firewall Management" });
    assert.equal(await sw.getAttribute("aria-checked"), "false");
    assert.equal(await d.getByText("Current Firewall Rules Status").count(), 0);
    assert.equal(await d.getByRole("combobox", { name: "Protocol" }).textContent(), "Both (TCP & UDP)");
    const detected = (await d.locator(".port-text").first().textContent()).trim();
    assert.match(detected, /^\d+,\d+,27020$/);

    await sw.click();
    await d.getByRole("button", { name: "Save", exact: true }).click();
    await d.getByRole("button", { name: "Saved!" }).waitFor();
    await d.getByText("Rule: ARK Server - Alpha").waitFor();
    await d.getByText("Active", { exact: true }).waitFor();
    // The rule ports read back from the stand-in, sorted as the firewall lists them.
    const sorted = detected
      .split(",")
      .map(Number)
      .sort((a, b) => a - b)
      .join(",");
    await d.locator(".port-text").nth(1).filter({ hasText: sorted }).waitFor();
    assert.ok(netshState().rules.some((r) => r.name.startsWith("ARK Server - Alpha")));

    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "firewall-settings");
    const reached = await tabOrder(page, 12);
    for (const name of ["Protocol", "Remove", "Disable Rules", "Close", "Save"]) {
      assert.ok(reached.some((r) => r === name || r.includes(name)), `Tab reached ${JSON.stringify(reached)}`);
    }
    await footerClose(d).click();
    await d.waitFor({ state: "detached" });

    // The staged RCON port changed: the rules no longer match the configuration.
    const staged = join(installs.Alpha, "ShooterGame", "Saved", "Config", "WindowsServer", "staging_configs", "GameUserSettings.ini");
    writeFileSync(staged, "[ServerSettings]\r\nRCONEnabled=True\r\nRCONPort=27031\r\n");
    d = await openFromCard("Alpha", "Firewall Settings", "Firewall Settings");
    await d.getByText("⚠️ Port mismatch detected - rules will be updated on next server start.").waitFor();

    // Declining the question calls nothing; accepting switches the rules off.
    const calls = () => readFileSync(join(netsh, "calls.log"), "utf8").split("\n").filter(Boolean).length;
    const before = calls();
    await d.getByRole("button", { name: "Disable Rules" }).click();
    let ask = page.getByRole("dialog", { name: "Disable Firewall Rules" });
    await ask.getByText('Are you sure you want to disable the firewall rules for "Alpha"? This will disable the Windows Firewall rules but keep the firewall settings.').waitFor();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.equal(calls(), before);
    await d.getByRole("button", { name: "Disable Rules" }).click();
    ask = page.getByRole("dialog", { name: "Disable Firewall Rules" });
    await ask.getByRole("button", { name: "Disable Rules" }).click();
    await d.getByText("Inactive", { exact: true }).waitFor();
    assert.ok(netshState().rules.every((r) => !r.name.startsWith("ARK Server - Alpha") || r.enabled === false));

    // The stand-in refuses: the failure in the error box and a toast, "Failed" for a moment.
    setNetsh({ refuse: netshState().rules.map((r) => r.name) });
    await until(async () => (await d.getByRole("button", { name: "Save", exact: true }).count()) === 1, "the Save button to read Save again");
    await d.getByRole("button", { name: "Save", exact: true }).click();
    await d.getByRole("button", { name: "Failed" }).waitFor();
    const box = await d.getByRole("alert").textContent();
    assert.match(box, /^Failed to save firewall settings: \S/);
    await hostToast(page, box).first().waitFor();
    await d.getByRole("button", { name: "Save", exact: true }).waitFor();
    setNetsh({ refuse: [] });
    await footerClose(d).click();
    await d.waitFor({ state: "detached" });
  });

  it("CPU affinity: badges of other servers, chosen cores saved, none disables", async () => {
    await app.invoke("set_profile_cpu_affinity", { profileUuid: GAMMA.uuid, cores: [1] });
    const count = await app.invoke("get_cpu_core_count");
    assert.ok(count >= 4, `this host has ${count} cores`);
    let d = await openFromCard("Beta", "Set CPU Affinity", "Set CPU Affinity");
    await d.getByRole("checkbox", { name: "CPU 3", exact: true }).waitFor();
    const badge = d.getByTestId("core-badge-1");
    await badge.waitFor();
    assert.equal((await badge.getAttribute("title")).split("\n").at(-1), "• Gamma");
    assert.match(await badge.textContent(), /^1 /);
    assert.equal(await d.getByTestId("core-badge-0").count(), 0);

    await d.getByRole("checkbox", { name: "CPU 1", exact: true }).check();
    await d.getByRole("checkbox", { name: "CPU 3", exact: true }).check();
    await d.getByRole("combobox", { name: "Process Priority" }).click();
    await page.getByRole("option", { name: "Above Normal" }).click();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "cpu-affinity");
    await d.getByRole("button", { name: "Save" }).click();
    await hostToast(page, "CPU affinity saved").filter({ hasText: "2 core(s) selected" }).waitFor();
    await d.waitFor({ state: "detached" });
    assert.deepEqual(await app.invoke("get_profile_cpu_affinity", { profileUuid: BETA.uuid }), [1, 3]);
    assert.equal(await app.invoke("get_profile_process_priority", { profileUuid: BETA.uuid }), "above normal");

    d = await openFromCard("Beta", "Set CPU Affinity", "Set CPU Affinity");
    await d.getByRole("button", { name: "Clear" }).click();
    await d.getByRole("button", { name: "Save" }).click();
    await hostToast(page, "Affinity disabled").waitFor();
    assert.deepEqual(await app.invoke("get_profile_cpu_affinity", { profileUuid: BETA.uuid }), []);
  });

  it("file hosting: the server answers on its port, the rule locks the protocol, groups are judged at Add", async () => {
    const port = await freePort();
    let d = await openFromFileMenu(page, ["Settings", "File Hosting Server"], "File Hosting Server Settings");
    await d.getByRole("switch", { name: "Enable File Hosting Server" }).click();
    await d.getByLabel("Port Number").fill(String(port));
    await d.getByRole("button", { name: "Save Settings" }).click();
    await d.getByText(`Server is running on port ${port}`).waitFor();
    const res = await fetch(`http://127.0.0.1:${port}/`);
    assert.ok(res.status > 0);
    await res.body?.cancel();

    await d.getByRole("combobox", { name: "Protocol" }).click();
    await page.getByRole("option", { name: "TCP", exact: true }).click();
    await d.getByRole("button", { name: "Create Firewall Rule" }).click();
    await d.getByText("Active", { exact: true }).waitFor();
    assert.ok(await d.getByRole("combobox", { name: "Protocol" }).isDisabled());
    assert.ok(netshState().rules.some((r) => r.name === "ARK Server - File Hosting Server - TCP"));
    await d.getByRole("button", { name: "Remove", exact: true }).click();
    const ask = page.getByRole("dialog", { name: "Remove Firewall Rules" });
    await ask.getByText("Are you sure you want to remove the Windows Firewall rules for the File Hosting Server? This will delete the firewall rules.").waitFor();
    await ask.getByRole("button", { name: "Cancel" }).click();
    await ask.waitFor({ state: "detached" });
    assert.ok(netshState().rules.some((r) => r.name === "ARK Server - File Hosting Server - TCP"));

    // Group names: a taken one in another case, then a path, are refused at Add.
    await d.getByRole("button", { name: "Create Group" }).click();
    const field = d.getByRole("textbox", { name: "Group name" });
    await field.fill("PvE");
    await field.press("Enter");
    await hostToast(page, 'A group named "PvE" already exists').waitFor();
    await field.fill("../x");
    await d.getByRole("button", { name: "Add", exact: true }).click();
    await d.getByText("Group name contains invalid characters").waitFor();
    await d.getByRole("button", { name: "Cancel", exact: true }).first().click();

    await d.getByRole("button", { name: /^pve/ }).click();
    const admin = d.getByRole("textbox", { name: "Admin Whitelist" });
    await admin.fill("0002aaaa\n0002bbbb\n");
    await d.getByText("Modified").waitFor();
    assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
    await screenshotsAtSizes(page, "file-hosting");
    await d.getByRole("button", { name: "Save Settings" }).click();
    await hostToast(page, "File hosting settings saved").first().waitFor();
    await until(async () => JSON.stringify(await app.invoke("read_global_whitelist_data", { groupName: "pve" })) === '["0002aaaa","0002bbbb"]', "the saved admin list");

    // A change, then Cancel: the question comes first.
    await d.getByLabel("Port Number").fill(String(port + 1));
    await d.getByRole("button", { name: "Cancel", exact: true }).last().click();
    const discard = page.getByRole("dialog", { name: "Discard Changes" });
    await discard.getByText("You have unsaved changes. Discard them?").waitFor();
    await discard.getByRole("button", { name: "Discard" }).click();
    await d.waitFor({ state: "detached" });
    d = await openFromFileMenu(page, ["Settings", "File Hosting Server"], "File Hosting Server Settings");
    assert.equal(await d.getByLabel("Port Number").inputValue(), String(port));
    await d.getByRole("button", { name: "Cancel", exact: true }).last().click();
    await d.waitFor({ state: "detached" });
  });
});

// ---- The root certificate check: the root the test build accepts (made in its build folder), a
// web server's authority made with the openssl tool, a loopback HTTPS server.

const acceptedRoot = join(dirname(appPath), "test-root-ca", "root.der");

function openssl(args, cwd) {
  return execFileSync("openssl", args, { cwd, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

function makePki(dir) {
  openssl(
    ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "web-ca.key", "-out", "web-ca.pem", "-days", "2", "-subj", "/CN=Vam Test Web Root", "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"],
    dir,
  );
  openssl(["req", "-newkey", "rsa:2048", "-nodes", "-keyout", "leaf.key", "-out", "leaf.csr", "-subj", "/CN=127.0.0.1"], dir);
  writeFileSync(join(dir, "leaf.ext"), "subjectAltName=IP:127.0.0.1\n");
  openssl(["x509", "-req", "-in", "leaf.csr", "-CA", "web-ca.pem", "-CAkey", "web-ca.key", "-CAcreateserial", "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext"], dir);
  return {
    der: readFileSync(acceptedRoot),
    webHash: openssl(["x509", "-hash", "-noout", "-in", "web-ca.pem"], dir).trim(),
  };
}

describe("root certificate check", { skip: missing ?? false, timeout: 600_000 }, () => {
  // Skipped test by test, so that the counts show each.
  const noTestRoot = existsSync(acceptedRoot) ? false : "this build accepts no test root";
  let pkiDir;
  let pki;
  let server;
  let serverUrl;

  before(async () => {
    if (noTestRoot) return;
    pkiDir = mkdtempSync(join(tmpdir(), "vam-e2e-pki-"));
    pki = makePki(pkiDir);
    server = createServer({ key: readFileSync(join(pkiDir, "leaf.key")), cert: readFileSync(join(pkiDir, "leaf.pem")) }, (req, res) => {
      if (req.url === "/AmazonRootCA1.cer") res.writeHead(200).end(pki.der);
      else res.writeHead(403).end("<AccessDenied/>");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    serverUrl = `https://127.0.0.1:${server.address().port}`;
  });
  after(() => {
    server?.close();
    if (pkiDir) rmSync(pkiDir, { recursive: true, force: true });
  });

  // An application whose trust roots are only the test's: the web server's authority trusted, the
  // root looked for missing until it is installed into the anchors folder.
  async function startCertApp(wrap = [], owner = null, { readOnlyAnchors = false } = {}) {
    const dir = mkdtempSync(join(tmpdir(), "vam-e2e-certs-"));
    for (const sub of ["certs", "anchors", "tmp", "bin"]) mkdirSync(join(dir, sub));
    if (readOnlyAnchors) chmodSync(join(dir, "anchors"), 0o555);
    symlinkSync(join(fakesDir, "update_ca_certificates"), join(dir, "bin", "update-ca-certificates"));
    writeFileSync(join(dir, "certs", `${pki.webHash}.0`), readFileSync(join(pkiDir, "web-ca.pem")));
    if (owner !== null) {
      chmodSync(dir, 0o755);
      chownSync(join(dir, "tmp"), owner, owner);
    }
    const started = await startApp({
      wrap,
      prepare: (appDir) => {
        if (owner === null) return;
        chownSync(appDir, owner, owner);
        chmodSync(appDir, 0o755);
      },
      env: {
        PATH: `${join(dir, "bin")}:${process.env.PATH}`,
        SSL_CERT_DIR: join(dir, "certs"),
        SSL_CERT_FILE: join(dir, "bundle.pem"),
        TMPDIR: join(dir, "tmp"),
        VAM_FAKE_UPDATE_CA_LOG: join(dir, "update.log"),
        VAM_FAKE_UPDATE_CA_DIR: join(dir, "anchors"),
        ...(owner !== null ? { USER: "nobody", HOME: join(dir, "tmp") } : {}),
      },
    });
    const settings = {
      root_ca_probe_url: `${serverUrl}/`,
      root_ca_download_url: `${serverUrl}/AmazonRootCA1.cer`,
      ca_certificates_dir: join(dir, "anchors"),
    };
    for (const [key, value] of Object.entries(settings)) await started.invoke("update_app_setting", { key, update: { value } });
    return {
      app: started,
      async stop() {
        await started.stop();
        rmSync(dir, { recursive: true, force: true });
      },
    };
  }

  it("asks at start, fixes as root, remembers a reminder across a reload, and locks the notice's check", { skip: noTestRoot }, async () => {
    const cert = await startCertApp();
    const browser = await startBrowser({ setupDone: true, certificateCheck: true, viewport: { width: 1600, height: 1000 } });
    try {
      const page = await browser.page();
      await page.goto(cert.app.url);
      await waitForFrame(page);
      const d = page.getByRole("dialog", { name: "AWS/Epic certificate update required" });
      await d.getByRole("status").filter({ hasText: "Action required" }).waitFor();
      await d.getByText("Missing", { exact: true }).waitFor();
      assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
      await screenshotsAtSizes(page, "certificate-check");
      await d.getByRole("button", { name: "Fix automatically" }).click();
      await hostToast(page, "Amazon Root CA installed for all users.").waitFor();
      await d.getByRole("status").filter({ hasText: "Certificate OK" }).waitFor();
      await footerClose(d).click();
      await d.waitFor({ state: "detached" });

      // The root gone again (another host state): asked at the next start, reminded later, then
      // not asked again on a reload within 12 hours.
      const anchors = (await cert.app.invoke("get_app_setting_by_key", { key: "ca_certificates_dir" })).value;
      rmSync(join(anchors, "AmazonRootCA1.crt"), { force: true });
      rmSync(join(anchors, "..", "bundle.pem"), { force: true });
      await page.reload();
      await waitForFrame(page);
      await d.getByRole("status").filter({ hasText: "Action required" }).waitFor();
      await d.getByRole("button", { name: "Remind me later" }).click();
      await d.waitFor({ state: "detached" });
      const checks = [];
      page.on("requestfinished", (r) => r.url().includes("/ipc/check_aws_certificate_status") && checks.push(r.url()));
      await page.reload();
      await waitForFrame(page);
      await until(async () => checks.length >= 1, "the start-up check after the reload");
      // The check's reply arrives after its request; the notice, opened after it, checks again.
      const notice = await openFromFileMenu(page, ["Certificate Notice"], "Epic Online Services Certificate Notice");
      await notice.getByRole("button", { name: /^Check status \((30|29)s\)$/ }).waitFor();
      await notice.getByRole("button", { name: "Check status (29s)" }).waitFor();
      assert.ok(await notice.getByRole("button", { name: /^Check status \(\d+s\)$/ }).isDisabled());
      assert.equal(await d.count(), 0);
      await notice.getByText("Attention", { exact: true }).waitFor();
      assert.deepEqual(await axeViolations(page, '[role="dialog"]'), []);
      await screenshotsAtSizes(page, "certificate-notice");
      await footerClose(notice).click();
    } finally {
      await browser.close();
      await cert.stop();
    }
  });

  it("an unprivileged fix shows the error and the dialog stays", { skip: noTestRoot }, async () => {
    // As root the program runs as another account; under any other account it is itself an
    // unprivileged program, whose own anchors folder is made one it may not write.
    const nobody = 65534;
    const cert =
      process.getuid?.() === 0
        ? await startCertApp(["setpriv", `--reuid=${nobody}`, `--regid=${nobody}`, "--clear-groups"], nobody)
        : await startCertApp([], null, { readOnlyAnchors: true });
    const browser = await startBrowser({ setupDone: true, certificateCheck: true, viewport: { width: 1600, height: 1000 } });
    try {
      const page = await browser.page();
      await page.goto(cert.app.url);
      await waitForFrame(page);
      const d = page.getByRole("dialog", { name: "AWS/Epic certificate update required" });
      await d.getByRole("status").filter({ hasText: "Action required" }).waitFor();
      await d.getByRole("button", { name: "Fix automatically" }).click();
      const error = d.getByRole("alert");
      await error.filter({ hasText: /^Machine store import failed: / }).waitFor();
      await hostToast(page, "Machine store import failed").first().waitFor();
      await d.getByRole("button", { name: "Fix automatically" }).waitFor();
      assert.equal(await d.getByRole("status").filter({ hasText: "Action required" }).count(), 1);
    } finally {
      await browser.close();
      await cert.stop();
    }
  });
});
