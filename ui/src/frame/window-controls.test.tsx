// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend, type ShellOperation } from "../test-support/fake-backend";
import { DEFAULT_WINDOW_BEHAVIOR } from "./window-behavior";
import { WindowControls } from "./WindowControls";

const WAIT = { timeout: 5000 };

describe("minimize", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
  afterEach(cleanupPage);

  // Hidden to a tray that no tray host shows, the window could not be found again.
  it.each<[boolean, boolean, ShellOperation]>([
    [true, true, "plugin:window|hide"],
    [true, false, "plugin:window|minimize"],
    [false, true, "plugin:window|minimize"],
  ])("with minimize to tray %s and a shown tray %s uses %s", async (toTray, trayShown, expected) => {
    const backend = new FakeBackend()
      .on("get_app_window_behavior_settings", () => ({ ...DEFAULT_WINDOW_BEHAVIOR, minimize_to_tray: toTray }))
      .on("plugin:tray|get_by_id", (a) => (trayShown ? a.id : null))
      .on("plugin:window|hide", () => null)
      .on("plugin:window|minimize", () => null)
      .install();
    render(<WindowControls maximized={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Minimize" }));
    await waitFor(() => expect(backend.callsOf(expected)).toEqual([{ label: "main" }]), WAIT);
    const other = expected.endsWith("hide") ? "plugin:window|minimize" : "plugin:window|hide";
    expect(backend.callsOf(other)).toEqual([]);
  });
});
