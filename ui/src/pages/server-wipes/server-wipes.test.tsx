// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerWipeSchedule } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { saveWipeSchedule } from "../../controls/wipe-schedule/use-server-wipe-schedules";
import { syncSchedule } from "../../controls/wipe-schedule/SyncScheduleDialog";
import { ACTIVE_REREAD_MS, WipeSessionsTab } from "./WipeSessionsTab";
import { WipeSchedulesTab } from "./WipeSchedulesTab";
import { DEFAULT_FORM, saveRequestOf } from "../../controls/wipe-schedule/wipe-schedule-rules";

const WAIT = { timeout: 5000 };
const wipeRow = (over: Partial<ServerWipeSchedule>): ServerWipeSchedule =>
  build.wipeSchedule({
    id: 1,
    profile_uuid: "island-uuid",
    enabled: true,
    schedule_type: "daily",
    schedule_value: '{"time":"12:00"}',
    wipe_options: "{}",
    auto_restart: true,
    ...over,
  });

describe("server wipes on the fake back end", () => {
  let backend: FakeBackend;
  beforeEach(() => {
    backend = new FakeBackend().install();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });
  const commands = () => backend.calls.map((c) => c.command);

  it("creates a switched-off schedule and then switches it off, and updates a known one", async () => {
    let next = 10;
    backend
      .on("create_server_wipe_schedule", (a) => wipeRow({ id: next++, profile_uuid: a.profile_uuid, enabled: true }))
      .on("update_server_wipe_schedule", (a) => wipeRow({ id: a.id, enabled: false }))
      .on("toggle_server_wipe_schedule", (a) => wipeRow({ id: a.id, enabled: a.enabled }));
    const request = saveRequestOf({ ...DEFAULT_FORM, type: "daily", enabled: false }, "island-uuid");
    const first = await saveWipeSchedule([], request);
    expect(first).toMatchObject({ created: true, saved: { id: 10, enabled: false } });
    expect(commands()).toEqual(["create_server_wipe_schedule", "toggle_server_wipe_schedule"]);
    expect(backend.callsOf("create_server_wipe_schedule")[0]).not.toHaveProperty("enabled");

    backend.calls.length = 0;
    const second = await saveWipeSchedule([first.saved], request);
    expect(second.created).toBe(false);
    expect(commands()).toEqual(["update_server_wipe_schedule"]);
  });

  it("syncs by updating or creating per target, sets the source's switch, and counts failures", async () => {
    const listed: Record<string, ServerWipeSchedule[]> = { b: [wipeRow({ id: 5, profile_uuid: "b", enabled: true })], c: [] };
    backend
      .on("get_server_wipe_schedules", (a) => {
        if (a.profileUuid === "gone") return [];
        return listed[a.profileUuid];
      })
      .on("create_server_wipe_schedule", (a) => {
        if (a.profile_uuid === "gone") throw new Error("Failed to create wipe schedule: FOREIGN KEY constraint failed");
        return wipeRow({ id: 6, profile_uuid: a.profile_uuid, enabled: true });
      })
      .on("update_server_wipe_schedule", (a) => wipeRow({ id: a.id, profile_uuid: "b", enabled: true }))
      .on("toggle_server_wipe_schedule", (a) => wipeRow({ id: a.id, enabled: a.enabled }));
    const source = wipeRow({ enabled: false, change_map_after_wipe: true, map_after_wipe: "Ragnarok_WP", wipe_options: '{"database_wipes":[{"password":"pw"}]}' });
    expect(await syncSchedule(source, ["b", "c", "gone"])).toEqual({ done: 2, failed: 1 });
    expect(backend.callsOf("update_server_wipe_schedule").map((a) => a.id)).toEqual([5]);
    expect(backend.callsOf("create_server_wipe_schedule").map((a) => a.profile_uuid)).toEqual(["c", "gone"]);
    expect(backend.callsOf("toggle_server_wipe_schedule")).toEqual([
      { id: 5, enabled: false },
      { id: 6, enabled: false },
    ]);
    expect(backend.callsOf("create_server_wipe_schedule")[0]).toMatchObject({ change_map_after_wipe: false, map_after_wipe: null, wipe_options: { database_wipes: [{ password: "pw" }] } });
  });

  it("keeps a row whose toggle failed and says why above the search", async () => {
    backend
      .on("get_all_server_wipe_schedules", () => [wipeRow({ profile_uuid: "0123456789abcdef" })])
      .on("toggle_server_wipe_schedule", () => {
        throw new Error("Failed to toggle wipe schedule: database is locked");
      });
    render(<WipeSchedulesTab names={new Map()} />);
    const row = await screen.findByTestId("schedule-row", {}, WAIT);
    expect(within(row).getByText("01234567...")).toBeTruthy();
    fireEvent.click(within(row).getByRole("button", { name: /^Disable schedule/ }));
    expect((await screen.findByTestId("schedule-action-error", {}, WAIT)).textContent).toBe("Failed to toggle schedule: Failed to toggle wipe schedule: database is locked");
    expect(within(screen.getByTestId("schedule-row")).getByText("Active")).toBeTruthy();
  });

  it("reads the sessions again while one is active, and stops once none is", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let stage = "deleting";
    backend.on("get_all_wipe_sessions", () => [
      build.wipeSession({
        id: 1,
        schedule_name: "Daily Wipe",
        profile_uuid: "island-uuid",
        current_stage: stage,
        progress_percentage: stage === "completed" ? 100 : 40,
        started_at: 100,
        completed_at: stage === "completed" ? 159 : null,
        is_active: stage !== "completed",
      }),
    ]);
    render(
      <>
        <WipeSessionsTab names={new Map([["island-uuid", "Island"]])} />
        <Toaster />
      </>,
    );
    expect((await screen.findByTestId("session-stage", {}, WAIT)).textContent).toContain("Deleting");
    stage = "completed";
    await act(() => vi.advanceTimersByTimeAsync(ACTIVE_REREAD_MS));
    await waitFor(() => expect(screen.getByTestId("session-stage").textContent).toContain("Completed"), WAIT);
    expect(screen.getByTestId("session-duration").textContent).toBe("59s");
    const reads = backend.callsOf("get_all_wipe_sessions").length;
    await act(() => vi.advanceTimersByTimeAsync(3 * ACTIVE_REREAD_MS));
    expect(backend.callsOf("get_all_wipe_sessions").length).toBe(reads);
  });
});
