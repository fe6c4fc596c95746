import { describe, expect, it } from "vitest";
import { compareVersions } from "../../services/version-compare";
import { statusColour, statusLabel } from "./StatusDot";
import { type ArkApiServer, type Extraction, initialFolderName, installSummary, installerPreview, pluginTitle, shownPath } from "./installer-rules";

const server = (name: string, version: string | null, status: ArkApiServer["server_status"] = "Offline"): ArkApiServer => ({
  profile_uuid: `uuid-${name}`,
  profile_name: name,
  install_path: `/servers/${name}`,
  arkapi_version: version,
  server_status: status,
});

const extraction = (over: Partial<Extraction> = {}): Extraction => ({
  temp_path: "/t/x",
  files: [
    { name: "MyPlugin.DLL", relative_path: "MyPlugin/MyPlugin.DLL", size: 10, is_dll: true },
    { name: "config.json", relative_path: "MyPlugin/config.json", size: 2, is_dll: false },
  ],
  has_parent_folder: true,
  parent_folder_name: "MyPlugin",
  suggested_folder_name: "MyPlugin",
  plugin_info: { full_name: "My Plugin", description: "", version: "", min_api_version: "1.10" },
  ...over,
});

describe("version comparison", () => {
  it.each([
    ["1.10", "1.9", 1],
    ["1.9", "1.10", -1],
    ["1.2", "1.2.0", 0],
    ["v2.0", "1.99", 1],
    ["1.19", "1.19", 0],
    ["1.2.3", "1.2.10", -1],
    ["abc", "0", 0],
  ])("%s against %s", (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});

describe("status dots", () => {
  it.each([
    ["Online", "green", "Online"],
    ["Starting", "yellow", "Starting"],
    ["Stopping", "yellow", "Stopping"],
    ["CheckingUpdates", "blue", "Checking Updates"],
    ["Verifying", "blue", "Verifying"],
    ["Crashed", "grey", "Crashed"],
  ])("%s", (status, colour, label) => {
    expect(statusColour(status)).toBe(colour);
    expect(statusLabel(status)).toBe(label);
  });
});

describe("installer preview", () => {
  it("warns only for a server below the minimum, read part by part", () => {
    const base = { extraction: extraction(), folderName: "MyPlugin", skip: new Set<string>(), loadCommand: "" };
    expect(installerPreview({ ...base, selected: [server("a", "1.10")] }).versionWarning).toBe(false);
    expect(installerPreview({ ...base, selected: [server("a", "1.10"), server("b", "1.9")] }).versionWarning).toBe(true);
    expect(installerPreview({ ...base, selected: [server("b", null)] }).versionWarning).toBe(false);
    expect(installerPreview({ ...base, extraction: extraction({ plugin_info: null }), selected: [server("b", "1.0")] }).versionWarning).toBe(false);
  });

  it.each([
    ["MyPlugin", true, null],
    ["", false, null],
    ["   ", false, null],
    ["..\\x", false, "Invalid plugin name: ..\\x"],
    ["../x", false, "Invalid plugin name: ../x"],
    ["..", false, "Invalid plugin name: .."],
    ["C:x", false, "Invalid plugin name: C:x"],
  ])("folder name %j: install %s", (name, enabled, problem) => {
    const p = installerPreview({ extraction: extraction({ has_parent_folder: false }), selected: [server("a", "1.10")], folderName: name, skip: new Set(), loadCommand: "" });
    expect(p.installEnabled).toBe(enabled);
    expect(p.folderProblem).toBe(problem);
  });

  it("counts skipped servers out of the install and the online load", () => {
    const a = server("a", "1.10", "Online");
    const b = server("b", "1.10", "Online");
    const c = server("c", "1.10");
    const p = installerPreview({ extraction: extraction(), selected: [a, b, c], folderName: "MyPlugin", skip: new Set([b.profile_uuid]), loadCommand: "" });
    expect(p.installLabel).toBe("Install to 2 servers");
    expect(p.online.map((s) => s.profile_name)).toEqual(["a"]);
    const all = installerPreview({ extraction: extraction(), selected: [a], folderName: "MyPlugin", skip: new Set([a.profile_uuid]), loadCommand: "" });
    expect(all.installLabel).toBe("Install to 0 servers");
    expect(installerPreview({ extraction: extraction(), selected: [a], folderName: "MyPlugin", skip: new Set(), loadCommand: "" }).installLabel).toBe("Install to 1 server");
  });

  it.each([
    ["  plugins.load Other ", extraction(), "For online targets, this runs plugins.load Other after files are copied."],
    ["", extraction(), "For online targets, this runs plugins.load MyPlugin after files are copied."],
    ["", extraction({ files: [{ name: "a.txt", relative_path: "a.txt", size: 1, is_dll: false }] }), "For online targets, this runs plugins.load {dll_name} after files are copied."],
  ])("load note for command %j", (command, x, note) => {
    expect(installerPreview({ extraction: x, selected: [], folderName: "P", skip: new Set(), loadCommand: command }).loadNote).toBe(note);
  });

  it("names the folder and the plugin from the extraction's fallbacks", () => {
    expect(initialFolderName(extraction({ parent_folder_name: null, suggested_folder_name: "Sug" }))).toBe("Sug");
    expect(initialFolderName(extraction({ parent_folder_name: null, suggested_folder_name: null }))).toBe("");
    expect(pluginTitle(extraction({ plugin_info: null, suggested_folder_name: "Sug" }))).toBe("Sug");
    expect(pluginTitle(extraction({ plugin_info: null, suggested_folder_name: null }))).toBe("Unknown Plugin");
    const x = extraction();
    expect(shownPath(x.files[1], x)).toBe("config.json");
    expect(shownPath({ ...x.files[1], relative_path: "config.json" }, extraction({ has_parent_folder: false, parent_folder_name: null }))).toBe("config.json");
  });
});

describe("install results", () => {
  const row = (success: boolean, skipped = false) => ({ profile_uuid: "u", profile_name: "n", success, skipped });
  it.each([
    [[row(true), row(true, true)], "Plugin installed successfully", "1 installed, 1 skipped, 0 failed"],
    [[row(false), row(false)], "Failed to install plugin", "0 installed, 0 skipped, 2 failed"],
    [[row(true), row(false)], "Some installations failed", "1 installed, 0 skipped, 1 failed"],
  ])("%#", (rows, headline, counts) => {
    expect(installSummary(rows)).toMatchObject({ headline, counts });
  });
});
