import { describe, expect, it } from "vitest";
import type { ServerWithPlugin } from "./remover-rules";
import { type ChosenFile, addFiles, copySummary, overwrittenOn, updatePreview } from "./update-rules";

const srv = (name: string, status: ServerWithPlugin["server_status"]): ServerWithPlugin => ({ profile_uuid: `u-${name}`, profile_name: name, install_path: `/servers/${name}`, server_status: status, plugin_version: "1.0", plugin_dll_name: null });
const file = (name: string, dir = "/p"): ChosenFile => ({ name, path: `${dir}/${name}`, size: 1, is_dll: name.toLowerCase().endsWith(".dll") });
const dll = file("MyPlugin.DLL");
const config = file("config.json");

describe("update helper preview", () => {
  it.each([
    ["a config file to a running server", [config], [srv("a", "Online")], false, true, null, null],
    ["a DLL to a running server", [dll, config], [srv("a", "Online")], false, false, null, "a"],
    ["a DLL to a running server with .arkapi", [dll], [srv("a", "Online")], true, true, null, null],
    ["a DLL to a starting server with .arkapi", [dll], [srv("a", "Starting"), srv("b", "Online")], true, false, "a (Starting)", null],
    ["a DLL to a stopping server, running one also listed", [dll], [srv("a", "Stopping"), srv("b", "Online")], false, false, "a (Stopping)", null],
    ["a DLL to stopped servers", [dll], [srv("a", "Offline"), srv("b", "Offline")], false, true, null, null],
    ["no targets", [config], [], false, false, null, null],
  ])("%s", (_, files, targets, ext, enabled, blocked, running) => {
    const p = updatePreview(files, targets, ext);
    expect(p.copyEnabled).toBe(enabled);
    expect(p.blockedText).toBe(blocked);
    expect(p.runningText).toBe(running);
  });

  it("labels the copy by the number of targets", () => {
    expect(updatePreview([config], [srv("a", "Offline")], false).copyLabel).toBe("Copy to 1 server");
    expect(updatePreview([config], [srv("a", "Offline"), srv("b", "Offline")], false).copyLabel).toBe("Copy to 2 servers");
  });
});

describe("chosen files", () => {
  it("lists a path picked twice once, keeping same-named files of other folders", () => {
    const once = addFiles([], [dll, config]);
    const again = addFiles(once, [file("config.json"), file("config.json", "/other")]);
    expect(again.map((f) => f.path)).toEqual(["/p/MyPlugin.DLL", "/p/config.json", "/other/config.json"]);
  });

  it("names the servers a file would overwrite", () => {
    const servers = [srv("a", "Offline")];
    const conflicts = [
      { profile_uuid: "u-a", file_name: "x.dll", will_overwrite: true },
      { profile_uuid: "u-gone", file_name: "x.dll", will_overwrite: true },
      { profile_uuid: "u-a", file_name: "y.json", will_overwrite: false },
    ];
    expect(overwrittenOn("x.dll", conflicts, servers)).toEqual(["a", "Unknown"]);
    expect(overwrittenOn("y.json", conflicts, servers)).toEqual([]);
  });

  it.each([
    [[true, true], "All files copied successfully", "2 succeeded, 0 failed"],
    [[false], "Failed to copy files", "0 succeeded, 1 failed"],
    [[true, false], "Some copies failed", "1 succeeded, 1 failed"],
  ])("results %j", (oks, headline, counts) => {
    expect(copySummary(oks.map((success) => ({ profile_uuid: "u", profile_name: "n", success, files_copied: [] })))).toMatchObject({ headline, counts });
  });
});
