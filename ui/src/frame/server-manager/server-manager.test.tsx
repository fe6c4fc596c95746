// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { DEFAULT_WINDOW_BEHAVIOR, type AppWindowBehaviorSettings } from "../window-behavior";
import { toggleExcluded } from "./excluded-profiles";
import { ServerManagerSettingsDialog } from "./ServerManagerSettingsDialog";

const WAIT = { timeout: 5000 };
const PROFILES = [
  { uuid: "a", name: "Alpha", install_path: "/a", tracking_id: "t1" },
  { uuid: "b", name: "Beta", install_path: "/b", tracking_id: "t2" },
];

describe("excluded profiles", () => {
  const existing = [
    { uuid: "a", name: "Alpha" },
    { uuid: "b", name: "Beta" },
  ];
  it.each([
    ["adds a profile", ["a"], "b", true, ["a", "b"]],
    ["removes a profile", ["a", "b"], "a", false, ["b"]],
    ["drops deleted profiles on a change", ["gone", "a"], "b", true, ["a", "b"]],
    ["never lists one twice", ["a"], "a", true, ["a"]],
  ])("%s", (_n, list, uuid, on, expected) => expect(toggleExcluded(list, existing, uuid, on)).toEqual(expected));
});

describe("Server Manager settings dialog", () => {
  let backend: FakeBackend;
  let stored: AppWindowBehaviorSettings;
  let settingsEvents: number;
  const onSettingsChanged = () => (settingsEvents += 1);

  beforeEach(() => {
    stored = { ...DEFAULT_WINDOW_BEHAVIOR };
    settingsEvents = 0;
    window.addEventListener("app-settings-changed", onSettingsChanged);
    backend = new FakeBackend()
      .install()
      .on("get_app_window_behavior_settings", () => structuredClone(stored))
      .on("set_app_window_behavior_settings", (args) => {
        stored = args.settings;
      })
      .on("list_profiles", () => PROFILES)
      .on("enable_launch_on_startup", () => {
        throw new Error("Failed to run schtasks: access denied");
      })
      .on("disable_launch_on_startup", () => {
        stored = { ...stored, launch_on_windows_startup_enabled: false };
      });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    window.removeEventListener("app-settings-changed", onSettingsChanged);
    cleanupPage();
  });

  async function openDialog() {
    render(
      <>
        <ServerManagerSettingsDialog open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByText("Server Manager Settings");
    // Every switch is disabled until the stored record is in.
    await waitFor(() => expect(switchOf("Minimize to system tray").hasAttribute("disabled")).toBe(false), WAIT);
  }
  const switchOf = (label: string) => screen.getByRole("switch", { name: label });
  const save = () => fireEvent.click(screen.getByRole("button", { name: "Save" }));

  it("shows the stored record, saves it whole, announces the change and calls no start-up command", async () => {
    stored = { ...stored, close_to_tray_option: true, show_eos_badge: false };
    await openDialog();
    expect(switchOf("Show tray option on close").getAttribute("aria-checked")).toBe("true");
    expect(switchOf("EOS status badge").getAttribute("aria-checked")).toBe("false");
    expect(screen.queryByText(/^Beta versions may contain bugs/)).toBeNull();
    fireEvent.click(switchOf("Minimize to system tray"));
    fireEvent.click(switchOf("Player count badge"));
    fireEvent.click(switchOf("Opt-in to beta updates"));
    expect(screen.getByText(/^Beta versions may contain bugs/)).toBeTruthy();
    save();
    await screen.findByText("Server Manager settings saved", undefined, WAIT);
    expect(backend.callsOf("set_app_window_behavior_settings")).toEqual([
      {
        settings: {
          ...DEFAULT_WINDOW_BEHAVIOR,
          minimize_to_tray: true,
          close_to_tray_option: true,
          opt_in_beta_updates: true,
          show_eos_badge: false,
          show_player_count_badge: true,
        },
      },
    ]);
    expect(settingsEvents).toBe(1);
    expect(backend.callsOf("enable_launch_on_startup")).toEqual([]);
    expect(backend.callsOf("disable_launch_on_startup")).toEqual([]);
    // The dialog stays open after saving.
    expect(screen.getByText("Server Manager Settings")).toBeTruthy();
  });

  const refusal = () => screen.queryByTestId("startup-refusal");

  it("keeps the rest of a save whose launch at start-up is refused, and shows why until dismissed or changed", async () => {
    await openDialog();
    fireEvent.click(switchOf("Launch at system start-up"));
    fireEvent.click(switchOf("Minimize to system tray"));
    save();
    await screen.findByText("Server Manager settings saved, except launch at system start-up", undefined, WAIT);
    expect(backend.callsOf("set_app_window_behavior_settings")).toEqual([
      { settings: { ...DEFAULT_WINDOW_BEHAVIOR, minimize_to_tray: true, launch_on_windows_startup_enabled: false } },
    ]);
    expect(settingsEvents).toBe(1);
    const shown = refusal();
    expect(shown?.textContent).toContain("Launch at system start-up stays off; the other settings were saved.");
    expect(within(shown!).getByRole("alert").textContent).toContain("Failed to run schtasks: access denied");
    expect(switchOf("Launch at system start-up").getAttribute("aria-checked")).toBe("false");
    expect(switchOf("Minimize to system tray").getAttribute("aria-checked")).toBe("true");
    // Other changes leave it; only the operator's answer to it ends it.
    fireEvent.click(switchOf("Player count badge"));
    expect(refusal()).not.toBeNull();
    fireEvent.click(within(shown!).getByRole("button", { name: "Dismiss" }));
    expect(refusal()).toBeNull();

    fireEvent.click(switchOf("Launch at system start-up"));
    save();
    await waitFor(() => expect(refusal()).not.toBeNull(), WAIT);
    fireEvent.click(switchOf("Launch at system start-up"));
    expect(refusal()).toBeNull();
  });

  it("keeps launch at start-up on when turning it off is refused", async () => {
    stored = { ...stored, launch_on_windows_startup_enabled: true };
    backend.on("disable_launch_on_startup", () => {
      throw new Error("Failed to delete startup entry: systemctl --user disable velkor-ark-manager.timer failed: busy");
    });
    await openDialog();
    fireEvent.click(switchOf("Launch at system start-up"));
    fireEvent.click(switchOf("EOS status badge"));
    save();
    await waitFor(() => expect(refusal()).not.toBeNull(), WAIT);
    expect(refusal()?.textContent).toContain("Launch at system start-up stays on; the other settings were saved.");
    expect(switchOf("Launch at system start-up").getAttribute("aria-checked")).toBe("true");
    expect(stored).toEqual({ ...DEFAULT_WINDOW_BEHAVIOR, launch_on_windows_startup_enabled: true, show_eos_badge: false });
  });

  it("shows the stored switches again when the record cannot be stored", async () => {
    backend.on("set_app_window_behavior_settings", () => {
      throw new Error("Database lock error: busy");
    });
    await openDialog();
    fireEvent.click(switchOf("Minimize to system tray"));
    save();
    await screen.findByText("Failed to save Server Manager settings", undefined, WAIT);
    expect(screen.getByText("Database lock error: busy")).toBeTruthy();
    await waitFor(() => expect(switchOf("Minimize to system tray").getAttribute("aria-checked")).toBe("false"), WAIT);
    expect(settingsEvents).toBe(0);
  });

  it("turns launch at start-up off through its command before storing the record", async () => {
    stored = { ...stored, launch_on_windows_startup_enabled: true };
    await openDialog();
    fireEvent.click(switchOf("Launch at system start-up"));
    save();
    await screen.findByText("Server Manager settings saved", undefined, WAIT);
    const order = backend.calls.map((c) => c.command).filter((c) => c.includes("startup") || c.startsWith("set_"));
    expect(order).toEqual(["disable_launch_on_startup", "set_app_window_behavior_settings"]);
  });

  it("keeps the previous values when the record cannot be read", async () => {
    backend.on("get_app_window_behavior_settings", () => {
      throw new Error("Database lock error: busy");
    });
    await openDialog();
    expect(await screen.findByText("Failed to load Server Manager settings", undefined, WAIT)).toBeTruthy();
    expect(screen.getByText("Database lock error: busy")).toBeTruthy();
    expect(switchOf("SteamCMD status badge").getAttribute("aria-checked")).toBe("true");
  });

  it("lists every profile for exclusion and names only excluded profiles that still exist", async () => {
    stored = { ...stored, auto_start_servers_enabled: true, auto_start_excluded_profiles: ["deleted", "b"] };
    await openDialog();
    expect(screen.getByTestId("excluded-names").textContent).toBe("Beta");
    fireEvent.click(screen.getByRole("button", { name: "Manage Excluded Profiles (1)" }));
    const list = await screen.findByTestId("excluded-profiles");
    expect(within(list).getAllByRole("switch")).toHaveLength(2);
    expect(within(list).getByRole("switch", { name: "Alpha" }).getAttribute("aria-checked")).toBe("false");
    expect(within(list).getByRole("switch", { name: "Beta" }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(within(list).getByRole("switch", { name: "Alpha" }));
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    await waitFor(() => expect(screen.queryByTestId("excluded-profiles")).toBeNull(), WAIT);
    expect(screen.getByRole("button", { name: "Manage Excluded Profiles (2)" })).toBeTruthy();
    // Nothing is stored before Save.
    expect(backend.callsOf("set_app_window_behavior_settings")).toEqual([]);
    save();
    await screen.findByText("Server Manager settings saved", undefined, WAIT);
    expect(stored.auto_start_excluded_profiles).toEqual(["b", "a"]);
  });

  it("says so when there are no profiles to exclude", async () => {
    backend.on("list_profiles", () => []);
    stored = { ...stored, auto_start_servers_enabled: true };
    await openDialog();
    fireEvent.click(screen.getByRole("button", { name: "Manage Excluded Profiles (0)" }));
    expect(await screen.findByText("No server profiles available.")).toBeTruthy();
  });
});
