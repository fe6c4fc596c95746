// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { SettingsProvider } from "../../services/SettingsProvider";
import type { ServerShutdownSettings } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { addPercentage, DEFAULT_SHUTDOWN_TIMER, remainingTime } from "./shutdown-timer";
import { ShutdownTimerSettingsDialog } from "./ShutdownTimerSettingsDialog";

const WAIT = { timeout: 5000 };

describe("shutdown timer rules", () => {
  it.each([
    [10, 75, "7m 30s"],
    [10, 100, "10m"],
    [1, 10, "6s"],
    [60, 100, "1h"],
    [60, 51, "30m 36s"],
    [1, 1, "0s"],
  ])("%i minutes at %i %% leave %s", (minutes, p, text) => expect(remainingTime(minutes, p)).toBe(text));

  it.each([
    ["60", { list: [100, 75, 60, 50, 25, 10] }],
    ["0", { error: "Percentage must be between 1 and 100" }],
    ["101", { error: "Percentage must be between 1 and 100" }],
    ["2.5", { error: "Percentage must be between 1 and 100" }],
    ["75", { error: "This percentage already exists" }],
  ])("adding %s", (typed, result) => expect(addPercentage(DEFAULT_SHUTDOWN_TIMER.warning_percentages, typed)).toEqual(result));
});

describe("the shutdown timer dialog", () => {
  afterEach(cleanupPage);

  it("keeps refused edits and asks before discarding them; a stored form closes at once", async () => {
    let refuse = true;
    let stored: ServerShutdownSettings = { ...DEFAULT_SHUTDOWN_TIMER, warning_percentages: [50] };
    const backend = new FakeBackend()
      .on("get_all_app_settings", () => [])
      .on("get_app_cache_directory", () => "")
      .on("get_app_server_shutdown_settings", () => stored)
      .on("set_app_server_shutdown_settings", ({ settings }) => {
        if (refuse) throw "database is locked";
        stored = settings;
      })
      .install();
    let open = true;
    const view = () => (
      <SettingsProvider>
        <ShutdownTimerSettingsDialog open={open} onOpenChange={(o) => (open = o)} />
        <Toaster />
      </SettingsProvider>
    );
    const { rerender } = render(view());
    await screen.findByText("50%", {}, WAIT);
    expect(screen.getByRole("button", { name: "Remove 50%" }).hasAttribute("disabled")).toBe(true);
    const save = screen.getByRole("button", { name: "Save Changes" });
    expect(save.hasAttribute("disabled")).toBe(true);

    const field = screen.getByLabelText("Add percentage");
    fireEvent.change(field, { target: { value: "80" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByText("80%")).toBeTruthy();
    fireEvent.click(save);
    await screen.findByText("Failed to update server shutdown settings", {}, WAIT);
    await waitFor(() => expect(save.hasAttribute("disabled")).toBe(false), WAIT);
    expect(screen.getByText("80%")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await screen.findByText("You have unsaved changes to your server shutdown settings. Are you sure you want to close without saving?", {}, WAIT);
    expect(open).toBe(true);
    fireEvent.click(screen.getAllByRole("button", { name: "Cancel" }).at(-1)!);

    refuse = false;
    fireEvent.click(save);
    await screen.findByText("Server shutdown settings updated", {}, WAIT);
    expect(stored.warning_percentages).toEqual([80, 50]);
    expect(backend.callsOf("set_app_server_shutdown_settings")).toHaveLength(2);
    await waitFor(() => expect(save.hasAttribute("disabled")).toBe(true), WAIT);
    fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]);
    expect(open).toBe(false);
    rerender(view());
  });
});
