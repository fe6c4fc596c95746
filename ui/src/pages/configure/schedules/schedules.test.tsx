// @vitest-environment jsdom
import { act, render, waitFor } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanupPage, FakeBackend } from "../../../test-support/fake-backend";
import { build } from "../../../test-support/records";
import {
  changeType,
  defaultConfig,
  INITIAL_EDITOR,
  intervalInput,
  nextRunOf,
  pendingChanges,
  readBack,
  RESTART_KIND,
  scheduleText,
  SHUTDOWN_KIND,
  restartRequest,
  shutdownRequest,
  type ScheduleConfig,
  type ScheduleType,
} from "./schedule-model";
import { AutomatedRestartsProvider, AutomatedShutdownProvider, useAutomatedRestarts, useAutomatedShutdowns, type ScheduleService } from "./ScheduleProviders";

const UUID = "prof-1";
// Wednesday 7 January 2026, 10:15 local time.
const NOW = new Date(2026, 0, 7, 10, 15, 0, 0);
const at = (day: number, h: number, m: number) => new Date(2026, 0, day, h, m, 0, 0);
const secs = (d: Date) => Math.floor(d.getTime() / 1000);
const restart = (patch: Partial<ScheduleConfig> = {}): ScheduleConfig => ({ ...defaultConfig(RESTART_KIND, UUID), ...patch });

describe("schedule type change", () => {
  it.each<[string, Partial<ScheduleConfig>, ScheduleType, string]>([
    ["weekly to interval gets six hours from now", {}, "interval", JSON.stringify({ interval: 6, unit: "hours", start_time: secs(NOW) })],
    ["back to weekly is empty", { schedule_type: "interval", schedule_value: '{"interval":2,"unit":"days"}' }, "weekly", "{}"],
    ["daily takes the time field", { restart_time: "05:40" }, "daily", '{"time":"05:40"}'],
    ["cron gets the nightly default", {}, "cron", '{"expression":"0 3 * * *"}'],
    ["a fitting value stays", { schedule_type: "weekly", schedule_value: '{"interval":2,"unit":"days","start_time":5}' }, "interval", '{"interval":2,"unit":"days","start_time":5}'],
    ["a value of another type is replaced", { schedule_type: "daily", schedule_value: '{"time":"01:00"}' }, "cron", '{"expression":"0 3 * * *"}'],
  ])("%s", (_n, patch, type, value) => {
    const c = changeType(RESTART_KIND, restart(patch), type, secs(NOW));
    expect(c.schedule_type).toBe(type);
    expect(c.schedule_value).toBe(value);
  });
});

describe("section read-back", () => {
  it.each<[string, string, Partial<typeof INITIAL_EDITOR>]>([
    ["interval with anchor", '{"interval":4,"unit":"minutes","start_time":100}', { interval: 4, unit: "minutes", anchor: 100_000 }],
    ["interval without anchor", '{"interval":2,"unit":"days"}', { interval: 2, unit: "days", anchor: null }],
    ["daily", '{"time":"22:00"}', { dailyTime: "22:00" }],
    ["cron", '{"expression":"0 3 * * 0"}', { cron: "0 3 * * 0" }],
  ])("%s", (_n, value, fields) => {
    expect(readBack(INITIAL_EDITOR, value)).toEqual({ ...INITIAL_EDITOR, ...fields, lastWritten: value });
  });
  it("leaves its own last value, empty and {} alone", () => {
    const own = { ...INITIAL_EDITOR, cron: "5 * * * *", lastWritten: '{"expression":"5 * * * *"}' };
    for (const v of ['{"expression":"5 * * * *"}', "", "{}", "not json"]) expect(readBack(own, v)).toBe(own);
  });
  it("takes whole intervals of at least one", () => {
    expect(["0", "-3", "2.5", "abc", "", "7"].map(intervalInput)).toEqual([1, 1, 1, 1, 1, 7]);
  });
});

describe("next run shown by the section", () => {
  const on = (patch: Partial<ScheduleConfig>) => restart({ enabled: true, ...patch });
  it.each<[string, ScheduleConfig, Date | null]>([
    ["weekly, today chosen and later", on({ wednesday: true, restart_time: "11:00" }), at(7, 11, 0)],
    ["weekly, today chosen and past", on({ wednesday: true, friday: true, restart_time: "09:00" }), at(9, 9, 0)],
    ["weekly, no day", on({}), null],
    ["weekly without a time uses 03:00", on({ thursday: true, restart_time: undefined }), at(8, 3, 0)],
    ["daily past", on({ schedule_type: "daily", schedule_value: '{"time":"08:00"}' }), at(8, 8, 0)],
    ["interval anchored at 03:00, k rounds up", on({ schedule_type: "interval", schedule_value: JSON.stringify({ interval: 6, unit: "hours", start_time: secs(at(7, 3, 0)) }) }), at(7, 15, 0)],
    ["interval anchored later today", on({ schedule_type: "interval", schedule_value: JSON.stringify({ interval: 6, unit: "hours", start_time: secs(at(7, 12, 0)) }) }), at(7, 12, 0)],
    ["interval of zero", on({ schedule_type: "interval", schedule_value: '{"interval":0,"unit":"hours"}' }), null],
    ["cron on Sundays", on({ schedule_type: "cron", schedule_value: '{"expression":"0 3 * * 0"}' }), at(11, 3, 0)],
    ["disabled", restart({ schedule_type: "daily", schedule_value: '{"time":"11:00"}' }), null],
  ])("%s", (_n, c, expected) => {
    expect(nextRunOf(RESTART_KIND, c, NOW)).toEqual(expected);
  });
});

describe("schedule texts and pending changes", () => {
  it.each<[Partial<ScheduleConfig>, string]>([
    [{}, "Weekly at 03:00 (No days selected)"],
    [{ restart_time: "04:30", monday: true, thursday: true, sunday: true }, "Weekly at 04:30 (Mon, Thu, Sun)"],
    [{ schedule_type: "daily", schedule_value: '{"time":"22:00"}' }, "Daily at 22:00"],
    [{ schedule_type: "daily", schedule_value: "{}", restart_time: "01:00" }, "Daily at 01:00"],
    [{ schedule_type: "interval", schedule_value: '{"interval":6,"unit":"hours","start_time":1}' }, "Every 6 hours"],
    [{ schedule_type: "interval", schedule_value: "{}" }, "Interval (invalid configuration)"],
    [{ schedule_type: "cron", schedule_value: '{"expression":"0 3 * * 0"}' }, "Cron: 0 3 * * 0"],
    [{ schedule_type: "cron", schedule_value: "0 3 * * *" }, "Cron: 0 3 * * *"],
    [{ schedule_type: "cron", schedule_value: "" }, "Cron: (empty)"],
  ])("%j", (patch, text) => {
    expect(scheduleText(RESTART_KIND, restart(patch))).toBe(text);
  });

  it("lists each changed field of a restart, a blank reason as (empty)", () => {
    const after = restart({ enabled: true, restart_time: "04:30", monday: true, thursday: true, reason: "   ", skip_if_offline: true, update_before_start: true });
    expect(pendingChanges(RESTART_KIND, restart(), after)).toEqual([
      { id: "auto-enabled", action: "updated", label: "Automated restarts", before: "Disabled", after: "Enabled" },
      { id: "auto-schedule", action: "updated", label: "Schedule", before: "Weekly at 03:00 (No days selected)", after: "Weekly at 04:30 (Mon, Thu)" },
      { id: "auto-reason", action: "updated", label: "Restart reason", before: "(empty)", after: "(empty)" },
      { id: "auto-skip-if-offline", action: "updated", label: "Skip if server is offline", before: "No", after: "Yes" },
      { id: "auto-update-before-start", action: "updated", label: "Update before start", before: "Disabled", after: "Enabled" },
    ]);
  });

  it("names the shutdown's own entries", () => {
    const before = defaultConfig(SHUTDOWN_KIND, UUID);
    const after = { ...before, enabled: true, check_for_updates: true, schedule_type: "daily" as const, schedule_value: '{"time":"22:00"}' };
    expect(pendingChanges(SHUTDOWN_KIND, before, after).map((c) => [c.id, c.label, c.after])).toEqual([
      ["auto-shutdown-enabled", "Automated shutdowns", "Enabled"],
      ["auto-shutdown-schedule", "Shutdown schedule", "Daily at 22:00"],
      ["auto-shutdown-check-for-updates", "Check for game updates", "Enabled"],
    ]);
  });

  it("sends an empty reason as null and blanks unchanged, only the kind's fields", () => {
    expect(restartRequest(restart({ reason: "" })).reason).toBeNull();
    expect(restartRequest(restart({ reason: "  " })).reason).toBe("  ");
    const shutdown = shutdownRequest({ ...defaultConfig(SHUTDOWN_KIND, UUID), skip_if_offline: true });
    expect(Object.keys(shutdown).sort()).toEqual(
      ["check_for_updates", "enabled", "friday", "monday", "profile_uuid", "reason", "saturday", "schedule_type", "schedule_value", "shutdown_time", "sunday", "thursday", "tuesday", "wednesday"].sort(),
    );
  });
});

describe("schedule providers", () => {
  let svc: ScheduleService | undefined;
  function RestartProbe() {
    svc = useAutomatedRestarts();
    return null;
  }
  function ShutdownProbe() {
    svc = useAutomatedShutdowns();
    return null;
  }
  const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent ?? "");
  beforeEach(() => {
    svc = undefined;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(cleanupPage);

  async function mount(be: FakeBackend, shutdown = false) {
    be.install();
    render(
      shutdown ? (
        <AutomatedShutdownProvider profileUuid={UUID}>
          <ShutdownProbe />
          <Toaster />
        </AutomatedShutdownProvider>
      ) : (
        <AutomatedRestartsProvider profileUuid={UUID}>
          <RestartProbe />
          <Toaster />
        </AutomatedRestartsProvider>
      ),
    );
    await waitFor(() => expect(svc?.isLoading).toBe(false));
  }

  it("saves, starts a stopped scheduler and takes the stored row as clean", async () => {
    const be = new FakeBackend()
      .on("get_automated_restart_config", () => build.automatedRestart({ id: 3, profile_uuid: "other", schedule_type: "weekly", schedule_value: "{}", restart_time: "04:00" }))
      .on("set_automated_restart_config", ({ config }) => build.automatedRestart({ ...config, id: 3, updated_at: "1" }))
      .on("is_restart_scheduler_running", () => false)
      .on("start_restart_scheduler", () => null);
    await mount(be);
    expect(svc!.config.profile_uuid).toBe(UUID);
    act(() => svc!.update({ enabled: true, monday: true }));
    await waitFor(() => expect(svc!.hasUnsavedChanges).toBe(true));
    await act(() => svc!.saveChanges());
    expect(be.callsOf("set_automated_restart_config")[0]).toMatchObject({ profileUuid: UUID, config: { enabled: true, monday: true, reason: null } });
    expect(be.callsOf("start_restart_scheduler")).toHaveLength(1);
    expect(svc!.hasUnsavedChanges).toBe(false);
  });

  it("refuses an enabled cron text the scheduler cannot run, saves a disabled one", async () => {
    const be = new FakeBackend()
      .on("get_automated_shutdown_config", () => null)
      .on("set_automated_shutdown_config", ({ config }) => build.automatedShutdown(config))
      .on("is_shutdown_scheduler_running", () => true);
    await mount(be, true);
    act(() => svc!.update({ enabled: true, schedule_type: "cron", schedule_value: '{"expression":"61 * * * *"}' }));
    await act(async () => {
      await expect(svc!.saveChanges()).rejects.toThrow(/Minutes/);
    });
    await waitFor(() => expect(toastTexts().some((t) => t.includes("Failed to save automated shutdown configuration") && t.includes("Minutes"))).toBe(true));
    expect(be.callsOf("set_automated_shutdown_config")).toHaveLength(0);
    expect(svc!.hasUnsavedChanges).toBe(true);
    act(() => svc!.update({ enabled: false }));
    await act(() => svc!.saveChanges());
    expect(be.callsOf("set_automated_shutdown_config")).toHaveLength(1);
  });

  it("falls back to the defaults when the load fails", async () => {
    const be = new FakeBackend().on("get_automated_shutdown_config", () => {
      throw new Error("Lock error: poisoned");
    });
    await mount(be, true);
    expect(svc!.config).toEqual(defaultConfig(SHUTDOWN_KIND, UUID));
    await waitFor(() => expect(toastTexts().some((t) => t.includes("Failed to load automated shutdown configuration"))).toBe(true));
  });
});
