import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

// A value set of the back end (a C++ enumeration) reaches the pages as a named union of its names,
// and each page table keyed by one is a Record over that union. Here a value is added to (or
// renamed in) the generated contract, as the next regeneration after such a change in C++ would do
// it, and the page module that holds the table is type-checked against it: it must fail until the
// table has the new value's entry.

const UI = resolve(__dirname, "../..");
const CONTRACT = join(UI, "src/shell/contract.ts");

type Case = {
  // The value set as the contract names it.
  set: string;
  // The page module that keys a table by it.
  module: string;
  // A value the set holds now, renamed in the planted rename.
  existing: string;
};

const CASES: Case[] = [
  { set: "BackupScheduleType", module: "src/frame/settings/BackupSettingsDialog.tsx", existing: "cron" },
  { set: "CommandScheduleType", module: "src/pages/rcon_manager/schedule-rules.ts", existing: "startup" },
  { set: "LongWorkKind", module: "src/services/interrupted-work.ts", existing: "sync" },
  { set: "PanelMode", module: "src/frame/discord/DiscordBotSettingsDialog.tsx", existing: "forum_thread" },
  { set: "ScheduleType", module: "src/pages/configure/schedules/ScheduleSection.tsx", existing: "weekly" },
  { set: "WipeScheduleType", module: "src/controls/wipe-schedule/wipe-schedule-rules.ts", existing: "one_time" },
];

// The contract with the value set's union changed by `change`.
function plant(contract: string, set: string, change: (union: string) => string): string {
  const line = new RegExp(`^export type ${set} = ("[^;]*");$`, "m").exec(contract);
  expect(line, `value set ${set}`).not.toBeNull();
  return contract.replace(line![0], `export type ${set} = ${change(line![1])};`);
}

const options = (() => {
  const config = ts.readConfigFile(join(UI, "tsconfig.json"), ts.sys.readFile);
  return ts.parseJsonConfigFileContent(config.config, ts.sys, UI).options;
})();

// The library and page files parse once for every program below; only the contract differs.
const parsed = new Map<string, ts.SourceFile>();
function messages(module: string, contract: string): string[] {
  const host = ts.createCompilerHost(options, true);
  const readFile = (name: string) => (resolve(name) === CONTRACT ? contract : ts.sys.readFile(name));
  host.readFile = readFile;
  host.getSourceFile = (name, language) => {
    const text = readFile(name);
    if (text === undefined) return undefined;
    const key = `${name}\0${text.length}\0${resolve(name) === CONTRACT ? text : ""}`;
    let file = parsed.get(key);
    if (!file) {
      file = ts.createSourceFile(name, text, language);
      parsed.set(key, file);
    }
    return file;
  };
  const program = ts.createProgram([join(UI, module)], options, host);
  return ts
    .getPreEmitDiagnostics(program)
    .filter((d) => d.file && resolve(d.file.fileName) === join(UI, module))
    .map((d) => ts.flattenDiagnosticMessageText(d.messageText, "\n"));
}

describe("page tables keyed by a back-end value set", () => {
  const contract = readFileSync(CONTRACT, "utf8");

  it("has a case for every value set the contract names", () => {
    const sets = [...contract.matchAll(/^export type (\w+) = "[^;]*;$/gm)].map((m) => m[1]);
    expect(sets).toEqual(CASES.map((c) => c.set));
  });

  it.each(CASES)("$module compiles against the contract as generated", ({ module }) => {
    expect(messages(module, contract)).toEqual([]);
  });

  it.each(CASES)("$module fails without an entry for a value added to $set", ({ set, module }) => {
    const added = plant(contract, set, (union) => `"planted_value" | ${union}`);
    expect(messages(module, added).join("\n")).toMatch(/Property 'planted_value' is missing/);
  });

  it.each(CASES)("$module fails when a value of $set is renamed", ({ set, module, existing }) => {
    const renamed = plant(contract, set, (union) => {
      expect(union).toContain(`"${existing}"`);
      return union.replace(`"${existing}"`, `"${existing}_renamed"`);
    });
    const out = messages(module, renamed).join("\n");
    expect(out).toMatch(new RegExp(`'${existing}' does not exist in type|Property '${existing}_renamed' is missing`));
  });
});
