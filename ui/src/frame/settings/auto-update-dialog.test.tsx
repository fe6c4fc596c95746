// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutoUpdateProvider, DEFAULT_AUTO_UPDATE_SETTINGS } from "../../services/AutoUpdateProvider";
import type { CommandName } from "../../shell/commands";
import type { AutoUpdateSettings } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { AutoUpdateSettingsDialog } from "./AutoUpdateSettingsDialog";

const WAIT = { timeout: 5000 };
const FOLLOW: CommandName[] = ["start_auto_update_service", "stop_auto_update_service", "reschedule_auto_update_check"];

describe("auto-update settings dialog on the fake back end", () => {
  let backend: FakeBackend;
  let stored: AutoUpdateSettings;
  let running: boolean;

  beforeEach(() => {
    stored = { ...DEFAULT_AUTO_UPDATE_SETTINGS, enabled: true };
    running = true;
    backend = new FakeBackend()
      .install()
      .on("get_auto_update_settings", () => stored)
      .on("set_auto_update_settings", (a) => {
        stored = a.settings;
      })
      .on("get_active_auto_update_sessions", () => [])
      .on("list_profiles", () => [])
      .on("get_auto_update_service_status", () => running)
      .on("get_auto_update_next_check", () => Date.now() + 40 * 60_000)
      .on("start_auto_update_service", () => ((running = true), null))
      .on("stop_auto_update_service", () => ((running = false), null))
      .on("reschedule_auto_update_check", () => null);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <AutoUpdateProvider>
        <AutoUpdateSettingsDialog open onOpenChange={() => undefined} />
        <Toaster />
      </AutoUpdateProvider>,
    );
    await screen.findByText("Running", {}, WAIT);
    await waitFor(() => expect(screen.getByRole("button", { name: "Save Settings" }).hasAttribute("disabled")).toBe(false), WAIT);
  }
  const save = () => fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
  const followed = () => FOLLOW.flatMap((c) => backend.callsOf(c).map(() => c));

  it("follows a message change with nothing, an interval change with one reschedule, switching off with a stop", async () => {
    await open();
    expect(screen.getByTestId("time-left").textContent).toMatch(/^\((39m \d+|40m 0)s\)$/);
    fireEvent.change(screen.getByLabelText("Game Update Message"), { target: { value: "Soon: {time}" } });
    save();
    await screen.findByText("Auto-update settings saved successfully", {}, WAIT);
    expect(followed()).toEqual([]);

    fireEvent.change(screen.getByRole("slider", { name: "Check Interval" }), { target: { value: "60" } });
    save();
    await waitFor(() => expect(followed()).toEqual(["reschedule_auto_update_check"]), WAIT);
    expect(backend.callsOf("reschedule_auto_update_check")).toEqual([{ newIntervalMinutes: 60 }]);

    fireEvent.click(screen.getByRole("switch", { name: /Enable Auto-Updates/ }));
    save();
    await screen.findByText("Stopped", {}, WAIT);
    expect(followed()).toEqual(["stop_auto_update_service", "reschedule_auto_update_check"]);
    expect(screen.getByText("Service is stopped")).toBeTruthy();
  });

  it("starts and stops nothing when the save is refused", async () => {
    backend.on("set_auto_update_settings", () => {
      throw new Error("database is locked");
    });
    await open();
    fireEvent.click(screen.getByRole("switch", { name: /Enable Auto-Updates/ }));
    save();
    await screen.findByText("Failed to save auto-update settings", {}, WAIT);
    expect(followed()).toEqual([]);
    expect(screen.getByText("Running")).toBeTruthy();
  });
});
