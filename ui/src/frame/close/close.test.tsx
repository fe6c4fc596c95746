// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { DEFAULT_WINDOW_BEHAVIOR } from "../window-behavior";
import { CloseRequestHandler } from "./CloseRequestHandler";

const WAIT = { timeout: 5000 };

describe("close request", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend().install();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    cleanupPage();
  });

  async function requestClose(trayOption: boolean | "unreadable", trayShown = true) {
    backend.on("plugin:tray|get_by_id", (a) => (trayShown ? a.id : null));
    backend.on("get_app_window_behavior_settings", () => {
      if (trayOption === "unreadable") throw new Error("Database lock error: busy");
      return { ...DEFAULT_WINDOW_BEHAVIOR, close_to_tray_option: trayOption };
    });
    render(<CloseRequestHandler />);
    await waitFor(() => expect(backend.listening).toBe(true), WAIT);
    act(() => backend.emit("app-close-requested"));
    await screen.findByRole("dialog");
    await waitFor(() => expect(backend.callsOf("get_app_window_behavior_settings")).toHaveLength(1), WAIT);
  }

  const buttons = () => screen.getAllByRole("button").map((b) => b.textContent);

  it("asks with the warning; a second request leaves one dialog, and Cancel keeps the application", async () => {
    await requestClose(false);
    expect(screen.getByText("Close Application")).toBeTruthy();
    expect(screen.getByText("Do you want to quit the application?")).toBeTruthy();
    expect(screen.getByTestId("close-important").textContent).toContain("Discord bot features and alerts will be inactive.");
    act(() => backend.emit("app-close-requested"));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
    expect(backend.callsOf("confirm_app_close")).toEqual([]);
    // It opens again on the next request.
    act(() => backend.emit("app-close-requested"));
    await screen.findByRole("dialog");
  });

  it.each([
    [false, ["Close", "Cancel", "Quit"]],
    ["unreadable" as const, ["Close", "Cancel", "Quit"]],
    [true, ["Close", "Cancel", "Send to Tray", "Quit"]],
  ])("with the tray option %s offers %j", async (option, expected) => {
    await requestClose(option);
    await waitFor(() => expect(buttons().map((t) => t || "Close")).toEqual(expected), WAIT);
  });

  // A window sent to a tray that no tray host shows could never be found again.
  it("offers no Send to Tray while the desktop shows no tray", async () => {
    await requestClose(true, false);
    await waitFor(() => expect(backend.callsOf("plugin:tray|get_by_id")).toEqual([{ id: "main" }]), WAIT);
    await waitFor(() => expect(buttons().map((t) => t || "Close")).toEqual(["Close", "Cancel", "Quit"]), WAIT);
  });

  it("quits through the back end, and a failed quit leaves the dialog usable with the error", async () => {
    backend.on("confirm_app_close", () => {
      throw new Error("Failed to close window: window not found");
    });
    await requestClose(false);
    fireEvent.click(screen.getByRole("button", { name: "Quit" }));
    expect(screen.getByRole("button", { name: "Cancel" }).hasAttribute("disabled")).toBe(true);
    await screen.findByText("Failed to close window: window not found", undefined, WAIT);
    expect(backend.callsOf("confirm_app_close")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Quit" }).hasAttribute("disabled")).toBe(false);
  });

  it("sends the window to the tray and closes the dialog", async () => {
    backend.on("plugin:window|hide", () => null);
    await requestClose(true);
    fireEvent.click(await screen.findByRole("button", { name: "Send to Tray" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
    expect(backend.callsOf("plugin:window|hide")).toEqual([{ label: "main" }]);
    expect(backend.callsOf("confirm_app_close")).toEqual([]);
  });
});
