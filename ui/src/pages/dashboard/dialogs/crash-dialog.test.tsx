// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Profile } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import { CrashDetectionSettingsDialog } from "./CrashDetectionSettingsDialog";
import { DEFAULT_CRASH_FORM } from "./crash-detection";

const WAIT = { timeout: 5000 };
const PROFILE = build.profile({ uuid: "p1", name: "Island" });

describe("crash detection dialog on the fake back end", () => {
  let backend: FakeBackend;
  let profiles: Profile[];
  beforeEach(() => {
    profiles = [PROFILE, build.profile({ uuid: "p2", name: "Center" })];
    backend = new FakeBackend()
      .install()
      .on("get_crash_detection_settings_by_profile", () =>
        build.crashDetection({ ...DEFAULT_CRASH_FORM, profile_uuid: "p1", enabled: true, detect_hung: true, auto_restart_enabled: true }),
      )
      .on("check_local_bridge_plugin_installed", () => false)
      .on("get_crash_events_by_profile", () => [])
      .on("list_profiles", () => profiles)
      .on("update_crash_detection_settings", (a) => build.crashDetection({ ...a.request, profile_uuid: a.profileUuid }));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <>
        <CrashDetectionSettingsDialog profile={PROFILE} open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByText("Plugin Not Installed", {}, WAIT);
  }

  it("without the plugin shows hung detection off, yet saves the stored value; letters in attempts store 3", async () => {
    await open();
    const hung = screen.getByRole("switch", { name: "Detect Hung/Frozen Server" });
    expect(hung.getAttribute("aria-checked")).toBe("false");
    expect(hung.hasAttribute("disabled")).toBe(true);
    expect(screen.getByText("Plugin Required")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Max Restart Attempts"), { target: { value: "abc" } });
    fireEvent.change(screen.getByLabelText("Time Window (minutes)"), { target: { value: "" } });
    expect(screen.getByText(/After 3 restart attempts within 15 minutes/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    await screen.findByText("Crash detection settings saved successfully", {}, WAIT);
    expect(backend.callsOf("update_crash_detection_settings")[0].request).toMatchObject({ detect_hung: true, max_restart_attempts: 3, restart_window_minutes: 15 });
  });

  it("switching detection off disables every control below the status card", async () => {
    await open();
    fireEvent.click(screen.getByRole("switch", { name: "Enable Crash Detection" }));
    for (const s of screen.getAllByRole("switch").slice(1)) expect(s.hasAttribute("disabled")).toBe(true);
    for (const s of screen.getAllByRole("slider")) expect(s.hasAttribute("disabled")).toBe(true);
  });

  it("the sync step refuses an empty choice and copies the form to the chosen server", async () => {
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Sync to Other Servers" }));
    await screen.findByText("Sync Settings to Other Servers", {}, WAIT);
    expect(screen.getByText("0 / 1 selected")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Sync to 0 Servers" }).hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByText("Center"));
    fireEvent.click(screen.getByRole("button", { name: "Sync to 1 Server" }));
    await screen.findByText("Settings synced to 1 server", {}, WAIT);
    expect(backend.callsOf("update_crash_detection_settings")).toEqual([{ profileUuid: "p2", request: expect.objectContaining({ enabled: true }) }]);
    await waitFor(() => expect(screen.queryByText("Sync Settings to Other Servers")).toBeNull(), WAIT);
  });

  it("a single profile has no other servers to sync to", async () => {
    profiles = [PROFILE];
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Sync to Other Servers" }));
    await screen.findByText("No other servers available", {}, WAIT);
  });
});
