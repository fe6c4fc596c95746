// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { InPageDialogs } from "../../../controls/InPageDialogs";
import type { IniSyncResult } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import {
  continueLabel,
  doneLines,
  doneSummary,
  selectionControls,
  syncButtonText,
  syncingTexts,
  syncNotice,
  toggleShown,
  type SyncCandidate,
} from "./import-sync";
import { ImportIniDialog } from "./ImportIniDialog";
import { IniSyncDialog } from "./IniSyncDialog";

const server = (n: number): SyncCandidate => ({ uuid: `u${n}`, name: `Server ${n}`, installPath: `C:\\Servers\\S${n}` });
const [A, B, C] = [server(1), server(2), server(3)];
const ok = (path: string, backup: string | null = null) => ({ install_path: path, success: true, error: null, backup_created: backup });
const bad = (path: string, error: string) => ({ install_path: path, success: false, error, backup_created: null });
const result = (...results: IniSyncResult["results"]): IniSyncResult => ({
  success_count: results.filter((r) => r.success).length,
  failure_count: results.filter((r) => !r.success).length,
  results,
});

describe("ini sync texts", () => {
  it.each([
    [0, "Select servers to continue", "Sync to 0 Servers"],
    [1, "Continue with 1 server", "Sync to 1 Server"],
    [3, "Continue with 3 servers", "Sync to 3 Servers"],
  ])("%i chosen", (n, proceed, sync) => {
    expect(continueLabel(n)).toBe(proceed);
    expect(syncButtonText(n)).toBe(sync);
  });

  it.each([
    [1, true, "Syncing to 1 server", "Creating backups and copying files..."],
    [2, false, "Syncing to 2 servers", "Copying files..."],
  ])("syncing %i with backup %s", (n, backup, count, step) => {
    expect(syncingTexts(n, backup)).toEqual({ count, step });
  });

  it.each([
    ["all succeeded", result(ok("a"), ok("b")), "Sync Complete", "Successfully synced Game.ini to all servers.", "Done"],
    ["none succeeded", result(bad("a", "x"), bad("b", "y")), "Sync Failed", "Failed to sync Game.ini to any servers.", "Close"],
    ["some failed", result(ok("a"), bad("b", "x"), ok("c")), "Sync Partially Complete", "Synced to 2 of 3 servers.", "Close"],
  ])("done: %s", (_name, r, title, description, button) => {
    expect(doneSummary("Game", r)).toEqual({ title, description, button });
  });

  it.each([
    ["all succeeded", result(ok("a"), ok("b")), { kind: "success", title: "GameUserSettings.ini synced successfully", description: "Synced to 2 servers" }],
    ["one succeeded", result(ok("a")), { kind: "success", title: "GameUserSettings.ini synced successfully", description: "Synced to 1 server" }],
    ["partial", result(ok("a"), bad("b", "x"), ok("c")), { kind: "warning", title: "GameUserSettings.ini partially synced", description: "2 succeeded, 1 failed" }],
    ["none", result(bad("a", "x")), { kind: "error", title: "Failed to sync GameUserSettings.ini", description: "All 1 targets failed" }],
  ])("toast: %s", (_name, r, notice) => {
    expect(syncNotice("GameUserSettings", r)).toEqual(notice);
  });

  it("names each result by install path (any separator or case), shows the backup's file name or the error", () => {
    const lines = doneLines(
      result(ok("c:/servers/s1/", "C:\\Servers\\S1\\ShooterGame\\Saved\\Config\\WindowsServer\\staging_configs\\Game.2026-01-02_14-30-22.ini.bak"), ok(B.installPath), bad("D:\\Gone", "Failed to write file: Access is denied")),
      [A, B],
    );
    expect(lines.map((l) => [l.name, l.success, l.detail])).toEqual([
      ["Server 1", true, "Backup created: Game.2026-01-02_14-30-22.ini.bak"],
      ["Server 2", true, ""],
      ["Unknown Server", false, "Failed to write file: Access is denied"],
    ]);
  });

  it.each([
    ["nothing chosen", [A, B, C], [], 3, "Select All", false, "0 of 3 selected"],
    ["some chosen", [A, B, C], ["u2"], 3, "Select All", true, "1 of 3 selected"],
    ["all chosen", [A, B, C], ["u1", "u2", "u3"], 3, "Deselect All", false, "3 of 3 selected"],
    ["every shown one chosen under a search", [B], ["u2"], 3, "Deselect All", true, "1 of 3 selected"],
    ["nothing shown", [], ["u2"], 3, "Select All", true, "1 of 3 selected"],
  ])("selection controls: %s", (_name, shown, selected, total, toggleLabel, showClear, count) => {
    expect(selectionControls(shown, selected, total)).toEqual({ toggleLabel, showClear, count });
  });

  it("Select All adds only the shown servers and Deselect All removes only them", () => {
    expect(toggleShown([B, C], ["u1"])).toEqual(["u1", "u2", "u3"]);
    expect(toggleShown([B, C], ["u1", "u2", "u3"])).toEqual(["u1"]);
    expect(toggleShown([], ["u1"])).toEqual(["u1"]);
  });
});

describe("ini sync dialog", () => {
  afterEach(cleanupPage);
  const WAIT = { timeout: 10_000 };
  const source = server(0);
  const button = (name: string | RegExp) => screen.getByRole("button", { name });

  function renderSync(be: FakeBackend, candidates = [A, B, C]) {
    be.install();
    let closed = 0;
    const view = render(
      <>
        <IniSyncDialog open onClose={() => closed++} fileType="GameUserSettings" source={source} candidates={candidates} />
        <Toaster />
      </>,
    );
    return { view, closed: () => closed };
  }

  it("walks select, preview, syncing and done, sending the targets in list order", async () => {
    let finish: (v: IniSyncResult) => void = () => undefined;
    const be = new FakeBackend().on("sync_ini_to_servers", () => new Promise((r) => (finish = r)));
    const { closed } = renderSync(be);
    await screen.findByRole("dialog", { name: "Sync GameUserSettings.ini to Other Servers" }, WAIT);
    expect(screen.getByText("Copy configuration from Server 0 to selected servers.")).toBeTruthy();
    expect((button("Select servers to continue") as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByLabelText("Server 3"));
    fireEvent.click(screen.getByLabelText("Server 1"));
    expect(screen.getByTestId("ini-sync-count").textContent).toBe("2 of 3 selected");
    expect(button("Clear Selection")).toBeTruthy();

    fireEvent.change(screen.getByPlaceholderText("Search servers by name or path..."), { target: { value: "zzz" } });
    expect(screen.getByText("No servers match your search")).toBeTruthy();
    fireEvent.click(button("Clear search"));
    expect(screen.getAllByRole("checkbox")).toHaveLength(4);

    fireEvent.click(button("Continue with 2 servers"));
    const preview = await screen.findByRole("dialog", { name: "Confirm Sync" }, WAIT);
    expect(within(preview).getByText("Target Servers (2)")).toBeTruthy();
    expect(within(preview).getByText("Enabled")).toBeTruthy();
    expect(within(preview).queryByText("Backup Disabled")).toBeNull();
    fireEvent.click(button("Sync to 2 Servers"));

    await screen.findByRole("dialog", { name: "Syncing GameUserSettings.ini" }, WAIT);
    expect(screen.getByText("Syncing to 2 servers")).toBeTruthy();
    expect(screen.getByText("Creating backups and copying files...")).toBeTruthy();
    expect((button("Please wait...") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole("button", { name: /close/i })).toBeNull();
    expect(be.callsOf("sync_ini_to_servers")).toEqual([
      { sourceInstallPath: source.installPath, fileType: "GameUserSettings", targetInstallPaths: [A.installPath, C.installPath], createBackup: true },
    ]);

    finish(result(ok(A.installPath, `${A.installPath}\\GameUserSettings.2026-01-02_14-30-22.ini.bak`), ok(C.installPath, null)));
    await screen.findByRole("dialog", { name: "Sync Complete" }, WAIT);
    expect(screen.getByText("Backup created: GameUserSettings.2026-01-02_14-30-22.ini.bak")).toBeTruthy();
    await screen.findByText("GameUserSettings.ini synced successfully", {}, WAIT);
    fireEvent.click(button("Done"));
    expect(closed()).toBe(1);
    // Closed, it starts over: select, nothing chosen, backups on.
    await screen.findByRole("dialog", { name: "Sync GameUserSettings.ini to Other Servers" }, WAIT);
    expect(screen.getByTestId("ini-sync-count").textContent).toBe("0 of 3 selected");
    expect((screen.getByLabelText(/Create backup before overwriting/) as HTMLInputElement).checked).toBe(true);
  });

  it("warns before a sync without backups, and shows every target failed when the call fails", async () => {
    const be = new FakeBackend().on("sync_ini_to_servers", () => {
      throw new Error("Source file does not exist: C:\\Servers\\S0\\GameUserSettings.ini");
    });
    renderSync(be);
    await screen.findByRole("dialog", { name: "Sync GameUserSettings.ini to Other Servers" }, WAIT);
    fireEvent.click(button("Select All"));
    expect(button("Deselect All")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Clear Selection" })).toBeNull();
    fireEvent.click(screen.getByLabelText(/Create backup before overwriting/));
    fireEvent.click(button("Continue with 3 servers"));
    await screen.findByRole("dialog", { name: "Confirm Sync" }, WAIT);
    expect(screen.getByText("Disabled")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toContain("Backup Disabled");
    expect(screen.getByRole("alert").textContent).toContain("Existing files will be permanently overwritten without creating backups. This action cannot be undone.");
    fireEvent.click(button("Sync to 3 Servers"));
    await screen.findByRole("dialog", { name: "Sync Failed" }, WAIT);
    expect(screen.getAllByText("Source file does not exist: C:\\Servers\\S0\\GameUserSettings.ini")).toHaveLength(4);
    expect(screen.getByTestId("ini-sync-failed").textContent).toBe("3");
    expect(screen.getAllByRole("button", { name: "Close" }).map((b) => b.textContent)).toContain("Close");
    await screen.findByText("Failed to sync GameUserSettings.ini", {}, WAIT);
    expect(be.callsOf("sync_ini_to_servers")[0].createBackup).toBe(false);
  });

  it("says when there is no other server", async () => {
    renderSync(new FakeBackend(), []);
    await screen.findByText("No other servers available", {}, WAIT);
    expect((button("Select All") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("ini import dialog", () => {
  afterEach(cleanupPage);
  const WAIT = { timeout: 10_000 };
  const noNative = () => {
    throw new Error("No native dialog is available");
  };

  it("asks for the path in the page without a native chooser, imports it and reloads", async () => {
    let reloaded = 0;
    let closed = 0;
    const be = new FakeBackend().on("plugin:dialog|open", noNative).on("import_ini_file", () => "staged");
    be.install();
    render(
      <>
        <InPageDialogs />
        <ImportIniDialog open onClose={() => closed++} fileType="Game" profile={A} onImported={async () => void reloaded++} />
        <Toaster />
      </>,
    );
    await screen.findByText("Replace this profile’s Game.ini with a file from your disk.", {}, WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Import Game.ini" }));
    const chooser = await screen.findByTestId("path-dialog", {}, WAIT);
    expect(screen.getByText("Game.ini (*.ini); All Files (*.*)")).toBeTruthy();
    fireEvent.change(within(chooser).getByRole("textbox"), { target: { value: "/home/op/Game.ini" } });
    fireEvent.click(screen.getByRole("button", { name: "Choose" }));
    await screen.findByText("Game.ini imported", {}, WAIT);
    expect(screen.getByText("Profile: Server 1")).toBeTruthy();
    expect(be.callsOf("import_ini_file")).toEqual([{ installPath: A.installPath, fileType: "Game", sourcePath: "/home/op/Game.ini" }]);
    expect(be.callsOf("plugin:dialog|open")[0].filters).toEqual([
      { name: "Game.ini", extensions: ["ini"] },
      { name: "All Files", extensions: ["*"] },
    ]);
    expect([reloaded, closed]).toEqual([1, 1]);
  });

  it("ends quietly when the chooser is cancelled and stays open on a failed import", async () => {
    const answers = ["", "/home/op/locked.ini"];
    let closed = 0;
    const be = new FakeBackend()
      .on("plugin:dialog|open", () => answers.shift() ?? null)
      .on("import_ini_file", () => {
        throw new Error("Failed to read source file: Permission denied");
      });
    be.install();
    render(
      <>
        <ImportIniDialog open onClose={() => closed++} fileType="GameUserSettings" profile={A} />
        <Toaster />
      </>,
    );
    const importButton = await screen.findByRole("button", { name: "Import GameUserSettings.ini" }, WAIT);
    fireEvent.click(importButton);
    await waitFor(() => expect(be.callsOf("plugin:dialog|open")).toHaveLength(1), WAIT);
    await waitFor(() => expect((screen.getByRole("button", { name: "Import GameUserSettings.ini" }) as HTMLButtonElement).disabled).toBe(false), WAIT);
    expect(be.callsOf("import_ini_file")).toHaveLength(0);

    fireEvent.click(screen.getByRole("button", { name: "Import GameUserSettings.ini" }));
    await screen.findByText("Failed to import GameUserSettings.ini", {}, WAIT);
    expect(screen.getByText("Failed to read source file: Permission denied")).toBeTruthy();
    expect(screen.getByRole("dialog", { name: "Import GameUserSettings.ini" })).toBeTruthy();
    expect(closed).toBe(0);
  });

  it("without a profile, imports into the one chosen from the list", async () => {
    const be = new FakeBackend().on("plugin:dialog|open", () => "/home/op/Game.ini").on("import_ini_file", () => "staged");
    be.install();
    render(
      <>
        <ImportIniDialog open onClose={() => undefined} fileType="Game" profiles={[A, B]} />
        <Toaster />
      </>,
    );
    await screen.findByText("Choose the server profile to replace its Game.ini file with a file from your disk.", {}, WAIT);
    expect((screen.getByRole("button", { name: "Import Game.ini" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("Search profiles by name or path..."), { target: { value: "s2" } });
    expect(screen.getAllByRole("radio")).toHaveLength(1);
    fireEvent.click(screen.getByLabelText("Server 2"));
    fireEvent.click(screen.getByRole("button", { name: "Import Game.ini" }));
    await screen.findByText("Profile: Server 2", {}, WAIT);
    expect(be.callsOf("import_ini_file")[0].installPath).toBe(B.installPath);
    fireEvent.change(screen.getByPlaceholderText("Search profiles by name or path..."), { target: { value: "zzz" } });
  });
});
