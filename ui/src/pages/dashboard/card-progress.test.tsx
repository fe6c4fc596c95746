// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DashboardServices as Services } from "../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { installations, perPath } from "../../test-support/batch-handlers";
import { build } from "../../test-support/records";
import type { AutoUpdateProgress, AutoUpdateSession, ServerStatusInfo } from "../../shell/contract";
import { Dashboard } from "./Dashboard";
import { WIPE_CLOSE_MS } from "./WipeProgressDialog";

const WAIT = { timeout: 5000 };
const PROFILE = build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/alpha", tracking_id: "t-1" });

// One installed profile with the given status.
function backEnd(status: ServerStatusInfo["status"] = "Offline"): FakeBackend {
  return new FakeBackend()
    .on("list_profiles", () => [PROFILE])
    .on("register_server_status", () => null)
    .on("get_all_server_statuses", () => ({ "t-1": build.serverStatus({ tracking_id: "t-1", profile_name: "Alpha", status, last_updated: 1 }) }))
    .on("batch_check_installation_status", installations())
    .on("get_active_shutdown_sessions", () => [])
    .on("get_active_auto_update_sessions", () => [])
    .on("get_auto_update_settings", () => build.autoUpdateSettings({ enabled: false, check_interval_minutes: 30 }))
    .on("refresh_server_status", () => status)
    .on("read_cmdline_configs", perPath(() => build.commandLine()))
    .on("read_ini_files_raw_batch", perPath(() => ({ game_user_settings: { content: "", sections: [] } })))
    .install();
}

const badge = () => within(screen.getByTestId("server-card")).getByTestId("server-status").textContent;

const STAGED = build.wipeSession({
  id: 41,
  profile_uuid: "p-1",
  schedule_name: "Weekly wipe",
  current_stage: "staged_awaiting_confirmation",
  progress_percentage: 5,
  current_message: "Server stopped, awaiting confirmation",
  wipe_options: JSON.stringify({ wipe_saved_arks: true, wipe_logs: true }),
  auto_restart: true,
  started_at: 1700000000,
  completed_at: null,
  is_active: true,
  error_message: null,
});

describe("wipe progress", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });

  it("confirms a staged wipe, follows the deletion and closes 3 s after it completes", async () => {
    const be = backEnd()
      .on("get_all_wipe_sessions", () => [])
      .on("confirm_staged_server_wipe", () => null);
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(badge()).toBe("Stopped"), WAIT);
    act(() => be.emit("wipe_started", STAGED));
    await waitFor(() => expect(badge()).toBe("Wiping (5%)"), WAIT);
    const block = screen.getByTestId("wipe-progress");
    expect(block.textContent).toContain("Wipe Progress");
    fireEvent.click(within(block).getByRole("button", { name: "View wipe progress of Alpha" }));

    const dialog = await screen.findByRole("dialog", undefined, WAIT);
    expect(within(dialog).getByText("Wipe Pending Confirmation")).toBeTruthy();
    expect(dialog.textContent).toContain("Server: Alpha • Session: 41");
    expect(dialog.textContent).toContain("Ready for wipe - awaiting confirmation");
    expect(dialog.textContent).toContain("SavedArks folder (world + player data)");
    expect(dialog.textContent).toContain("Server has been shut down and is ready for wipe.");
    expect(dialog.textContent).toContain("Server will automatically restart after wipe completion.");
    // No progress bar while it waits.
    expect(within(dialog).queryByRole("progressbar")).toBeNull();

    fireEvent.click(within(dialog).getByRole("button", { name: "Confirm Wipe" }));
    await screen.findByText("Wipe confirmed, proceeding with deletion...", undefined, WAIT);
    expect(be.callsOf("confirm_staged_server_wipe")).toEqual([{ profile_uuid: "p-1" }]);

    act(() => be.emit("wipe_confirmed", "p-1"));
    await within(dialog).findByText("Server Wipe", undefined, WAIT);
    expect(dialog.textContent).toContain("Deleting server data...");
    expect(dialog.textContent).toContain("User confirmed wipe, starting deletion operations...");
    expect((within(dialog).getByRole("button", { name: "Cancel Wipe" }) as HTMLButtonElement).disabled).toBe(true);
    expect(within(dialog).getByRole("button", { name: "Minimize" })).toBeTruthy();

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    act(() => be.emit("wipe_completed", { ...STAGED, current_stage: "completed", progress_percentage: 100, completed_at: 1700000300, is_active: false }));
    expect(dialog.textContent).toContain("Wipe completed successfully! Window will close automatically.");
    expect(dialog.textContent).toContain("Completed:");
    await act(() => vi.advanceTimersByTimeAsync(WIPE_CLOSE_MS - 100));
    expect(screen.queryByRole("dialog")).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(screen.queryByRole("dialog")).toBeNull();
    // The finished session is forgotten: the card shows its buttons again.
    expect(screen.queryByTestId("wipe-progress")).toBeNull();
  });

  it("shows a failed cancel's error and keeps the staged wipe", async () => {
    const be = backEnd()
      .on("get_all_wipe_sessions", () => [STAGED])
      .on("cancel_staged_server_wipe", () => {
        throw new Error("Failed to get active wipe session: none");
      });
    render(<Dashboard />, { wrapper: Services });
    // A staged wipe already waiting when the page opens is shown.
    await waitFor(() => expect(badge()).toBe("Wiping (5%)"), WAIT);
    fireEvent.click(screen.getByRole("button", { name: "View wipe progress of Alpha" }));
    const dialog = await screen.findByRole("dialog", undefined, WAIT);
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel Wipe" }));
    await screen.findByText("Failed to cancel wipe: Failed to get active wipe session: none", undefined, WAIT);
    expect(be.callsOf("cancel_staged_server_wipe")).toEqual([{ profile_uuid: "p-1" }]);
    expect(within(dialog).getByText("Wipe Pending Confirmation")).toBeTruthy();
    act(() => be.emit("wipe_cancelled", "p-1"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
    await waitFor(() => expect(badge()).toBe("Stopped"), WAIT);
  });

  it("without wipes in the back end the dashboard stays at its defaults, with one console line and no toast", async () => {
    const be = backEnd();
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(badge()).toBe("Stopped"), WAIT);
    await waitFor(() => expect(be.callsOf("get_all_wipe_sessions")).toHaveLength(1), WAIT);
    await waitFor(() => expect(errors.mock.calls.filter((c) => String(c[0]).includes("wipes"))).toHaveLength(1), WAIT);
    expect(document.querySelector("[data-sonner-toast]")).toBeNull();
  });
});

const UPDATE_SESSION = build.autoUpdateSession({
  id: 3,
  profile_uuid: "p-1",
  tracking_id: "t-1",
  update_type: "game",
  start_time: 1700000000,
  total_duration_seconds: 0,
  is_active: true,
  current_stage: "shutting_down",
  updated_mods: null,
});

const shutdownProgress = (pct: number) =>
  build.shutdownProgress({
    session: build.shutdownSession({ profile_uuid: "p-1", start_time: 1700000001, is_active: true, shutdown_status: "Countdown", remaining_seconds: 30, is_update_related: true }),
    progress_percentage: pct,
  });
const updateProgress = (session: Partial<AutoUpdateSession>, current_message: string, progress_percentage: number): AutoUpdateProgress => ({
  session: { ...UPDATE_SESSION, ...session },
  current_message,
  progress_percentage,
  stage_description: "",
});

describe("auto-update progress", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("maps the update's shutdown onto the card, and the dialog sees the update to its end", async () => {
    const be = backEnd("Online").on("get_all_wipe_sessions", () => []);
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(badge()).toBe("Running"), WAIT);
    act(() => {
      be.emit("auto_update_progress", updateProgress({}, "Shutting down server", 25));
      be.emit("shutdown_progress", shutdownProgress(50));
    });
    await waitFor(() => expect(badge()).toBe("Updating (30%)"), WAIT);
    const block = screen.getByTestId("update-progress");
    expect(block.textContent).toContain("Auto-Update Progress");
    expect(block.textContent).toContain("30%");
    // The update's block replaces the shutdown's.
    expect(screen.queryByTestId("shutdown-progress")).toBeNull();

    fireEvent.click(within(block).getByRole("button", { name: "View auto-update progress of Alpha" }));
    const dialog = await screen.findByRole("dialog", undefined, WAIT);
    expect(dialog.textContent).toContain("Auto-Update in Progress");
    expect(dialog.textContent).toContain("Server: Alpha • Session can be resumed if you close this dialog");
    expect(dialog.textContent).toContain("Shutting down server...");
    expect(dialog.textContent).toContain("Progress: 30%");
    expect(dialog.textContent).toContain("Update Type: game");
    expect(dialog.textContent).toContain("• Session ID: t-1");
    expect(dialog.textContent).toContain("Current Status: Shutting down server");

    act(() => be.emit("shutdown_complete", "p-1_1700000001"));
    act(() =>
      be.emit("auto_update_progress", updateProgress({ current_stage: "starting_server", updated_mods: '[{"name":"Dino Tweaks","new_version":"2.1"}]' }, "Starting server...", 85)),
    );
    await waitFor(() => expect(dialog.textContent).toContain("Progress: 85%"), WAIT);
    expect(dialog.textContent).toContain("Updated Mods: 1 mod");
    expect(dialog.textContent).toContain("Dino Tweaks v2.1");

    // The service forgets the update on its end; the dialog still finishes it.
    const refreshes = be.callsOf("refresh_server_status").length;
    act(() => be.emit("auto_update_completed", { profile_uuid: "p-1", success: true, error: null }));
    await screen.findByText("Auto-update completed successfully", undefined, WAIT);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
    await waitFor(() => expect(be.callsOf("refresh_server_status").length).toBeGreaterThan(refreshes), WAIT);
    expect(screen.queryByTestId("update-progress")).toBeNull();
    await waitFor(() => expect(badge()).toBe("Running"), WAIT);
  });

  it("keeps a failed update's end on screen with its error", async () => {
    const be = backEnd("Updating").on("get_all_wipe_sessions", () => []);
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(badge()).toBe("Updating..."), WAIT);
    const view = screen.getByRole("button", { name: "View Update" });
    expect(view.getAttribute("title")).toBe("View auto-update progress and controls");
    act(() => be.emit("auto_update_progress", updateProgress({ current_stage: "updating_game" }, "Copying updated files...", 50)));
    await waitFor(() => expect(badge()).toBe("Updating (50%)"), WAIT);
    fireEvent.click(screen.getByRole("button", { name: "View auto-update progress of Alpha" }));
    const dialog = await screen.findByRole("dialog", undefined, WAIT);
    act(() => be.emit("auto_update_completed", { profile_uuid: "p-1", success: false, error: "Build check failed" }));
    await within(dialog).findByText("Update failed", undefined, WAIT);
    expect(within(dialog).getByRole("alert").textContent).toBe("Build check failed");
    await screen.findByText("Auto-update failed", undefined, WAIT);
    expect(screen.queryByText("Auto-update completed successfully")).toBeNull();
    fireEvent.click(within(dialog).getByText("Close"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
  });

  it("shows the update check's caption while a check runs", async () => {
    const be = backEnd("CheckingUpdates").on("get_all_wipe_sessions", () => []);
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(badge()).toBe("Checking Updates..."), WAIT);
    act(() => be.emit("auto_update_check_progress", { profile_uuid: "p-1", is_active: true, stage: "checking_updates", progress_percentage: 40, message: "Validating update cache..." }));
    await waitFor(() => expect(badge()).toBe("Validating Cache"), WAIT);
    expect(screen.getByRole("button", { name: "Checking Updates..." })).toBeTruthy();
  });
});

describe("restart and shutdown tiles", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });

  it("counts down to a daily restart and names it in the tooltip; no shutdown schedule reads Disabled", async () => {
    // The page's clock stands at 09:00:20, so a restart at 11:30 is 2h 29m away however long the
    // page takes to draw (a real clock near a minute's end read 2h 28m on a busy machine).
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2026, 5, 1, 9, 0, 20));
    const be = backEnd()
      .on("get_all_wipe_sessions", () => [])
      .on("get_all_automated_restart_configs", () => [
        {
          restart: build.automatedRestart({ profile_uuid: "p-1", enabled: true, schedule_type: "daily", restart_time: "11:30", skip_if_offline: true }),
          profile_name: "Alpha",
          next_restart_time: null,
        },
      ])
      .on("get_all_automated_shutdown_configs", () => []);
    render(<Dashboard />, { wrapper: Services });
    const restart = await screen.findByTestId("restart-schedule-countdown", undefined, WAIT);
    expect(restart.textContent).toBe("2h 29m");
    const tile = screen.getByTestId("restart-schedule");
    expect(tile.textContent).toContain("Enabled");
    const tip = tile.parentElement?.getAttribute("title") ?? "";
    expect(tip).toContain("Automated restarts: Enabled");
    expect(tip).toContain("Next restart: ");
    expect(tip).toContain("Skip if offline: enabled");
    expect(screen.getByTestId("shutdown-schedule").textContent).toBe("Disabled");
    // Read through the list of all schedules, never one profile's own.
    expect(be.callsOf("get_all_automated_restart_configs").length).toBeGreaterThan(0);
    expect(be.callsOf("get_automated_restart_config")).toEqual([]);
  });
});
