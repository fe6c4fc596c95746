// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { lineWindow } from "../../../controls/line-window";
import { DEFAULT_AUTOMATED_BACKUP_SETTINGS, IDLE_BACKUP_STATUS, type AutomatedBackupSettings, type BackupStatus } from "../../../services/automated-backup";
import { AutomatedBackupProvider } from "../../../services/AutomatedBackupProvider";
import { toPageProfile } from "../../../services/profile-record";
import type { ServerStatusInfo } from "../../../shell/contract";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import {
  BACKUP_ROW_OVERSCAN,
  BACKUP_ROW_PX,
  backupProgress,
  listChanged,
  previousCronRun,
  rowActions,
  rowBadge,
  scheduleText,
  type BackupInfo,
} from "./backup-rules";
import { BackupPanel } from "./BackupPanel";

const settings = (schedule_type: string, schedule_value: string, extra: Partial<AutomatedBackupSettings> = {}): AutomatedBackupSettings => ({
  ...DEFAULT_AUTOMATED_BACKUP_SETTINGS,
  enabled: true,
  is_running: true,
  schedule_type,
  schedule_value,
  interval_minutes: 90,
  ...extra,
});
const status = (extra: Partial<BackupStatus> = {}): BackupStatus => ({ ...IDLE_BACKUP_STATUS, ...extra });
const at = (h: number, m = 0) => new Date(2026, 2, 10, h, m, 0, 0);
const backup = (n: number, created_at = `2026-03-10T10:${String(n % 60).padStart(2, "0")}:00Z`, size_bytes = 100): BackupInfo => ({
  filename: `backup_${n}.zip`,
  display_name: `b ${n}`,
  created_at,
  size_bytes,
  size_formatted: `${size_bytes} B`,
  file_path: `/backups/backup_${n}.zip`,
  description: null,
});

describe("backup schedule text", () => {
  it.each([
    ["interval", '{"interval":6,"unit":"hours"}', "Every 6 hours"],
    ["interval", '{"unit":"days"}', "Every 1 days"],
    ["interval", '{"interval":30}', "Every 30 hours"],
    ["daily", '{"time":"04:30"}', "Daily at 04:30"],
    ["daily", "{}", "Daily at 03:00"],
    ["cron", '{"expression":"0 3 * * 0"}', "Cron: 0 3 * * 0"],
    ["cron", "{}", "Cron: 0 * * * *"],
    ["weekly", '{"interval":1}', "90 minutes"],
    ["interval", "not json", "90 minutes"],
  ])("%s %s", (type, value, text) => {
    expect(scheduleText(settings(type, value))).toBe(text);
  });
});

describe("progress to the next automated backup", () => {
  it.each([
    ["daily, after today's run", settings("daily", '{"time":"03:00"}'), status(), at(15), 50],
    ["daily, before today's run", settings("daily", '{"time":"09:00"}'), status(), at(3), 75],
    ["daily, countdown known", settings("daily", '{"time":"03:00"}'), status({ timeUntilNext: 6 * 3600 }), at(12), 75],
    ["interval from the next time", settings("interval", '{"interval":2,"unit":"hours"}'), status({ nextBackupTime: at(11), timeUntilNext: 1800 }), at(10, 30), 75],
    ["interval, unit missing is hours", settings("interval", '{"interval":4}'), status({ nextBackupTime: at(12) }), at(11), 75],
    ["cron hourly", settings("cron", '{"expression":"0 * * * *"}'), status(), at(10, 15), 25],
    ["fall-back from the interval start", settings("weekly", "{}"), status({ timeUntilNext: 300, intervalStartTime: at(9, 45) }), at(10), 75],
    ["fall-back from the last backup", settings("weekly", "{}"), status({ nextBackupTime: at(10, 30), lastBackupTime: at(9, 30) }), at(10), 50],
    ["fall-back knowing nothing", settings("weekly", "{}"), status(), at(10), 0],
    ["countdown beyond the span clamps", settings("interval", '{"interval":1}'), status({ nextBackupTime: at(11), timeUntilNext: 99_999 }), at(10), 0],
    ["stopped service", settings("daily", "{}", { is_running: false }), status(), at(15), 0],
    ["disabled", settings("daily", "{}", { enabled: false }), status(), at(15), 0],
  ])("%s", (_name, s, st, now, percent) => {
    expect(backupProgress(s, st, now)).toBeCloseTo(percent, 5);
  });

  it("finds a cron expression's previous run however far back it lies", () => {
    expect(previousCronRun("*/5 * * * *", at(10, 7))).toEqual(at(10, 5));
    expect(previousCronRun("0 3 1 1 *", at(10))).toEqual(new Date(2026, 0, 1, 3, 0, 0, 0));
    expect(previousCronRun("not cron", at(10))).toBeNull();
  });
});

describe("backup rows", () => {
  it("draws a window of 60 px rows with five beyond each edge", () => {
    expect(lineWindow(500, 0, 250, BACKUP_ROW_PX, BACKUP_ROW_OVERSCAN)).toEqual([0, 10]);
    expect(lineWindow(500, 6000, 250, BACKUP_ROW_PX, BACKUP_ROW_OVERSCAN)).toEqual([95, 110]);
    expect(lineWindow(500, 500 * 60 - 250, 250, BACKUP_ROW_PX, BACKUP_ROW_OVERSCAN)).toEqual([490, 500]);
  });

  it("badges the latest, the one being made and the one being restored", () => {
    const now = Date.parse("2026-03-10T10:03:00Z");
    const fresh = backup(1, "2026-03-10T10:00:00Z");
    const old = backup(2, "2026-03-10T09:00:00Z");
    expect(rowBadge(0, fresh, null, false, now)).toBe("Latest");
    expect(rowBadge(0, fresh, null, true, now)).toBe("In Progress");
    expect(rowBadge(0, old, null, true, now)).toBe("Latest");
    expect(rowBadge(1, old, null, true, now)).toBeNull();
    expect(rowBadge(1, old, old.filename, false, now)).toBe("Restoring");
  });

  it.each([
    ["Offline", {}, { open: true, restore: true, remove: true }],
    ["Online", {}, { open: true, restore: false, remove: true }],
    ["Stopping", {}, { open: true, restore: false, remove: true }],
    ["Offline", { restoring: true }, { open: true, restore: false, remove: true }],
    ["Offline", { deleting: true }, { open: false, restore: true, remove: false }],
    ["Offline", { creating: true }, { open: false, restore: false, remove: false }],
    ["Offline", { automatedBackingUp: true }, { open: false, restore: false, remove: false }],
  ])("server %s with %o", (serverStatus, flags, open) => {
    const a = rowActions({ creating: false, restoring: false, deleting: false, automatedBackingUp: false, serverStatus, ...flags });
    expect({ open: a.open, restore: a.restore, remove: a.remove }).toEqual(open);
    expect(a.restoreHint).toBe(serverStatus === "Offline" ? "Restore this backup (overwrites current files)" : "Stop the server to restore this backup");
  });

  it("replaces a soft-refreshed list only when a file or a size changed", () => {
    const shown = [backup(1), backup(2)];
    expect(listChanged(shown, [backup(1), backup(2)])).toBe(false);
    expect(listChanged(shown, [backup(1)])).toBe(true);
    expect(listChanged(shown, [backup(1), backup(3)])).toBe(true);
    expect(listChanged(shown, [backup(1), backup(2, undefined, 200)])).toBe(true);
  });
});

describe("backup panel", () => {
  afterEach(cleanupPage);
  const WAIT = { timeout: 10_000 };
  const profile = toPageProfile(build.profile({ uuid: "p1", name: "Island", install_path: "/srv/island", tracking_id: "t1" }));

  it("keeps restore shut while the server runs and shows a refused restore's reason", async () => {
    let serverStatus: ServerStatusInfo["status"] = "Online";
    const be = new FakeBackend()
      .on("get_automated_backup_settings", () => DEFAULT_AUTOMATED_BACKUP_SETTINGS)
      .on("get_automated_backup_timing_status", () => build.backupTiming())
      .on("list_server_backups", () => [{ ...backup(1), description: "Before the wipe" }, { ...backup(2), description: null }])
      .on("get_server_status_v2", () => serverStatus)
      .on("refresh_server_status", () => serverStatus)
      .on("open_backup_file", () => null)
      .on("restore_server_backup", () => {
        throw new Error("The install path is not this profile's installation");
      });
    be.install();
    render(
      <AutomatedBackupProvider>
        <BackupPanel profile={profile} reloadAll={async () => undefined} />
        <Toaster />
      </AutomatedBackupProvider>,
    );
    const rows = await screen.findAllByTestId("backup-row", {}, WAIT);
    expect(rows).toHaveLength(2);
    expect(within(rows[0]).getByText("Latest")).toBeTruthy();
    // Each backup's own words, where it has them.
    expect(within(rows[0]).getByTestId("backup-description").textContent).toBe("Before the wipe");
    expect(within(rows[1]).queryByTestId("backup-description")).toBeNull();
    await waitFor(() => expect(be.callsOf("get_server_status_v2")).toHaveLength(1), WAIT);
    for (const row of rows) {
      expect((within(row).getByRole("button", { name: "Stop the server to restore this backup" }) as HTMLButtonElement).disabled).toBe(true);
      expect((within(row).getByRole("button", { name: "Open backup ZIP file" }) as HTMLButtonElement).disabled).toBe(false);
      expect((within(row).getByRole("button", { name: "Delete this backup permanently" }) as HTMLButtonElement).disabled).toBe(false);
    }
    fireEvent.click(within(rows[1]).getByRole("button", { name: "Open backup ZIP file" }));
    await screen.findByText("Opening backup_2.zip", {}, WAIT);
    expect(be.callsOf("open_backup_file")).toEqual([{ filePath: "/backups/backup_2.zip" }]);

    serverStatus = "Offline";
    be.emit("server-status-changed", { tracking_id: "t1", old_status: "Online", new_status: "Offline", profile_name: "Island" });
    const restore = await within(rows[0]).findByRole("button", { name: "Restore this backup (overwrites current files)" }, WAIT);
    fireEvent.click(restore);
    const dialog = await screen.findByRole("dialog", { name: "Restore Backup" }, WAIT);
    fireEvent.click(within(dialog).getByLabelText(/Configuration files only/));
    fireEvent.click(within(dialog).getByRole("button", { name: "Restore Backup" }));
    await screen.findByText("Failed to restore backup", {}, WAIT);
    expect(screen.getByText("The install path is not this profile's installation")).toBeTruthy();
    expect(be.callsOf("restore_server_backup")).toEqual([{ profileUuid: "p1", backupFilename: "backup_1.zip", installPath: "/srv/island", restoreScope: "config_only" }]);
  });
});
