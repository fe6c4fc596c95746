// @vitest-environment jsdom
import { render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { AutoUpdateSessionsPage } from "./AutoUpdateSessionsPage";
import { buildIdText, durationText, errorPreview, filterSessions, sessionStatus, stageText, triggerText, updatedModsText, type UpdateSessionRow } from "./session-texts";

const WAIT = { timeout: 10_000 };

function session(id: number, over: Partial<UpdateSessionRow> = {}): UpdateSessionRow {
  return {
    id,
    profile_uuid: "a",
    tracking_id: `trk${id}-0000-1111`,
    update_type: "game",
    trigger_source: "auto_update",
    current_stage: "completed",
    is_active: false,
    previous_build_id: null,
    new_build_id: null,
    updated_mods: null,
    error_message: null,
    start_time: 1_767_600_000,
    total_duration_seconds: 0,
    ...over,
  };
}

describe("update session texts", () => {
  it.each([
    [{ is_active: true, current_stage: "failed", error_message: "x" }, "Active"],
    [{ is_active: false, current_stage: "failed", error_message: null }, "Failed"],
    [{ is_active: false, current_stage: "completed", error_message: "Disk full" }, "Failed"],
    [{ is_active: false, current_stage: "cancelled", error_message: null }, "Cancelled"],
    [{ is_active: false, current_stage: "interrupted", error_message: null }, "Interrupted"],
    [{ is_active: false, current_stage: "completed", error_message: null }, "Completed"],
    [{ is_active: false, current_stage: "updating_game", error_message: null }, "Completed"],
  ])("status of %o is %s", (s, expected) => expect(sessionStatus(s)).toBe(expected));

  it.each([
    ["startup_settings", "Triggered by: Startup"],
    ["automated_restart", "Triggered by: Automated Restart"],
    ["auto_update", "Triggered by: Auto Update"],
    ["shutdown_update_check", "Triggered by: Shutdown Update Check"],
    ["manual", "Triggered by: Unknown"],
    [null, "Triggered by: Unknown"],
  ])("trigger %s", (source, text) => expect(triggerText(source)).toBe(text));

  it.each([
    [{ update_type: "mods", previous_build_id: null, new_build_id: null }, "-", true],
    [{ update_type: "mods", previous_build_id: null, new_build_id: "77" }, "77", true],
    [{ update_type: "mods", previous_build_id: "70", new_build_id: "77" }, "70", true],
    [{ update_type: "game", previous_build_id: "1234", new_build_id: "5678" }, "1234 \u2192 5678", false],
    [{ update_type: "combined", previous_build_id: null, new_build_id: "5678" }, "? \u2192 5678", false],
    [{ update_type: "game", previous_build_id: null, new_build_id: null }, "-", false],
  ])("build id of %o", (s, text, hinted) => {
    const b = buildIdText(s);
    expect(b.text).toBe(text);
    expect(b.hint === "Mod-only update (no game update)").toBe(hinted);
  });

  it.each([
    [false, 0, "< 1s"],
    [false, 45, "45s"],
    [false, 60, "1m 0s"],
    [false, 125, "2m 5s"],
    [false, 3725, "62m 5s"],
    [true, 125, "In Progress"],
  ])("duration active=%s %d s", (active, secs, text) => expect(durationText({ is_active: active, total_duration_seconds: secs })).toBe(text));

  it("words stages, mods and errors", () => {
    expect(stageText("updating_game")).toBe("Updating Game");
    expect(stageText("completed")).toBe("Completed");
    expect(updatedModsText('[{"name":"Structures Plus"},{"name":"Awesome Spyglass"}]')).toBe("Structures Plus, Awesome Spyglass");
    for (const none of [null, "", "[]", "not json", '{"name":"x"}']) expect(updatedModsText(none)).toBe("-");
    expect(errorPreview("SteamCMD exited with code 8")).toBe("SteamCMD exited with...");
  });

  it("searches the build change, mods, stage and error", () => {
    const names = new Map([["a", "Alpha"]]);
    const rows = [
      session(1, { previous_build_id: "1234", new_build_id: "5678" }),
      session(2, { update_type: "mods", updated_mods: '[{"name":"Structures Plus"}]', is_active: true, current_stage: "updating_mods" }),
      session(3, { error_message: "Disk full", update_type: "combined" }),
    ];
    const ids = (search: string, status: "all" | "active" | "completed" = "all", type = "all") => filterSessions(rows, names, search, "all", status, type).map((s) => s.id);
    expect(ids("1234 5678")).toEqual([1]);
    expect(ids("structures")).toEqual([2]);
    expect(ids("UPDATING_MODS")).toEqual([2]);
    expect(ids("disk")).toEqual([3]);
    expect(ids("trk3")).toEqual([3]);
    expect(ids("", "active")).toEqual([2]);
    expect(ids("", "completed")).toEqual([1, 3]);
    expect(ids("", "all", "combined")).toEqual([3]);
  });
});

describe("update sessions page", () => {
  afterEach(cleanupPage);

  it("reads in a session begun while open and re-reads it when its update completes", async () => {
    let rows: UpdateSessionRow[] = [];
    const be = new FakeBackend()
      .on("get_all_auto_update_sessions", () => rows)
      .on("get_rcon_server_profiles", () => ({ success: true, message: "", data: [{ uuid: "a", name: "Alpha", install_path: "/srv/a" }] }))
      .install();
    render(
      <MemoryRouter>
        <AutoUpdateSessionsPage />
      </MemoryRouter>,
    );
    await screen.findByText("No auto-update sessions found.", {}, WAIT);
    await waitFor(() => expect(be.listening).toBe(true), WAIT);
    rows = [session(1, { is_active: true, current_stage: "updating_game" })];
    be.emit("auto_update_progress", { session: rows[0], current_message: "", progress_percentage: 20, stage_description: "" });
    const row = await screen.findByTestId("session-row", {}, { timeout: 3_000 });
    expect(within(row).getByText("In Progress")).toBeTruthy();
    expect(within(row).getByText("Alpha")).toBeTruthy();
    rows = [session(1, { total_duration_seconds: 125 })];
    be.emit("auto_update_completed", { profile_uuid: "a", success: true, error: null });
    // Sooner than the fall-back period: the event did it.
    await waitFor(() => expect(within(screen.getByTestId("session-row")).getByText("2m 5s")).toBeTruthy(), { timeout: 3_000 });
    expect(screen.getByTestId("session-row").querySelector(".badge-green")?.textContent).toBe("Completed");
  });
});
