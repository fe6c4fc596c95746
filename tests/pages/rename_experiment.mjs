// Renaming a record's field in the back end must break every page that reads it: for each field of
// the table below, the contract program writes the pages' contract with that one field renamed
// (`--rename Record.field`, as a rename in the record's description would), and the pages' type
// check must then fail in each page file the table lists for it. A field that a page reads through
// a copy of the record, a cast or a parameter typed `unknown` passes this check silently, and the
// page would read nothing once the back end writes the new key.
//
//   node tests/pages/rename_experiment.mjs --contract build-asan/vam_contract
//   node tests/pages/rename_experiment.mjs --contract build-asan/vam_contract --survey
//
// Only the listed files are checked, each rename in a program of its own (the parsed files are
// shared), which keeps the run to seconds; --survey checks every file instead and prints where each
// rename fails, for keeping the table current.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

// Each field, and the page files that read it (paths under ui/).
const FIELDS = [
  ["LogCleanupSettings.retention_days", ["src/pages/rcon_manager/ManageLogsDialog.tsx"]],
  ["LogCleanupSettings.enabled", ["src/pages/rcon_manager/ManageLogsDialog.tsx"]],
  ["RestartConfigSummary.restart", ["src/services/batch-reads.ts"]],
  ["ShutdownConfigSummary.shutdown", ["src/services/batch-reads.ts"]],
  ["AutomatedRestart.restart_time", ["src/services/schedule-next-run.ts", "src/pages/configure/schedules/schedule-model.ts"]],
  ["AutomatedShutdown.shutdown_time", ["src/services/schedule-next-run.ts", "src/pages/configure/schedules/schedule-model.ts"]],
  ["AutomatedRestart.skip_if_offline", ["src/pages/dashboard/use-schedules.ts", "src/pages/configure/schedules/schedule-model.ts"]],
  ["AutomatedRestart.profile_uuid", ["src/services/batch-reads.ts"]],
  ["AutomatedRestart.schedule_value", ["src/services/schedule-next-run.ts"]],
  ["ServerShutdownSettings.timer_minutes", ["src/pages/rcon_manager/CommandScheduleDialog.tsx"]],
  // The RCON manager's replies, each typed by its command's data.
  ["RconManagerResponse.data", ["src/services/installed-servers.ts", "src/pages/rcon_manager/use-polled-list.ts"]],
  ["RconManagerResponse.success", ["src/services/installed-servers.ts", "src/pages/rcon_manager/use-polled-list.ts", "src/pages/rcon_manager/ScheduledCommandsTab.tsx", "src/controls/server-groups/ServerGroupsManager.tsx"]],
  ["ScheduledCommand.next_run_at", ["src/pages/rcon_manager/schedule-rules.ts"]],
  ["ScheduledCommand.server_group_id", ["src/pages/rcon_manager/ScheduledCommandsTab.tsx"]],
  ["CommandHistoryEntry.execution_type", ["src/pages/rcon_manager/list-rules.ts", "src/pages/rcon_manager/CommandHistoryTab.tsx"]],
  ["PresetCommand.is_system", ["src/pages/rcon_manager/PresetCommandsPanel.tsx"]],
  ["ServerGroup.members", ["src/controls/server-groups/group-rules.ts", "src/controls/server-groups/ServerGroupsManager.tsx", "src/pages/rcon_manager/RconExecuteTab.tsx"]],
  ["RconServerProfile.name", ["src/services/installed-servers.ts", "src/services/server-profile-names.ts"]],
  // The alert appearance's fields that the dialog sends and exports by name.
  ["DiscordAppearanceSettings.embed_footer_text", ["src/frame/dialogs/alert-export.ts"]],
  ["DiscordAppearanceSettings.placeholder_reason_label", ["src/frame/dialogs/alert-export.ts"]],
];

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "../..");
const ui = path.join(root, "ui");
const SHELL = ["commands.ts", "contract.ts", "event-map.ts"];
const shellPath = (name) => path.join(ui, "src/shell", name);

function option(name) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : undefined;
}
const contractProgram = option("--contract");
const survey = process.argv.includes("--survey");
if (!contractProgram) {
  console.error("usage: rename_experiment.mjs --contract <the contract program> [--survey]");
  process.exit(2);
}

const ts = createRequire(path.join(ui, "package.json"))("typescript");
const config = ts.getParsedCommandLineOfConfigFile(path.join(ui, "tsconfig.json"), {}, { ...ts.sys, onUnRecoverableConfigFileDiagnostic: (d) => fail(text(d)) });

function fail(message) {
  console.error(message);
  process.exit(1);
}
const text = (d) => ts.flattenDiagnosticMessageText(d.messageText, "\n");

// The contract with `renames` applied, written into a folder of its own.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vam-rename-"));
function contractWith(renames, folder) {
  const out = path.join(scratch, folder);
  const args = renames.flatMap((r) => ["--rename", r]);
  for (const f of SHELL) args.push(`--${f === "contract.ts" ? "records" : f === "event-map.ts" ? "events" : "commands"}`, path.join(out, f));
  execFileSync(contractProgram, args, { stdio: ["ignore", "inherit", "inherit"] });
  return new Map(SHELL.map((f) => [path.normalize(shellPath(f)), fs.readFileSync(path.join(out, f), "utf8")]));
}

// One program over the pages with the shell's generated files replaced; every other file is parsed
// once for all programs.
const parsed = new Map();
let previous;
function program(shell) {
  const host = ts.createCompilerHost(config.options, true);
  const readFile = host.readFile;
  host.readFile = (f) => shell.get(path.normalize(f)) ?? readFile(f);
  host.getSourceFile = (f, language) => {
    const own = shell.get(path.normalize(f));
    if (own !== undefined) return ts.createSourceFile(f, own, language, true);
    if (!parsed.has(f)) {
      const source = readFile(f);
      parsed.set(f, source === undefined ? undefined : ts.createSourceFile(f, source, language, true));
    }
    return parsed.get(f);
  };
  previous = ts.createProgram({ rootNames: config.fileNames, options: config.options, host, oldProgram: previous });
  return previous;
}

// The page files (under ui/) with errors, among `files` or, without them, among all the pages.
function failingFiles(p, files) {
  const sources = files ? files.map((f) => p.getSourceFile(path.join(ui, f)) ?? fail(`${f} is no page file`)) : p.getSourceFiles().filter((s) => !s.fileName.includes("/node_modules/"));
  const failing = new Map();
  for (const s of sources) {
    const errors = p.getSemanticDiagnostics(s).filter((d) => d.category === ts.DiagnosticCategory.Error);
    if (errors.length) failing.set(path.relative(ui, s.fileName), errors);
  }
  return failing;
}

const started = Date.now();
const listed = survey ? undefined : [...new Set(FIELDS.flatMap(([, files]) => files))];
const before = failingFiles(program(contractWith([], "as-is")), listed);
if (before.size) fail(`the pages fail their type check before any rename:\n${[...before].map(([f, e]) => `  ${f}: ${text(e[0])}`).join("\n")}`);

const faults = [];
FIELDS.forEach(([field, files], i) => {
  const failing = failingFiles(program(contractWith([field], `rename-${i}`)), survey ? undefined : files);
  if (survey) console.log(`${field}: ${[...failing.keys()].join(", ") || "no page fails"}`);
  for (const f of files) if (!failing.has(f)) faults.push(`renaming ${field} leaves ${f} passing its type check`);
});
fs.rmSync(scratch, { recursive: true, force: true });
console.log(`${FIELDS.length} renames checked in ${((Date.now() - started) / 1000).toFixed(1)} s`);
if (faults.length) fail(faults.join("\n"));
