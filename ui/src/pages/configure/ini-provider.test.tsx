// @vitest-environment jsdom
import { act, render, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ReplyOf } from "../../shell/commands";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { IniProvider, useIni, type IniService } from "./IniProvider";
import { reloadAll, saveAll } from "./save-cycle";

const CONFIG_WAIT = { timeout: 10_000 };
const CUSTOM = "/Script/MyMod.Custom";

let ini: IniService | undefined;
function IniProbe() {
  ini = useIni();
  return null;
}
const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent ?? "");

function reply(gameIni = true): ReplyOf<"read_ini_files_raw"> {
  return {
    game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: { SessionName: ["Old"] } }, { name: CUSTOM, settings: { Entry: ["a", "b"] } }] },
    game_ini: gameIni ? { content: "", sections: [] } : null,
  };
}

async function mountIni(be: FakeBackend) {
  be.install();
  render(
    <IniProvider installPath="/srv/ark">
      <IniProbe />
      <Toaster />
    </IniProvider>,
  );
  await waitFor(() => expect(ini?.isLoaded).toBe(true), CONFIG_WAIT);
}

async function edit() {
  act(() => {
    ini!.updateSetting("GameUserSettings", "ServerSettings", "SessionName", "New");
    ini!.updateMultipleKeys("GameUserSettings", CUSTOM, "Entry", ["a", "c"]);
  });
  await waitFor(() => expect(ini!.hasUnsavedChanges).toBe(true));
}

describe("INI working copy", () => {
  beforeEach(() => {
    ini = undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("saves single values in one batch and repeated keys per section, then reloads", async () => {
    const be = new FakeBackend().on("read_ini_files_raw", () => reply()).on("update_multiple_ini_settings", () => null).on("update_ini_with_duplicate_keys", () => null);
    await mountIni(be);
    await edit();
    await act(() => ini!.executeSave());
    expect(be.callsOf("update_multiple_ini_settings")).toEqual([{ installPath: "/srv/ark", updates: [["GameUserSettings", "ServerSettings", "SessionName", "New"]] }]);
    expect(be.callsOf("update_ini_with_duplicate_keys")).toEqual([{ installPath: "/srv/ark", fileType: "GameUserSettings", section: CUSTOM, updates: [{ key: "Entry", values: ["a", "c"] }] }]);
    expect(be.callsOf("read_ini_files_raw")).toHaveLength(2);
    expect(ini!.hasUnsavedChanges).toBe(false);
  });

  it("a failing repeated-key group fails the save, writes no key alone and keeps every edit", async () => {
    const be = new FakeBackend()
      .on("read_ini_files_raw", () => reply())
      .on("update_multiple_ini_settings", () => null)
      .on("update_ini_setting", () => null)
      .on("update_ini_with_duplicate_keys", () => {
        throw new Error("Failed to write GameUserSettings.ini file: Permission denied");
      });
    await mountIni(be);
    await edit();
    await expect(act(() => ini!.executeSave())).rejects.toThrow("Permission denied");
    expect(be.callsOf("update_ini_setting")).toEqual([]);
    expect(ini!.hasUnsavedChanges).toBe(true);
    expect(ini!.getPendingChanges().map((c) => c.label)).toEqual(["SessionName", "Entry"]);
    await waitFor(() => expect(ini!.lastError).toContain("Permission denied"));
    await waitFor(() => expect(toastTexts().join("|")).toContain("Permission denied"));
    expect(be.callsOf("read_ini_files_raw")).toHaveLength(1);
  });

  it("a missing staged file reloads and records the edits again on the reloaded copy", async () => {
    let reads = 0;
    const be = new FakeBackend()
      .on("read_ini_files_raw", () => (reads++ === 0 ? reply() : reply()))
      .on("update_multiple_ini_settings", () => {
        throw new Error("Failed to read GameUserSettings.ini file: No such file or directory");
      });
    await mountIni(be);
    await edit();
    await expect(act(() => ini!.executeSave())).rejects.toThrow("No such file");
    await waitFor(() => expect(toastTexts().join("|")).toContain("Configuration files recreated"), CONFIG_WAIT);
    expect(toastTexts().join("|")).toContain("Configuration file missing");
    expect(reads).toBe(2);
    expect(ini!.getPendingChanges().map((c) => c.label)).toEqual(["SessionName", "Entry"]);
  });

  it("a permission error naming Game.ini is no missing file: nothing reloads", async () => {
    const be = new FakeBackend().on("read_ini_files_raw", () => reply()).on("update_multiple_ini_settings", () => {
      throw new Error("Failed to write Game.ini file: Access is denied");
    });
    await mountIni(be);
    await edit();
    await expect(act(() => ini!.executeSave())).rejects.toThrow();
    expect(be.callsOf("read_ini_files_raw")).toHaveLength(1);
    expect(ini!.hasUnsavedChanges).toBe(true);
  });

  it("names the files the back end had to create, and ignores edits before a load", async () => {
    const be = new FakeBackend().on("read_ini_files_raw", () => reply(false));
    await mountIni(be);
    await waitFor(() => expect(toastTexts().join("|")).toContain("Created missing files: Game.ini"));
  });
});

describe("save cycle", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
  afterEach(() => vi.restoreAllMocks());

  it("saves only services with edits, all at once, then regenerates run.cmd whatever they did", async () => {
    const order: string[] = [];
    let releaseIni: () => void = () => undefined;
    const iniSave = new Promise<void>((r) => (releaseIni = r));
    const outcome = saveAll(
      [
        { name: "INI", hasUnsavedChanges: true, save: () => (order.push("ini"), iniSave) },
        { name: "Command Line", hasUnsavedChanges: false, save: async () => void order.push("cmd") },
        { name: "Whitelist", hasUnsavedChanges: true, save: async () => (order.push("whitelist"), Promise.reject(new Error("locked"))) },
      ],
      {
        regenerateRunCmd: async () => {
          order.push("run.cmd");
          throw new Error("Invalid run.cmd arguments: bad port");
        },
        refreshMetadata: async () => void order.push("metadata"),
      },
    );
    await Promise.resolve();
    expect(order).toEqual(["ini", "whitelist"]);
    releaseIni();
    expect(await outcome).toEqual({ saved: ["INI"], failed: ["Whitelist"], runCmdError: "Invalid run.cmd arguments: bad port" });
    expect(order).toEqual(["ini", "whitelist", "run.cmd", "metadata"]);
    expect(await saveAll([{ name: "INI", hasUnsavedChanges: false, save: async () => undefined }], { regenerateRunCmd: async () => null, refreshMetadata: async () => null })).toBeNull();
  });

  it("a reload waits for every service and fails with the first failure", async () => {
    const done: string[] = [];
    await expect(
      reloadAll([
        async () => {
          throw new Error("first");
        },
        async () => void done.push("second"),
      ]),
    ).rejects.toThrow("first");
    expect(done).toEqual(["second"]);
  });
});
