// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandName } from "../../shell/commands";
import type { BackupSettings } from "../../shell/contract";
import { cleanupPage, FakeBackend } from "../../test-support/fake-backend";
import { build } from "../../test-support/records";
import { PlayerProfileBackupSettingsDialog } from "./PlayerProfileBackupSettingsDialog";

const WAIT = { timeout: 5000 };
const SETTERS: CommandName[] = [
  "set_player_profile_backup_enabled",
  "set_player_profile_backup_on_connect",
  "set_player_profile_backup_on_disconnect",
  "set_player_profile_backup_periodic",
  "set_player_profile_backup_interval",
  "set_player_profile_retention_days",
  "set_player_profile_max_backups_per_player",
  "set_player_profile_cleanup_enabled",
];

describe("player profile backup settings on the fake back end", () => {
  let backend: FakeBackend;
  let stored: BackupSettings;
  const order: string[] = [];

  beforeEach(() => {
    order.length = 0;
    stored = build.backupSettings({
      player_profile_backups_enabled: true,
      player_profile_backup_on_connect: true,
      player_profile_backup_on_disconnect: true,
      player_profile_backup_periodic: true,
      player_profile_backup_interval_minutes: 30,
      player_profile_retention_days: 1,
      player_profile_max_backups_per_player: 50,
      player_profile_cleanup_enabled: true,
    });
    backend = new FakeBackend()
      .install()
      .on("get_player_profile_backup_settings", () => ({ ...stored }))
      .on("get_player_profile_excluded_servers", () => [])
      .on("list_profiles", () => [])
      .on("get_player_profile_periodic_backup_timing", () => Date.now() + 60_000)
      .on("set_player_profile_excluded_servers", () => null)
      .on("reschedule_player_profile_periodic_backup", () => null)
      .on("run_player_profile_cleanup", () => {
        order.push("run");
        return "Manual cleanup completed successfully";
      });
    // Each setter stores its one field and notes its command and value in `order`.
    const store = <K extends keyof BackupSettings>(command: CommandName, key: K, value: BackupSettings[K]) => {
      order.push(`${command} ${String(value)}`);
      stored[key] = value;
    };
    backend
      .on("set_player_profile_backup_enabled", (a) => store("set_player_profile_backup_enabled", "player_profile_backups_enabled", a.enabled))
      .on("set_player_profile_backup_on_connect", (a) => store("set_player_profile_backup_on_connect", "player_profile_backup_on_connect", a.enabled))
      .on("set_player_profile_backup_on_disconnect", (a) => store("set_player_profile_backup_on_disconnect", "player_profile_backup_on_disconnect", a.enabled))
      .on("set_player_profile_backup_periodic", (a) => store("set_player_profile_backup_periodic", "player_profile_backup_periodic", a.enabled))
      .on("set_player_profile_backup_interval", (a) => store("set_player_profile_backup_interval", "player_profile_backup_interval_minutes", a.minutes))
      .on("set_player_profile_retention_days", (a) => store("set_player_profile_retention_days", "player_profile_retention_days", a.days))
      .on("set_player_profile_max_backups_per_player", (a) => store("set_player_profile_max_backups_per_player", "player_profile_max_backups_per_player", a.max))
      .on("set_player_profile_cleanup_enabled", (a) => store("set_player_profile_cleanup_enabled", "player_profile_cleanup_enabled", a.enabled));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function open() {
    render(
      <>
        <PlayerProfileBackupSettingsDialog open onOpenChange={() => undefined} />
        <Toaster />
      </>,
    );
    await screen.findByText(/Retention Period: /, {}, WAIT);
  }
  const slider = (name: RegExp) => screen.getByRole("slider", { name });
  const save = () => fireEvent.click(screen.getByRole("button", { name: "Save Settings" }));

  it("reschedules once for a changed interval and not again", async () => {
    await open();
    fireEvent.change(slider(/Backup Interval/), { target: { value: "90" } });
    expect(screen.getByText("Backup Interval: 1h 30m")).toBeTruthy();
    save();
    await screen.findByText("Player profile backup settings have been saved successfully", {}, WAIT);
    expect(backend.callsOf("reschedule_player_profile_periodic_backup")).toEqual([{ newIntervalMinutes: 90 }]);
    expect(SETTERS.every((c) => backend.callsOf(c).length === 1)).toBe(true);
    save();
    await waitFor(() => expect(backend.callsOf("set_player_profile_backup_interval").length).toBe(2), WAIT);
    await waitFor(() => expect(screen.getByRole("button", { name: "Save Settings" }).hasAttribute("disabled")).toBe(false), WAIT);
    expect(backend.callsOf("reschedule_player_profile_periodic_backup").length).toBe(1);
  });

  it("shows the stored values again after a refused write", async () => {
    backend.on("set_player_profile_retention_days", () => {
      throw new Error("Retention days must be between 1 and 90");
    });
    await open();
    fireEvent.change(slider(/Retention Period/), { target: { value: "60" } });
    fireEvent.change(slider(/Max Backups/), { target: { value: "100" } });
    save();
    await screen.findByText("Failed to save settings", {}, WAIT);
    expect(screen.getByText("Retention days must be between 1 and 90. The stored settings are shown again.")).toBeTruthy();
    // The refused value is back to what is stored; the one that was stored stays.
    await screen.findByText("Retention Period: 1 day", {}, WAIT);
    expect(screen.getByText("Max Backups Per Player: 100")).toBeTruthy();
  });

  it("writes the clean-up card before it cleans up, and stops when a write fails", async () => {
    await open();
    fireEvent.change(slider(/Retention Period/), { target: { value: "90" } });
    fireEvent.click(screen.getByRole("button", { name: "Run Manual Cleanup Now" }));
    await screen.findByText("Cleanup completed", {}, WAIT);
    expect(order).toEqual([
      "set_player_profile_cleanup_enabled true",
      "set_player_profile_retention_days 90",
      "set_player_profile_max_backups_per_player 50",
      "run",
    ]);

    order.length = 0;
    backend.on("set_player_profile_retention_days", () => {
      throw new Error("database is locked");
    });
    fireEvent.click(screen.getByRole("button", { name: "Run Manual Cleanup Now" }));
    await screen.findByText("Failed to save cleanup settings", {}, WAIT);
    expect(order).toEqual(["set_player_profile_cleanup_enabled true"]);
  });

  it("disables every other control while the master switch is off", async () => {
    stored.player_profile_backups_enabled = false;
    await open();
    const controls = [...screen.getAllByRole("switch"), ...screen.getAllByRole("slider"), screen.getByRole("button", { name: "Run Manual Cleanup Now" })];
    const enabled = controls.filter((c) => !c.hasAttribute("disabled")).map((c) => c.getAttribute("aria-label") ?? c.id);
    expect(enabled.length).toBe(1);
    expect(screen.getByRole("switch", { name: /Enable Player Profile Backups/ }).hasAttribute("disabled")).toBe(false);
    expect(screen.getByText("Player profile backups are disabled")).toBeTruthy();
  });
});
