// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { copySummary, copyTo, removeFrom, removeSummary, skipNote } from "./cross-profile";

describe("other profiles", () => {
  afterEach(cleanupPage);
  const profile = build.profile({ uuid: "u1", name: "Other", install_path: "/srv/other", tracking_id: "t1" });
  const list = (name: string, value: string | null) => build.commandLineArgument({ name, enabled: value !== null, value, arg_type: "dash" });
  // Another profile whose launch arguments hold these mod lists (null: switched off); a deletion
  // of its mod files fails with `deleteRefusal` when one is given.
  const backend = (mods: string | null, passive: string | null, deleteRefusal?: string) =>
    new FakeBackend()
      .on("read_cmdline_config", () => build.commandLine({ arguments: [list("mods", mods), list("passivemods", passive)] }))
      .on("update_cmdline_argument", () => null)
      .on("on_config_auto_save", () => null)
      .on("delete_mod_files", () => {
        if (deleteRefusal) throw new Error(deleteRefusal);
        return true;
      })
      .install();
  const commands = (be: FakeBackend) => be.calls.map((c) => c.command);

  it("copies a dev entry and regenerates the launch file; a holder is skipped", async () => {
    const b = backend("7", null);
    expect(await copyTo(profile, "active", "926259", true, false)).toMatchObject({ outcome: "added" });
    expect(commands(b)).toEqual(["read_cmdline_config", "update_cmdline_argument", "on_config_auto_save"]);
    expect(b.callsOf("update_cmdline_argument")).toEqual([{ installPath: "/srv/other", argumentName: "mods", enabled: true, value: "7,926259-dev" }]);
    expect(b.callsOf("on_config_auto_save")).toEqual([{ installPath: "/srv/other" }]);
    cleanupPage();
    const held = backend("926259-dev", null);
    expect(await copyTo(profile, "active", "926259", false, false)).toMatchObject({ outcome: "skipped", detail: "Skipped (already has mod)" });
    expect(commands(held)).toEqual(["read_cmdline_config"]);
  });

  it("removes from both lists, and a failed deletion keeps the removal", async () => {
    const b = backend("1,926259", "926259-dev", "Server must be offline to delete mod files. Current status: Online");
    const r = await removeFrom(profile, "926259", true);
    expect(r).toMatchObject({ outcome: "removed", filesDeleted: false, detail: "Config updated, but file deletion failed: Server must be offline to delete mod files. Current status: Online" });
    expect(b.callsOf("update_cmdline_argument")).toEqual([
      { installPath: "/srv/other", argumentName: "mods", enabled: true, value: "1" },
      { installPath: "/srv/other", argumentName: "passivemods", enabled: false, value: null },
    ]);
    expect(b.callsOf("delete_mod_files")).toEqual([{ installPath: "/srv/other", modId: "926259", trackingId: "t1" }]);
    expect(removeSummary([r, { uuid: "x", name: "x", outcome: "removed", filesDeleted: true }])).toMatchObject({ title: "Some profiles could not be updated", counts: "2 removed, 1 files deleted, 1 failed" });
  });

  it("words the summaries", () => {
    const rs = (...o: ("added" | "skipped" | "failed")[]) => o.map((outcome, i) => ({ uuid: String(i), name: String(i), outcome }));
    expect(copySummary(rs("added", "skipped"))).toEqual({ title: "All profiles updated successfully", counts: "1 added, 1 skipped", ok: true });
    expect(copySummary(rs("failed")).title).toBe("Failed to update profiles");
    expect(copySummary(rs("added", "failed")).title).toBe("Some profiles could not be updated");
    expect(skipNote(1)).toBe("1 profile already has this mod and will be skipped to avoid duplicates.");
    expect(skipNote(2)).toBe("2 profiles already have this mod and will be skipped to avoid duplicates.");
  });
});
