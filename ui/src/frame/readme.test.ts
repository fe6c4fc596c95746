import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { ARKAPI_ENTRIES, CERTIFICATE_NOTICE, INFO_ENTRIES, SETTINGS_ENTRIES } from "./menu-entries";
import { ROUTES } from "./route-table";

// The README is the operator's map of the pages: a page or File-menu entry it does not name is one
// an operator will not look for.
const readme = readFileSync(join(__dirname, "../../../README.md"), "utf8");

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

  it("reads only indented lines of the Start here section as its commands", () => {
    const text = ["## Start here", "", "Set up:", "", "    one", "text", "    two", "## Next", "    three"].join("\n");
    expect(startHereCommands(text)).toEqual(["one", "two"]);
    expect(startHereCommands("# no such section\n    x")).toEqual([]);
  });
});
