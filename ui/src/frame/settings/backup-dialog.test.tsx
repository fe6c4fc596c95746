// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AutomatedBackupProvider } from "../../services/AutomatedBackupProvider";
import type { BackupCleanupSettings } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { BackupSettingsDialog } from "./BackupSettingsDialog";

const WAIT = { timeout: 5000 };

describe("backup settings dialog on the fake back end", () => {
  let backend: FakeBackend;
  let cleanup: BackupCleanupSettings;
  const order: string[] = [];

  beforeEach(() => {
    order.length = 0;
    cleanup = { enabled: true, retention_days: 1, max_backup_count_enabled: false, max_backup_count: 50 };
    backend = new FakeBackend()
      .install()
      .on("get_app_backups_directory", () => "/srv/backups")
      .on("get_automated_backup_settings", () => ({ enabled: false, schedule_type: "interval", schedule_value: "{}", interval_minutes: 60, is_running: false }))
      .on("get_automated_backup_timing_status", () => build.backupTiming())
      .on("get_backup_cleanup_settings", () => cleanup)
      .on("get_backup_cleanup_service_status", () => false)
      .on("get_excluded_profile_uuids", () => [])
      .on("list_profiles", () => [])
      .on("get_compression_enabled", () => false)
      .on("get_backup_scope_settings", () => ({ config_files: true, saved_arks: true, save_games: false }))
      .on("set_backup_cleanup_settings", (a) => {
        order.push(`write ${a.retentionDays}`);
        cleanup = { ...cleanup, retention_days: a.retentionDays };
      })
      .on("run_manual_backup_cleanup", () => {
        order.push("run");
        return [0, 0];
      });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <AutomatedBackupProvider>
        <BackupSettingsDialog open onOpenChange={() => undefined} />
        <Toaster />
      </AutomatedBackupProvider>,
    );
    await screen.findByRole("slider", {}, WAIT);
  }
  const run = () => fireEvent.click(screen.getByRole("button", { name: "Run Manual Cleanup Now" }));

  it("stores the retention on screen before it cleans up", async () => {
    await open();
    fireEvent.change(screen.getByRole("slider"), { target: { value: "365" } });
    run();
    await screen.findByText("No old backups found", {}, WAIT);
    expect(order).toEqual(["write 365", "run"]);
  });

  it("does not clean up when that write fails", async () => {
    backend.on("set_backup_cleanup_settings", () => {
      throw new Error("Retention days must be between 1 and 365");
    });
    await open();
    run();
    await screen.findByText("Failed to save backup cleanup settings", {}, WAIT);
    expect(backend.callsOf("run_manual_backup_cleanup")).toEqual([]);
    await waitFor(() => expect(screen.getByRole("button", { name: "Run Manual Cleanup Now" }).hasAttribute("disabled")).toBe(false), WAIT);
  });
});
