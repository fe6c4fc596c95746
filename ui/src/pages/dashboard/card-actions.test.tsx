// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DashboardServices as Services } from "../../test-support/dashboard-services";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { installations, perPath } from "../../test-support/batch-handlers";
import { build } from "../../test-support/records";
import { Dashboard } from "./Dashboard";
import { STOP_GRACE_MS, VERSION_RETRY_MS } from "./use-server-card";

const WAIT = { timeout: 5000 };
const PROFILE = build.profile({ uuid: "p-1", name: "Alpha", install_path: "/srv/alpha", tracking_id: "t-1" });
const status = (state: "Offline" | "Stopping") => ({ "t-1": build.serverStatus({ tracking_id: "t-1", profile_name: "Alpha", status: state, last_updated: 1 }) });

// One installed, stopped profile whose settings hold a server password.
function backEnd(): FakeBackend {
  return new FakeBackend()
    .on("list_profiles", () => [PROFILE])
    .on("register_server_status", () => null)
    .on("get_all_server_statuses", () => status("Offline"))
    .on("batch_check_installation_status", installations())
    .on("get_active_shutdown_sessions", () => [])
    .on("refresh_server_status", () => "Offline")
    .on("read_cmdline_configs", perPath(() => build.commandLine()))
    .on(
      "read_ini_files_raw_batch",
      perPath(() => ({
        game_user_settings: { content: "", sections: [{ name: "ServerSettings", settings: { ServerPassword: ["s3cret"] } }] },
      })),
    )
    .on("clipboard_manager_custom", () => "")
    .install();
}

async function card() {
  return screen.findByTestId("server-card", undefined, WAIT);
}

async function openMenu() {
  const trigger = await screen.findByRole("button", { name: "Actions for Alpha" }, WAIT);
  fireEvent.keyDown(trigger, { key: "Enter" });
  return screen.findByRole("menu", undefined, WAIT);
}

describe("card actions", () => {
  beforeEach(() => {
    window.localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("verifies a stopped server's files, then checks the installation and the status again", async () => {
    const be = backEnd().on("verify_server_files", () => null);
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(within(screen.getByTestId("server-card")).getByTestId("server-status").textContent).toBe("Stopped"), WAIT);
    const checksBefore = be.callsOf("batch_check_installation_status").length;
    fireEvent.click(within(await openMenu()).getByRole("menuitem", { name: "Verify Files" }));
    await screen.findByText("Verification complete", undefined, WAIT);
    expect(be.callsOf("verify_server_files")).toEqual([{ profileUuid: "p-1" }]);
    await waitFor(() => expect(be.callsOf("refresh_server_status")).toEqual([{ trackingId: "t-1" }]), WAIT);
    expect(be.callsOf("batch_check_installation_status").length).toBe(checksBefore + 1);
    // The lasting notice of the running verification goes once it ends.
    await waitFor(() => expect(screen.queryByText("Verifying game files")).toBeNull(), WAIT);
  });

  it.each([
    ["a state 0x6 error", "SteamCMD verification failed\nExit code: 8 (state is 0x602)", "Server installation is corrupted. Please try reinstalling the server."],
    ["another error", "SteamCMD verification failed\nExit code: 5", "SteamCMD verification failed\nExit code: 5"],
  ])("a verification ending in %s names it", async (_n, error, description) => {
    backEnd().on("verify_server_files", () => {
      throw new Error(error);
    });
    render(<Dashboard />, { wrapper: Services });
    await waitFor(() => expect(within(screen.getByTestId("server-card")).getByTestId("server-status").textContent).toBe("Stopped"), WAIT);
    fireEvent.click(within(await openMenu()).getByRole("menuitem", { name: "Verify Files" }));
    await screen.findByText("Verification failed", undefined, WAIT);
    await screen.findByText((_, el) => el?.textContent === description && el.children.length === 0, undefined, WAIT);
  });

  it("shows the verification's progress in the menu while it runs", async () => {
    const be = backEnd();
    render(<Dashboard />, { wrapper: Services });
    await card();
    be.emit("verification_progress", { profileUuid: "p-1", step: "Verifying", progress: 42.5, message: "Validating files" });
    be.emit("verification_progress", { profileUuid: "p-2", step: "Verifying", progress: 90, message: "Another server" });
    const menu = await openMenu();
    await within(menu).findByText("Validating files (42.50%)", undefined, WAIT);
    expect(within(menu).queryByText(/Another server/)).toBeNull();
  });

  it("asks again for a version it lacks, once more a little later, and shows one that arrives", async () => {
    const be = backEnd().on("get_server_versions", perPath(() => null));
    render(<Dashboard />, { wrapper: Services });
    await card();
    await waitFor(() => expect(be.callsOf("get_server_versions").length).toBeGreaterThanOrEqual(2), { timeout: VERSION_RETRY_MS + 4000 });
    const asked = be.callsOf("get_server_versions").length;
    expect(asked).toBeLessThanOrEqual(3);
    expect(be.callsOf("get_server_versions")[0]).toEqual({ installPaths: ["/srv/alpha"] });
    be.emit("server-version-updated", build.serverVersion({ tracking_id: "t-1", profile_name: "Alpha", version: "71.2" }));
    await within(await card()).findByText("v71.2", undefined, WAIT);
    await new Promise((r) => setTimeout(r, VERSION_RETRY_MS + 200));
    expect(be.callsOf("get_server_versions").length).toBe(asked);
  }, 15_000);

  it("the password popover masks, reveals, copies, and masks again once closed", async () => {
    const be = backEnd();
    render(<Dashboard />, { wrapper: Services });
    const lock = await within(await card()).findByRole("button", { name: "Server Password" }, WAIT);
    fireEvent.click(lock);
    const popover = await screen.findByRole("dialog", { name: "Server Password" });
    expect(within(popover).getByTestId("server-password").textContent).toBe("******");
    fireEvent.click(within(popover).getByRole("button", { name: "Show password" }));
    expect(within(popover).getByTestId("server-password").textContent).toBe("s3cret");
    expect(within(popover).getByRole("button", { name: "Hide password" }).getAttribute("title")).toBe("Hide password");
    fireEvent.click(within(popover).getByRole("button", { name: "Copy password" }));
    await screen.findByText("Password copied for Alpha", undefined, WAIT);
    expect(be.callsOf("clipboard_manager_custom")).toEqual([{ command: "write-text", text: "s3cret" }]);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Server Password" })).toBeNull();
    fireEvent.click(lock);
    expect(within(await screen.findByRole("dialog", { name: "Server Password" })).getByTestId("server-password").textContent).toBe("******");
    // An outside click closes it too.
    fireEvent.pointerDown(document.body);
    expect(screen.queryByRole("dialog", { name: "Server Password" })).toBeNull();
  });

  it("a cancelled countdown leaves the card's progress", async () => {
    const session = build.shutdownSession({ profile_uuid: "p-1", start_time: 100, is_active: true, shutdown_status: "Countdown", remaining_seconds: 50 });
    const be = backEnd();
    render(<Dashboard />, { wrapper: Services });
    await card();
    be.emit("shutdown_progress", build.shutdownProgress({ session, progress_percentage: 40 }));
    await screen.findByText("Stopping (40%)", undefined, WAIT);
    be.emit("shutdown_cancelled", "p-1_100");
    await waitFor(() => expect(screen.queryByText("Stopping (40%)")).toBeNull(), WAIT);
  });

  // A shutdown whose command reached no server leaves the card "Stopping": past the countdown and
  // the grace for the save and exit, the card offers to end the process.
  it("offers Kill once a server stays Stopping past its shutdown's length", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const session = build.shutdownSession({ profile_uuid: "p-1", start_time: 100, is_active: true, shutdown_status: "Countdown", remaining_seconds: 50 });
      const be = backEnd()
        .on("get_all_server_statuses", () => status("Stopping"))
        .on("refresh_server_status", () => "Stopping")
        .on("kill_server_process", () => null);
      render(<Dashboard />, { wrapper: Services });
      await card();
      be.emit("shutdown_progress", build.shutdownProgress({ session, progress_percentage: 40 }));
      await screen.findByText("Stopping (40%)", undefined, WAIT);
      // The countdown is the shutdown's own length: no offer while it runs.
      await act(() => vi.advanceTimersByTimeAsync(2 * STOP_GRACE_MS));
      expect(screen.queryByRole("button", { name: "Kill Process" })).toBeNull();

      be.emit("shutdown_progress", build.shutdownProgress({ session: { ...session, shutdown_status: "Shutting", remaining_seconds: 0 }, progress_percentage: 100 }));
      await act(() => vi.advanceTimersByTimeAsync(STOP_GRACE_MS - 1000));
      expect(screen.queryByRole("button", { name: "Kill Process" })).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(1000));
      fireEvent.click(await screen.findByRole("button", { name: "Kill Process" }, WAIT));
      await waitFor(() => expect(be.callsOf("kill_server_process")).toEqual([{ profileUuid: "p-1", restartOnComplete: false, checkForUpdates: false }]), WAIT);
    } finally {
      vi.useRealTimers();
    }
  });
});
