// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DashboardServices as Services } from "../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { installations } from "../../test-support/batch-handlers";
import { build } from "../../test-support/records";
import type { ServerStatusInfo } from "../../shell/contract";
import { Dashboard } from "./Dashboard";

const WAIT = { timeout: 5000 };
const PROFILE = build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/alpha", tracking_id: "t-1" });

// A back end with one installed profile in the given status.
function backEnd(status: ServerStatusInfo["status"]): FakeBackend {
  return new FakeBackend()
    .on("list_profiles", () => [PROFILE])
    .on("get_all_server_statuses", () => ({ "t-1": build.serverStatus({ tracking_id: "t-1", profile_name: "Alpha", status, last_updated: 1, pid: 42 }) }))
    .on("batch_check_installation_status", installations())
    .on("get_active_shutdown_sessions", () => [])
    .on("refresh_server_status", () => status)
    .on("update_server_status", () => null)
    .install();
}

// The card's own button (the header has bulk buttons of the same name).
async function cardButton(name: string) {
  const card = await screen.findByTestId("server-card", undefined, WAIT);
  return waitFor(() => within(card).getByRole("button", { name }), WAIT);
}

describe("dashboard actions", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("a refused start shows its text once and reads the status again without writing Offline", async () => {
    const be = backEnd("Offline").on("start_server", () => {
      throw new Error("Failed to start server: Server is already running");
    });
    render(<Dashboard />, { wrapper: Services });
    const start = await cardButton("Start");
    fireEvent.click(start);
    await screen.findByText("Failed to start server: Server is already running", undefined, WAIT);
    await waitFor(() => expect(be.callsOf("refresh_server_status")).toEqual([{ trackingId: "t-1" }]), WAIT);
    expect(be.callsOf("update_server_status")).toEqual([]);
  });

  it("a failed kill sends Stopping first, names the failure and reads the status again", async () => {
    const be = backEnd("Online").on("kill_server_process", () => {
      throw new Error("Profile not found");
    });
    render(<Dashboard />, { wrapper: Services });
    fireEvent.click(await cardButton("Stop"));
    const dialog = await screen.findByRole("dialog", undefined, WAIT);
    expect(dialog.textContent).toContain("Stop Server: Alpha");
    expect(screen.getByRole("button", { name: "Select a Method" })).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("radio", { name: "Kill Process" }));
    expect(screen.getByPlaceholderText("e.g., Applying system updates")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getAllByRole("button", { name: "Kill Process" }).at(-1)!);
    await screen.findByText("Failed to kill server process: Profile not found", undefined, WAIT);
    await waitFor(() => expect(be.callsOf("refresh_server_status")).toEqual([{ trackingId: "t-1" }]), WAIT);
    const order = be.calls.map((c) => c.command).filter((c) => c === "update_server_status" || c === "kill_server_process");
    expect(order).toEqual(["update_server_status", "kill_server_process"]);
    expect(be.callsOf("update_server_status")).toEqual([{ trackingId: "t-1", status: "Stopping" }]);
  });

  it("a graceful shutdown with a blank reason sends null and follows the countdown", async () => {
    const session = build.shutdownSession({ profile_uuid: "p-1", start_time: 100, is_active: true, shutdown_status: "Countdown", remaining_seconds: 125, messages_sent: ["a"], players_checked: true });
    const be = backEnd("Online")
      .on("start_graceful_shutdown", () => "p-1_100")
      .on("get_shutdown_progress", () => build.shutdownProgress({ session, current_message: "Server shutting down in 2 minutes", progress_percentage: 12.5 }));
    render(<Dashboard />, { wrapper: Services });
    fireEvent.click(await cardButton("Stop"));
    fireEvent.click(await screen.findByRole("radio", { name: "Graceful Shutdown" }));
    fireEvent.change(screen.getByPlaceholderText("e.g., Applying system updates"), { target: { value: "   " } });
    fireEvent.click(screen.getAllByRole("button", { name: "Graceful Shutdown" }).at(-1)!);
    await waitFor(() => expect(be.callsOf("start_graceful_shutdown")).toHaveLength(1), WAIT);
    expect(be.callsOf("start_graceful_shutdown")[0]).toEqual({ profileUuid: "p-1", restartOnComplete: false, reason: null, checkForUpdates: false });
    be.emit("shutdown_progress", build.shutdownProgress({ session, progress_percentage: 12.5 }));
    await screen.findByText("Shutdown Progress", undefined, WAIT);
    expect(screen.getByTestId("server-status").textContent).toBe("Stopping (13%)");
    be.emit("shutdown_complete", "p-1_100");
    await waitFor(() => expect(screen.queryByText("Shutdown Progress")).toBeNull(), WAIT);
  });
});
