import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ARKAPI_ENTRIES, CERTIFICATE_NOTICE, INFO_ENTRIES, SETTINGS_ENTRIES } from "./menu-entries";
import { ROUTES } from "./route-table";

// The README is the operator's map of the pages: a page or File-menu entry it does not name is one
// an operator will not look for.
const root = join(__dirname, "../../..");
const readme = readFileSync(join(root, "README.md"), "utf8");
const source = (path: string) => readFileSync(join(root, path), "utf8");
// The README's paragraphs are wrapped by hand: a quoted text may break at any space.
const flat = (text: string) => text.replace(/\s+/g, " ");

// The lines of a "## " section of the README, without its heading.
function section(text: string, heading: string): string {
  const from = text.indexOf(`\n## ${heading}`);
  if (from < 0) return "";
  const next = text.indexOf("\n## ", from + 1);
  return text.slice(from, next < 0 ? undefined : next);
}

// The options the program reads, by their spelling in its start-up code.
function programOptions(code: string): string[] {
  return [...new Set([...code.matchAll(/a == "(--[a-z-]+)"/g)].map((m) => m[1]))].sort();
}

// What the README says the program does, each beside the source that decides it: a name the README
// gives must be the one the code uses.
const NAMED_IN_CODE: [readmeText: string, path: string, codeText: string][] = [
  ["`velkor_ark_manager.db`", "src/main/startup.hpp", 'kDatabasePath = "velkor_ark_manager.db"'],
  ["`secrets.key`", "src/database/secret_store.hpp", 'kSecretKeyFileName = "secrets.key"'],
  ["daily logs in `logs/`", "src/logging/logging.hpp", 'kLogDir = "logs"'],
  ["port 47821", "src/shell/page_origin.hpp", "kPagePort = 47821"],
  ["`<backup folder>/automated_wipe_backups/<wipe id>/`", "src/services/server_wipe_scheduler_service/operations.cpp", 'fs::path(*configured) / "automated_wipe_backups" / run_.wipe_id'],
  ["`Backups/automated_wipe_backups/<wipe id>/` beside the folder\n    that holds the server's folder", "src/services/server_wipe_scheduler_service/operations.cpp", 'grandparent / "Backups" / "automated_wipe_backups" / run_.wipe_id'],
  ["This build updates from its source", "src/commands/updater_commands/releases.hpp", '"This build updates from its source'],
  ["`-DVAM_APP_RELEASE_REPOSITORY=<owner/name>`", "cmake/ui.cmake", "set(VAM_APP_RELEASE_REPOSITORY"],
  ["`-DVAM_UPDATE_PUBKEY=...`", "cmake/ui.cmake", "set(VAM_UPDATE_PUBKEY"],
  ["systemd unit `velkor-ark-manager`", "src/platform/startup_entry.hpp", 'kStartupUnitName = "velkor-ark-manager"'],
  ["`build/velkor-ark-manager --no-window` 30 s after boot", "src/platform/posix/startup_entry.cpp", '" --no-window "'],
  ['"Launch at system start-up"', "ui/src/frame/server-manager/ServerManagerSettingsDialog.tsx", '"Launch at system start-up"'],
  ["move the program's whole folder, with `velkor_ark_manager.db` and `secrets.key`", "src/platform/posix/startup_entry.cpp", "move the program's whole folder, with velkor_ark_manager.db and secrets.key"],
  ["says why under it until you dismiss it or change it (the save keeps the\n  dialog's other settings)", "ui/src/frame/server-manager/ServerManagerSettingsDialog.tsx", "the other settings were saved"],
  ["Running without a window: neither DISPLAY nor\n  WAYLAND_DISPLAY is set", "src/main/main.cpp", '"Running without a window: neither DISPLAY nor WAYLAND_DISPLAY is set"'],
  ['"... is already running headless, without a window; its pages\n  are at <address>"', "src/main/startup.cpp", '" is already running headless, without a window; its pages are at "'],
  ["runs the program again in the same\nprocess", "src/main/main.cpp", "exec_in_place(again.exe"],
  ["the port of its pages and the session token, so open pages go on", "src/main/main.cpp", "server->keep_token(*kept_token)"],
  ['"The Server Manager is restarting"', "src/commands/uac_commands.cpp", 'kRestartReason = "The Server Manager is restarting"'],
  ["waits up to 5 s for the instance that asked for it to exit", "src/main/startup.cpp", "kElevatedGuardWait{5000}"],
  ['"is a Windows program, and this system cannot run it"', "src/platform/posix/server_process.cpp", '" is a Windows program, and this system cannot run it'],
  ["\"Windows' netsh firewall tool is not on this system; open the ports with the host's firewall\"", "src/commands/firewall_commands/rules.hpp", "\"Windows' netsh firewall tool is not on this system; open the ports with the host's firewall\""],
  ["that server answers on\n  127.0.0.1 only", "src/services/whitelist_server.cpp", 'make_address_v4("127.0.0.1")'],
  ['"Complete Setup" stays disabled', "ui/src/frame/first-run/FirstTimeSetupDialog.tsx", 'label="Complete Setup"'],
  ["(Starting, Running, ...)", "ui/src/pages/dashboard/card-state.ts", 'caption: "Running"'],
  ["ArkAPI: install the plugin framework", "ui/src/pages/configure/ConfigurationPageBody.tsx", 'label: "ArkAPI"'],
  ['has "Export & Save",\n  which writes the chosen lines', "ui/src/pages/configure/overrides/list-editor/ListParts.tsx", "Export &amp; Save"],
];

// The backup advice, each step beside the test that takes it the same way.
const BACKUP_ADVICE: [readmeText: string, path: string, codeText: string][] = [
  ['`sqlite3 build/velkor_ark_manager.db ".backup copy.db"`', "tests/integration/database_closing_app_test.cpp", '".backup " + saved_db.string()'],
  ["`sudo apt-get install sqlite3`", "scripts/test-packages", "\nsqlite3 "],
  ["delete `build/velkor_ark_manager.db-wal` and\n  `build/velkor_ark_manager.db-shm` where they are", "tests/integration/database_closing_app_test.cpp", 'for (const char* left : {"-wal", "-shm"}) fs::remove(calls.db_path.string() + left);'],
  ["the `secrets.key` saved with it", "tests/integration/database_closing_app_test.cpp", "fs::copy_file(saved_key, key, fs::copy_options::overwrite_existing);"],
];

// The list editors' folder: each editor whose copy dialog exports names its export (`exportSpec`).
const EDITORS = "ui/src/pages/configure/overrides";
const NUMBER_WORDS = ["no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"];

// The pages that the File menu does not list, by the name the README gives them.
const UNLISTED_ROUTE_NAMES: Record<string, string> = {
  "/": "Dashboard",
  "/configure": "Configuration page",
};

// The README's "Start here" commands, read as the fresh-machine check reads them: the indented lines
// between that heading and the next one.
function startHereCommands(text: string): string[] {
  const lines = text.split("\n");
  const from = lines.findIndex((l) => l.startsWith("## Start here"));
  if (from < 0) return [];
  const commands: string[] = [];
  for (const line of lines.slice(from + 1)) {
    if (line.startsWith("## ")) break;
    if (/^ {4}\S/.test(line)) commands.push(line.slice(4));
  }
  return commands;
}

describe("README", () => {
  it.each(ROUTES.map((r) => [r.path, r.menuLabel ?? UNLISTED_ROUTE_NAMES[r.path]]))("names the page %s as %j", (path, name) => {
    expect(name, `route ${path} has no menu label: give it a name in UNLISTED_ROUTE_NAMES and a line in README.md`).toBeDefined();
    expect(readme).toContain(name);
  });

  it.each([...SETTINGS_ENTRIES, ...ARKAPI_ENTRIES, ...INFO_ENTRIES].map((e) => e.label))("names the File-menu entry %j", (label) => {
    expect(readme).toContain(label);
  });

  it("names the certificate notice and the menu's own entries", () => {
    for (const label of [CERTIFICATE_NOTICE, "Open Install Folder", "Documentation"]) expect(readme).toContain(label);
  });

  it("starts with the two commands of a fresh machine", () => {
    expect(startHereCommands(readme)).toEqual([
      "scripts/setup && cmake --preset default && cmake --build --preset default && build/velkor-ark-manager",
      "scripts/test",
    ]);
  });

  it("lists exactly the options the program reads", () => {
    const listed = [...section(readme, "Options").matchAll(/^- `(--[a-z-]+)/gm)].map((m) => m[1]).sort();
    expect(listed).toEqual(programOptions(source("src/main/startup.cpp")));
    expect(programOptions('if (a == "--no-window") {} else if (a == "--port") {} if (a == "--port") {}')).toEqual(["--no-window", "--port"]);
  });

  it.each(NAMED_IN_CODE)("says %j as the code does", (readmeText, path, codeText) => {
    expect(flat(readme)).toContain(flat(readmeText));
    expect(source(path)).toContain(codeText);
  });

  it.each(BACKUP_ADVICE)("advises %j as a test does it", (readmeText, path, codeText) => {
    expect(flat(readme)).toContain(flat(readmeText));
    expect(source(path)).toContain(codeText);
  });

  it("says the first command leaves the sqlite3 program out only while it does", () => {
    expect(flat(readme)).toContain("The first command does not install the `sqlite3` program");
    expect(source("scripts/setup")).not.toMatch(/(^|\s)sqlite3(\s|$)/m);
  });

  it("counts the list editors that export their lines", () => {
    const editors = readdirSync(join(root, EDITORS)).filter((f) => f.endsWith(".tsx") && !f.includes(".test."));
    const exports = editors.flatMap((f) => [...source(`${EDITORS}/${f}`).matchAll(/exportSpec(?:=\{\{|: \{) name: "/g)]);
    expect(flat(readme)).toContain(`its ${NUMBER_WORDS[exports.length]} list editors export their lines`);
  });

  it("names files and folders of the clone that exist", () => {
    const named = [...readme.matchAll(/`((?:scripts|src|tools|docs|ui|tests|cmake)\/[^`\s]*|[A-Z]+\.md)`/g)].map((m) => m[1]);
    expect(named.length).toBeGreaterThan(3);
    for (const path of named) expect(existsSync(join(root, path)), path).toBe(true);
    const [, picture] = readme.match(/!\[[^\]]*\]\(([^)]+)\)/) ?? [];
    expect(existsSync(join(root, picture))).toBe(true);
    expect(readme).toContain('"Signing a release"');
    expect(source("CONTRIBUTING.md")).toContain("## Signing a release");
  });

  it("reads only indented lines of the Start here section as its commands", () => {
    const text = ["## Start here", "", "Set up:", "", "    one", "text", "    two", "## Next", "    three"].join("\n");
    expect(startHereCommands(text)).toEqual(["one", "two"]);
    expect(startHereCommands("# no such section\n    x")).toEqual([]);
  });
});
