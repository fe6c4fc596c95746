// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerWipeSchedule } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { WipeScheduleDialog } from "../../controls/wipe-schedule/WipeScheduleDialog";
import { newDatabaseWipe } from "../../controls/wipe-schedule/wipe-schedule-rules";

const WAIT = { timeout: 5000 };

describe("wipe schedule dialog on the fake back end", () => {
  let backend: FakeBackend;
  let stored: ServerWipeSchedule[];
  beforeEach(() => {
    stored = [];
    backend = new FakeBackend()
      .install()
      .on("get_all_maps", () => [])
      .on("get_server_wipe_schedules", () => stored);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  const open = async () => {
    render(
      <>
        <WipeScheduleDialog open onOpenChange={() => undefined} profileUuid="island" />
        <Toaster />
      </>,
    );
    await screen.findByRole("button", { name: "Save Settings" }, WAIT);
  };

  it.each([
    ["/srv/backups/", "/srv/backups/automated_wipe_backups/<wipe id>"],
    ["D:\\Backups", "D:\\Backups\\automated_wipe_backups\\<wipe id>"],
    ["", "Backups/automated_wipe_backups/<wipe id> beside the folder that holds the server's folder, as no backup folder is set"],
  ])("names the folder a wipe backs up to with the backup folder %j", async (folder, where) => {
    backend.on("get_app_backups_directory", () => folder);
    await open();
    await screen.findByText(`Create backup of wipe folders before deletion (stored in ${where})`, undefined, WAIT);
  });

  it("keeps each database editor with its own entry when an earlier one is removed", async () => {
    const options = { wipe_logs: true, database_wipes: [{ ...newDatabaseWipe(1), tables: ["Players"] }, { ...newDatabaseWipe(2), tables: ["Tribes", "Shops"] }] };
    stored = [build.wipeSchedule({ id: 3, profile_uuid: "island", enabled: true, schedule_type: "daily", schedule_value: '{"time":"04:00"}', wipe_options: JSON.stringify(options), auto_restart: true })];
    await open();
    expect(screen.getAllByLabelText("Tables to Drop").map((t) => (t as HTMLTextAreaElement).value)).toEqual(["Players", "Tribes, Shops"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove Database 1" }));
    expect(screen.getAllByLabelText("Tables to Drop").map((t) => (t as HTMLTextAreaElement).value)).toEqual(["Tribes, Shops"]);
  });

  it.each([
    ["111", "This is a modded map. Its mod ID (111) will be automatically managed in the server's mod list when the map change is applied."],
    [" 111, 222 ", "This is a modded map. Its mod IDs (111, 222) will be automatically managed in the server's mod list when the map change is applied."],
  ])("notes the mods %j of the map loaded after the wipe", async (modId, note) => {
    backend.on("get_all_maps", () => [{ id: 9, map_id: "Svartalfheim_WP", label: "Svartalfheim", mod_id: modId, is_official: false, is_user_added: true }]);
    stored = [
      build.wipeSchedule({
        id: 3,
        profile_uuid: "island",
        enabled: true,
        schedule_type: "daily",
        schedule_value: '{"time":"04:00"}',
        wipe_options: '{"wipe_logs":true}',
        auto_restart: true,
        change_map_after_wipe: true,
        map_after_wipe: "Svartalfheim_WP",
      }),
    ];
    await open();
    expect((await screen.findByText(/^This is a modded map\./, undefined, WAIT)).textContent).toBe(note);
  });

  it("shows every refusal at once and clears one when its field is edited", async () => {
    await open();
    fireEvent.click(screen.getByRole("checkbox", { name: "Logs folder" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "SavedArks folder (world + player data)" }));
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    expect(screen.getByTestId("error-options").textContent).toBe("At least one wipe option (folder or database) must be selected");
    expect(screen.getByTestId("error-datetime").textContent).toBe("Date and time are required for one-time schedules");
    fireEvent.click(screen.getByRole("checkbox", { name: "Crashes folder" }));
    expect(screen.queryByTestId("error-options")).toBeNull();
    expect(screen.getByTestId("error-datetime")).toBeTruthy();
    // Another type starts with no errors.
    fireEvent.click(screen.getByRole("radio", { name: /^Interval/ }));
    expect(screen.queryByTestId("error-datetime")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));
    expect(screen.getByTestId("error-interval").textContent).toBe("Interval must be greater than 0");
    expect(screen.getByTestId("error-unit").textContent).toBe("Time unit is required");
    expect(backend.callsOf("create_server_wipe_schedule")).toEqual([]);
    await waitFor(() => expect(screen.getByText(/^Next Run Estimate: Configure interval to see estimate$/)).toBeTruthy(), WAIT);
  });
});
