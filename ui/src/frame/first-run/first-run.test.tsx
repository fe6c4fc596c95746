// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { InPageDialogs } from "../../controls/InPageDialogs";
import { SettingsProvider } from "../../services/SettingsProvider";
import { NO_NATIVE_DIALOG } from "../../shell";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { FirstTimeSetupGate } from "./FirstTimeSetupGate";
import { FirstTimeSetupProvider, SETUP_COMPLETED_KEY, useFirstTimeSetup } from "./FirstTimeSetupProvider";
import { EMPTY_SETUP_FORM, setupComplete } from "./setup-form";

const WAIT = { timeout: 5000 };
const ACKS = { acknowledgedRcon: true, acknowledgedConfigFiles: true, acknowledgedDocumentation: true, acknowledgedSupport: true };
const FIELDS = { cacheDirectory: "/srv/cache", curseForgeApiKey: "key", backupsDirectory: "/srv/backups" };

describe("setup form", () => {
  it.each([
    ["empty", {}, false],
    ["every step", { ...FIELDS, ...ACKS }, true],
    ["a blank key", { ...FIELDS, ...ACKS, curseForgeApiKey: "   " }, false],
    ["one box unticked", { ...FIELDS, ...ACKS, acknowledgedSupport: false }, false],
    ["no backup folder", { ...FIELDS, ...ACKS, backupsDirectory: "" }, false],
  ])("%s is complete: %s", (_n, form, expected) => expect(setupComplete({ ...EMPTY_SETUP_FORM, ...form })).toBe(expected));
});

function MenuProbe() {
  const { isSetupComplete } = useFirstTimeSetup();
  return <span data-testid="menus">{isSetupComplete ? "enabled" : "disabled"}</span>;
}

describe("first-run setup", () => {
  let backend: FakeBackend;
  let stored: Record<string, string>;

  beforeEach(() => {
    window.localStorage.clear();
    stored = { cache_directory: "/stored/cache" };
    backend = new FakeBackend()
      .install()
      .on("get_all_app_settings", () => [])
      .on("get_app_cache_directory", () => stored.cache_directory ?? null)
      .on("get_app_curseforge_api_key", () => stored.curseforge_api_key ?? "")
      .on("get_app_backups_directory", () => stored.backups_directory ?? "")
      .on("set_app_cache_directory", ({ path }) => void (stored.cache_directory = String(path)))
      .on("set_app_curseforge_api_key", ({ apiKey }) => void (stored.curseforge_api_key = String(apiKey)))
      .on("set_app_backups_directory", ({ path }) => void (stored.backups_directory = String(path)));
  });
  afterEach(() => {
    cleanupPage();
  });

  function renderFrame() {
    render(
      <SettingsProvider>
        <FirstTimeSetupProvider>
          <MenuProbe />
          <FirstTimeSetupGate />
          <InPageDialogs />
          <Toaster />
        </FirstTimeSetupProvider>
      </SettingsProvider>,
    );
  }
  const field = (name: string) => screen.getByRole("region", { name }).querySelector("input") as HTMLInputElement;
  const completeButton = () => screen.getByRole("button", { name: "Complete Setup" });

  // Starts from the stored values; Complete Setup stays disabled until the last step is done.
  async function fillEverything() {
    renderFrame();
    await waitFor(() => expect(field("1. SteamCMD Setup").value).toBe("/stored/cache"), WAIT);
    await waitFor(() => expect(field("1. SteamCMD Setup").disabled).toBe(false), WAIT);
    fireEvent.change(field("2. CurseForge API Key"), { target: { value: "$2a$10$abc" } });
    fireEvent.change(field("3. Backup Directory"), { target: { value: " /srv/backups " } });
    for (const box of screen.getAllByRole("checkbox")) {
      expect(completeButton().hasAttribute("disabled")).toBe(true);
      expect(screen.getByText("Please complete all setup steps to continue.")).toBeTruthy();
      fireEvent.click(box);
    }
    expect(completeButton().hasAttribute("disabled")).toBe(false);
    expect(screen.queryByText("Please complete all setup steps to continue.")).toBeNull();
  }

  it("stores the three settings, keeps the flag and enables the menus", async () => {
    await fillEverything();
    expect(screen.getByTestId("menus").textContent).toBe("disabled");
    fireEvent.click(completeButton());
    await screen.findByText("Setup complete!", undefined, WAIT);
    expect(stored).toEqual({ cache_directory: "/stored/cache", curseforge_api_key: "$2a$10$abc", backups_directory: "/srv/backups" });
    expect(window.localStorage.getItem(SETUP_COMPLETED_KEY)).toBe("true");
    expect(screen.getByTestId("menus").textContent).toBe("enabled");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
  });

  it("shows a failed save and keeps everything typed", async () => {
    backend.on("set_app_backups_directory", () => {
      throw new Error("Database lock error: busy");
    });
    await fillEverything();
    fireEvent.click(completeButton());
    await screen.findByText("Failed to save setup", undefined, WAIT);
    expect(screen.getAllByText("Database lock error: busy").length).toBeGreaterThan(0);
    expect(window.localStorage.getItem(SETUP_COMPLETED_KEY)).toBeNull();
    expect(screen.getByTestId("menus").textContent).toBe("disabled");
    expect(field("2. CurseForge API Key").value).toBe("$2a$10$abc");
    expect(field("3. Backup Directory").value).toBe(" /srv/backups ");
    expect(screen.getAllByRole("checkbox").every((b) => (b as HTMLInputElement).checked)).toBe(true);
    await waitFor(() => expect(completeButton().hasAttribute("disabled")).toBe(false), WAIT);
  });

  it("puts a chosen folder in its field and leaves it on a cancelled picker", async () => {
    backend.on("plugin:dialog|open", ({ title }) => (title === "Select Backup Directory" ? null : "/picked/cache"));
    renderFrame();
    await waitFor(() => expect(field("1. SteamCMD Setup").disabled).toBe(false), WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Select SteamCMD Cache Directory" }));
    await waitFor(() => expect(field("1. SteamCMD Setup").value).toBe("/picked/cache"), WAIT);
    expect(backend.callsOf("plugin:dialog|open")[0]).toMatchObject({ directory: true, title: "Select SteamCMD Cache Directory", defaultPath: "/stored/cache" });
    fireEvent.change(field("3. Backup Directory"), { target: { value: "/typed" } });
    fireEvent.click(screen.getByRole("button", { name: "Select Backup Directory" }));
    await waitFor(() => expect(backend.callsOf("plugin:dialog|open")).toHaveLength(2), WAIT);
    expect(field("3. Backup Directory").value).toBe("/typed");
    expect(screen.queryByText("Failed to select directory")).toBeNull();
  });

  it("asks for the folder in the page when there is no native chooser", async () => {
    backend.on("plugin:dialog|open", () => {
      throw new Error(NO_NATIVE_DIALOG);
    });
    renderFrame();
    await waitFor(() => expect(field("1. SteamCMD Setup").disabled).toBe(false), WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Select SteamCMD Cache Directory" }));
    const path = (await screen.findByLabelText("Folder path", {}, WAIT)) as HTMLInputElement;
    expect(path.value).toBe("/stored/cache");
    fireEvent.change(path, { target: { value: "/typed/in/page" } });
    fireEvent.click(screen.getByRole("button", { name: "Choose" }));
    await waitFor(() => expect(field("1. SteamCMD Setup").value).toBe("/typed/in/page"), WAIT);
    expect(screen.queryByText("Failed to select directory")).toBeNull();
  });

  it("is not shown once completed in this web view", async () => {
    window.localStorage.setItem(SETUP_COMPLETED_KEY, "true");
    renderFrame();
    await waitFor(() => expect(screen.getByTestId("menus").textContent).toBe("enabled"), WAIT);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
