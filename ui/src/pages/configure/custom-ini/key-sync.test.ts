// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import type { SyncProgress, SyncResult } from "../sync/sync-progress";
import { keySyncNotice, runKeySync, syncToServersLabel } from "./key-sync";

afterEach(cleanupPage);

const TARGETS = [
  { uuid: "a", name: "A", installPath: "/s/a" },
  { uuid: "b", name: "B", installPath: "/s/b" },
  { uuid: "c", name: "C", installPath: "/s/c" },
];

describe("Sync Key run", () => {
  it("writes every value to each target in turn, going on past a failure and a failed run.cmd", async () => {
    const backend = new FakeBackend()
      .on("update_ini_with_duplicate_keys", (args) => {
        if (args.installPath === "/s/b") throw new Error("Failed to write GameUserSettings.ini file: Permission denied");
      })
      .on("on_config_auto_save", (args) => {
        if (args.installPath === "/s/a") throw new Error("no profile");
      })
      .install();
    const seen: SyncProgress[] = [];
    const results = await runKeySync({ fileType: "GameUserSettings", section: "MyPlugin", key: "Mode", values: ["Fast", "Slow"] }, TARGETS, (p) => seen.push(p));

    expect(backend.calls.map((c) => `${c.command} ${String(c.args.installPath)}`)).toEqual([
      "update_ini_with_duplicate_keys /s/a",
      "on_config_auto_save /s/a",
      "update_ini_with_duplicate_keys /s/b",
      "on_config_auto_save /s/b",
      "update_ini_with_duplicate_keys /s/c",
      "on_config_auto_save /s/c",
    ]);
    expect(backend.callsOf("update_ini_with_duplicate_keys")[0]).toEqual({ installPath: "/s/a", fileType: "GameUserSettings", section: "MyPlugin", updates: [{ key: "Mode", values: ["Fast", "Slow"] }] });
    expect(results.map((r) => [r.profileName, r.successCount, r.failureCount])).toEqual([["A", 1, 0], ["B", 0, 1], ["C", 1, 0]]);
    expect(results[1].settingResults).toEqual([{ settingId: "Mode", success: false, error: "Failed to write GameUserSettings.ini file: Permission denied" }]);
    // Each target goes from 0 of 1 to 1 of 1; the last report has every target done.
    expect(seen.slice(0, 2).map((p) => p.profiles.map((x) => x.completed))).toEqual([[0, 0, 0], [1, 0, 0]]);
    expect(seen.at(-1)!.profiles.map((x) => x.completed)).toEqual([1, 1, 1]);
  });
});

const result = (s: number, f: number): SyncResult => ({ profileUuid: "u", profileName: "n", successCount: s, failureCount: f, settingResults: [] });

describe("Sync Key words", () => {
  it.each([
    [[result(1, 0)], "success", "Key synced successfully", 'Synced "Mode" to 1 profile'],
    [[result(1, 0), result(1, 0)], "success", "Key synced successfully", 'Synced "Mode" to 2 profiles'],
    [[result(1, 0), result(0, 1), result(1, 0)], "warning", "Sync partially complete", "2 succeeded, 1 failed"],
    [[result(0, 1), result(0, 1)], "error", "Sync failed", "All 2 operations failed"],
  ])("notice %#", (results, kind, title, description) => {
    expect(keySyncNotice("Mode", results)).toEqual({ kind, title, description });
  });

  it("counts servers", () => {
    expect([1, 3].map(syncToServersLabel)).toEqual(["Sync to 1 server", "Sync to 3 servers"]);
  });
});
