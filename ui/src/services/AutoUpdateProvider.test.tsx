// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend, type NullReplyCommand } from "../test-support/fake-backend";
import { build } from "../test-support/records";
import { AutoUpdateProvider, useAutoUpdate, type AutoUpdateValue } from "./AutoUpdateProvider";

const WAIT = { timeout: 5000 };

let service: AutoUpdateValue | null = null;
function Probe() {
  service = useAutoUpdate();
  return null;
}

function mount(be: FakeBackend) {
  render(
    <AutoUpdateProvider>
      <Probe />
      <Toaster />
    </AutoUpdateProvider>,
  );
  return be;
}

const base = () =>
  new FakeBackend()
    .on("get_auto_update_settings", () => build.autoUpdateSettings({ enabled: true, check_interval_minutes: 45 }))
    .on("get_active_auto_update_sessions", () => [])
    .install();

describe("auto-update service", () => {
  beforeEach(() => {
    service = null;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  it("loads its settings over the defaults; a failed load keeps the defaults and says so", async () => {
    mount(base());
    await waitFor(() => expect(service?.isLoadingSettings).toBe(false), WAIT);
    expect(service?.settings).toMatchObject({ enabled: true, check_interval_minutes: 45, excluded_profile_uuids: [] });
    cleanupPage();

    mount(
      new FakeBackend()
        .on("get_auto_update_settings", () => {
          throw new Error("database is locked");
        })
        .on("get_active_auto_update_sessions", () => [])
        .install(),
    );
    await screen.findByText("Failed to load auto-update settings", undefined, WAIT);
    expect(service?.settings.enabled).toBe(false);
  });

  type Op = (s: AutoUpdateValue) => Promise<unknown>;
  it.each<[string, NullReplyCommand, Op, string, string]>([
    ["save settings", "set_auto_update_settings", (s) => s.setAutoUpdateSettings(s.settings), "Auto-update settings saved successfully", "Failed to save auto-update settings"],
    ["cancel", "cancel_auto_update", (s) => s.cancelUpdate("p"), "Auto-update cancelled", "Failed to cancel auto-update"],
    ["manual update", "start_manual_update", (s) => s.startManualUpdate("p", "game"), "Manual update started", "Failed to start manual update"],
    ["start service", "start_auto_update_service", (s) => s.startAutoUpdateService(), "Auto-update service started", "Failed to start auto-update service"],
    ["stop service", "stop_auto_update_service", (s) => s.stopAutoUpdateService(), "Auto-update service stopped", "Failed to stop auto-update service"],
    ["clean up", "cleanup_stuck_update_sessions", (s) => s.cleanupStuckSessions(), "Cleaned up stuck update sessions", "Failed to cleanup stuck sessions"],
  ])("%s: its toast on success; on failure the error toast and the error rethrown", async (_name, command, op, done, failed) => {
    const be = mount(base().on(command, () => null));
    await waitFor(() => expect(service).not.toBeNull(), WAIT);
    await op(service!);
    await screen.findByText(done, undefined, WAIT);
    expect(be.callsOf(command)).toHaveLength(1);
    be.on(command, () => {
      throw new Error("No game updates available");
    });
    await expect(op(service!)).rejects.toBe("No game updates available");
    await screen.findByText(failed, undefined, WAIT);
  });

  it("answers quietly where the back end cannot: service status false, next check empty", async () => {
    mount(base());
    await waitFor(() => expect(service).not.toBeNull(), WAIT);
    expect(await service!.getServiceStatus()).toBe(false);
    expect(await service!.getNextAutoUpdateCheck()).toBeNull();
    await expect(service!.rescheduleAutoUpdateCheck(15)).rejects.toMatch(/not found/);
    expect(document.querySelector("[data-sonner-toast]")).toBeNull();
  });
});
