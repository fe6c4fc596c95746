// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SettingsProvider } from "../../services/SettingsProvider";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { steamCmdBadgeState } from "./steamcmd-status";
import { SteamCmdStatus } from "./SteamCmdStatus";

const WAIT = { timeout: 5000 };

describe("SteamCMD badge state", () => {
  const s = (is_installed: boolean, is_installing: boolean) => ({ is_installed, is_installing });
  it.each([
    [null, false, s(true, false), "setup-required"],
    ["", true, null, "setup-required"],
    ["/c", true, s(true, false), "checking"],
    ["/c", false, null, "unknown"],
    ["/c", false, s(true, true), "installing"],
    ["/c", false, s(false, false), "not-installed"],
    ["/c", false, s(true, false), "installed"],
  ])("cache %j checking %s status %j is %s", (dir, checking, status, expected) =>
    expect(steamCmdBadgeState(dir, checking, status)).toBe(expected),
  );
});

describe("SteamCmdStatus", () => {
  let backend: FakeBackend;
  let installed: boolean;
  beforeEach(() => {
    installed = false;
    backend = new FakeBackend()
      .install()
      .on("get_all_app_settings", () => [])
      .on("get_app_cache_directory", () => "/srv/cache")
      .on("get_steamcmd_install_status", () => ({ is_installed: installed, is_installing: false }));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanupPage();
  });

  function renderBadge() {
    render(
      <SettingsProvider>
        <SteamCmdStatus />
        <Toaster />
      </SettingsProvider>,
    );
  }
  const badge = () => screen.getByTestId("steamcmd-badge");

  it("shows Setup Required without a cache folder", async () => {
    backend.on("get_app_cache_directory", () => "");
    renderBadge();
    await waitFor(() => expect(backend.callsOf("get_app_cache_directory")).toHaveLength(1), WAIT);
    expect(badge().textContent).toBe("Setup Required");
    expect(badge().title).toBe("Please configure the Cache Directory in settings to use SteamCMD.");
    expect(backend.callsOf("get_steamcmd_install_status")).toEqual([]);
  });

  it("hides itself when the status cannot be read", async () => {
    backend.on("get_steamcmd_install_status", () => {
      throw new Error("boom");
    });
    renderBadge();
    await waitFor(() => expect(backend.callsOf("get_steamcmd_install_status")).toHaveLength(1), WAIT);
    await waitFor(() => expect(screen.queryByTestId("steamcmd-badge")).toBeNull(), WAIT);
  });

  it("installs on a click and follows the pushed events to one installed toast", async () => {
    let finish: () => void = () => undefined;
    backend.on("download_steamcmd", () => new Promise<void>((r) => (finish = r)));
    renderBadge();
    await waitFor(() => expect(badge().textContent).toBe("Install SteamCMD"), WAIT);
    expect(backend.callsOf("get_steamcmd_install_status")).toEqual([{ cacheDirectory: "/srv/cache" }]);
    fireEvent.click(badge());
    await waitFor(() => expect(badge().textContent).toBe("Installing SteamCMD..."), WAIT);
    expect(await screen.findByText("Installing SteamCMD")).toBeTruthy();
    expect(backend.callsOf("download_steamcmd")).toEqual([{ cacheDirectory: "/srv/cache" }]);
    act(() => backend.emit("steamcmd_status_changed", { is_installed: false, is_installing: true }));
    installed = true;
    act(() => backend.emit("steamcmd_status_changed", { is_installed: true, is_installing: false }));
    await waitFor(() => expect(badge().textContent).toBe("SteamCMD Ready"), WAIT);
    act(() => finish());
    await waitFor(() => expect(backend.callsOf("get_steamcmd_install_status")).toHaveLength(2), WAIT);
    act(() => backend.emit("steamcmd_status_changed", { is_installed: true, is_installing: false }));
    await screen.findByText("SteamCMD installed", undefined, WAIT);
    expect(screen.getAllByText("SteamCMD installed")).toHaveLength(1);
  });

  it.each([
    ["shows a failed installation and leaves the installing state", "Failed to download SteamCMD: HTTP 404", "Install SteamCMD", 1],
    ["stays quiet when another installation runs", "SteamCMD installation is already in progress", "Installing SteamCMD...", 0],
  ])("%s", async (_n, error, text, toasts) => {
    backend.on("download_steamcmd", () => {
      throw new Error(error);
    });
    renderBadge();
    await waitFor(() => expect(badge().textContent).toBe("Install SteamCMD"), WAIT);
    fireEvent.click(badge());
    await waitFor(() => expect(backend.callsOf("download_steamcmd")).toHaveLength(1), WAIT);
    await waitFor(() => expect(badge().textContent).toBe(text), WAIT);
    expect(screen.queryAllByText("Installation failed")).toHaveLength(toasts);
  });
});
