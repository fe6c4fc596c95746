import { describe, expect, it } from "vitest";
import { type RemovalResult, type ServerWithPlugin, namedWithStatus, presetUnloadDll, removalSummary, removerPreview } from "./remover-rules";

const srv = (name: string, status: ServerWithPlugin["server_status"], dll: string | null = null): ServerWithPlugin => ({
  profile_uuid: `u-${name}`,
  profile_name: name,
  install_path: `/servers/${name}`,
  plugin_version: "1.0",
  server_status: status,
  plugin_dll_name: dll,
});

describe("remover preview", () => {
  it.each([
    ["offline only, no command", [srv("a", "Offline"), srv("b", "Offline")], "", true, "Remove from 2 servers"],
    ["one online without a command", [srv("a", "Online")], "", false, "Remove from 1 server"],
    ["one online with a blank command", [srv("a", "Online")], "   ", false, "Remove from 1 server"],
    ["one online with a command", [srv("a", "Online"), srv("b", "Offline")], "plugins.unload X", true, "Remove from 2 servers"],
    ["a starting server, even with a command", [srv("a", "Starting"), srv("b", "Offline")], "plugins.unload X", false, "Remove from 2 servers"],
    ["nothing selected", [], "", false, "Remove from 0 servers"],
  ])("%s", (_, selected, command, enabled, label) => {
    const p = removerPreview(selected, command);
    expect(p.removeEnabled).toBe(enabled);
    expect(p.removeLabel).toBe(label);
  });

  it("counts and badges the servers by state", () => {
    const servers = [srv("on", "Online"), srv("off", "Offline"), srv("busy", "CheckingUpdates")];
    const without = removerPreview(servers, "");
    expect(without).toMatchObject({ offline: 1, needsCommand: true, onlineFlow: false });
    expect(servers.map(without.badge)).toEqual(["Remove", "Remove", "Blocked"]);
    const withCommand = removerPreview(servers, " plugins.unload X ");
    expect(withCommand).toMatchObject({ needsCommand: false, onlineFlow: true });
    expect(servers.map(withCommand.badge)).toEqual(["Unload + Remove", "Remove", "Blocked"]);
    expect(namedWithStatus(withCommand.transitional)).toBe("busy (Checking Updates)");
  });

  it("presets the unload command from the selection first, else from any listed server", () => {
    const listed = [srv("a", "Offline"), srv("b", "Offline", "BDll"), srv("c", "Offline", "CDll")];
    expect(presetUnloadDll([listed[2]], listed)).toBe("CDll");
    expect(presetUnloadDll([], listed)).toBe("BDll");
    expect(presetUnloadDll([listed[0]], listed)).toBeNull();
    expect(presetUnloadDll([], [])).toBeNull();
  });
});

describe("removal results", () => {
  const row = (over: Partial<RemovalResult>): RemovalResult => ({
    profile_uuid: "u",
    profile_name: "n",
    server_status: "Offline",
    success: true,
    removed: true,
    skipped: false,
    save_world_attempted: false,
    unload_attempted: false,
    error: null,
    ...over,
  });
  it.each([
    [[row({}), row({ removed: false, skipped: true })], "Plugin removal completed", "1 removed, 1 skipped, 0 failed"],
    [[row({ success: false, removed: false })], "Plugin removal failed", "0 removed, 0 skipped, 1 failed"],
    [[row({}), row({ success: false, removed: false })], "Some removals failed", "1 removed, 0 skipped, 1 failed"],
  ])("%#", (rows, headline, counts) => {
    expect(removalSummary(rows)).toMatchObject({ headline, counts });
  });
});
