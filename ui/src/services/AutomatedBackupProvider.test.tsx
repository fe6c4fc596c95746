// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { AutomatedBackupProvider, useAutomatedBackup } from "./AutomatedBackupProvider";

const WAIT = { timeout: 10_000 };

function Probe() {
  const { getTimeUntilNextBackup, backupStatus, settings } = useAutomatedBackup();
  return (
    <>
      <span data-testid="countdown">{getTimeUntilNextBackup()}</span>
      <span data-testid="current">{backupStatus.currentProfileName ?? "-"}</span>
      <span data-testid="running">{String(settings.is_running)}</span>
    </>
  );
}

const toasts = (text: string) => [...document.querySelectorAll("[data-sonner-toast]")].filter((t) => t.textContent?.includes(text));
const listeners = () => (window as unknown as { __automatedBackupUnlisteners?: unknown[] }).__automatedBackupUnlisteners;
const countdown = () => screen.getByTestId("countdown").textContent;

describe("automated backup service", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    cleanupPage();
  });

  it("counts down from the timing read, shows a backup once however often its events repeat", async () => {
    const nowSeconds = Math.floor(Date.now() / 1000);
    const be = new FakeBackend()
      .on("get_automated_backup_settings", () => ({ enabled: true, schedule_type: "interval", schedule_value: "{}", interval_minutes: 60, is_running: true }))
      .on("get_automated_backup_timing_status", () => build.backupTiming({ is_running: true, enabled: true, next_backup_timestamp: nowSeconds + 7200, seconds_until_next: 7200 }))
      .install();
    render(
      <AutomatedBackupProvider>
        <Probe />
        <Toaster />
      </AutomatedBackupProvider>,
    );
    await waitFor(() => expect(countdown()).toMatch(/^(2h 0m 0s|1h 59m \d+s)$/), WAIT);
    await waitFor(() => expect(listeners()).toHaveLength(8), WAIT);
    expect(be.calls.map((c) => c.command)).toEqual(["get_automated_backup_settings", "get_automated_backup_timing_status"]);

    // The same events again within a second are one backup.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.now());
    const alpha = { profile_uuid: "a", profile_name: "Alpha" };
    be.emit("automated_backup_started", alpha);
    vi.setSystemTime(Date.now() + 500);
    be.emit("automated_backup_started", alpha);
    await waitFor(() => expect(toasts("Backing up Alpha")).toHaveLength(1), WAIT);
    expect(countdown()).toBe("Backing up now");
    expect(screen.getByTestId("current").textContent).toBe("Alpha");

    const done = { ...alpha, backup_info: build.backupInfo() };
    be.emit("automated_backup_completed", done);
    vi.setSystemTime(Date.now() + 500);
    be.emit("automated_backup_completed", done);
    await waitFor(() => expect(toasts("Successfully backed up Alpha")).toHaveLength(1), WAIT);
    vi.useRealTimers();
    await waitFor(() => expect(countdown()).toMatch(/^1h 59m \d+s$/), WAIT);

    be.emit("automated_backup_service_stopped", {});
    await waitFor(() => expect(countdown()).toBe("N/A"), WAIT);
    expect(screen.getByTestId("running").textContent).toBe("false");
    expect(toasts("Successfully backed up Alpha")).toHaveLength(1);
  });

  it("subscribes once per page however often it is mounted, and lets go when unmounted", async () => {
    const be = new FakeBackend()
      .on("get_automated_backup_settings", () => ({ enabled: false, schedule_type: "interval", schedule_value: "{}", interval_minutes: 60, is_running: false }))
      .on("get_automated_backup_timing_status", () => build.backupTiming())
      .install();
    const flags = window as unknown as { __automatedBackupListenersSetup?: boolean; __automatedBackupUnlisteners?: unknown[] };
    const view = render(
      <>
        <AutomatedBackupProvider>
          <Probe />
        </AutomatedBackupProvider>
        <AutomatedBackupProvider>
          <Toaster />
        </AutomatedBackupProvider>
      </>,
    );
    await waitFor(() => expect(flags.__automatedBackupUnlisteners).toHaveLength(8), WAIT);
    expect(flags.__automatedBackupListenersSetup).toBe(true);
    be.emit("automated_backup_failed", { profile_uuid: "a", profile_name: "Alpha", error: "disk full", retry_count: 2 });
    await waitFor(() => expect(toasts("Failed to backup Alpha: disk full")).toHaveLength(1), WAIT);
    view.unmount();
    expect(flags.__automatedBackupListenersSetup).toBe(false);
    expect(flags.__automatedBackupUnlisteners).toEqual([]);
  });

  it("without the backup commands stays at its defaults with a console line and no toast", async () => {
    new FakeBackend().install();
    render(
      <AutomatedBackupProvider>
        <Probe />
        <Toaster />
      </AutomatedBackupProvider>,
    );
    await waitFor(() => expect(console.warn).toHaveBeenCalledTimes(1), WAIT);
    expect(console.warn).toHaveBeenCalledWith("Failed to load automated backup settings: Command get_automated_backup_settings not found");
    expect(countdown()).toBe("N/A");
    expect(document.querySelectorAll("[data-sonner-toast]")).toHaveLength(0);
  });
});
