import { describe, expect, it } from "vitest";
import {
  applyBackupEvent,
  applyTimingStatus,
  countdownText,
  IDLE_BACKUP_STATUS,
  INITIAL_BACKUP_STATE,
  tick,
  type BackupEvent,
  type BackupState,
} from "./automated-backup";
import type { PayloadOf } from "../shell/event-map";
import { build } from "../test-support/records";

const T0 = 1_700_000_000_000;
const running: BackupState = {
  ...INITIAL_BACKUP_STATE,
  settings: { ...INITIAL_BACKUP_STATE.settings, enabled: true, is_running: true },
};

// One pushed event with its payload as the back end sends it, and the time it came.
type Pushed = { [E in BackupEvent]: [E, PayloadOf<E>, number] }[BackupEvent];

// Plays events in order; answers the final state and the toasts' titles and descriptions.
function play(events: Pushed[], from: BackupState = running) {
  let state = from;
  const toasts: string[] = [];
  for (const [event, payload, at] of events) {
    const r = applyBackupEvent(state, event, payload, at);
    state = r.state;
    if (r.toast) toasts.push(`${r.toast.title} / ${r.toast.description}`);
  }
  return { state, toasts };
}

const alpha = { profile_uuid: "a", profile_name: "Alpha" };
const beta = { profile_uuid: "b", profile_name: "Beta" };
const alphaDone = { ...alpha, backup_info: build.backupInfo() };
const betaDone = { ...beta, backup_info: build.backupInfo() };
const alphaFailed = { ...alpha, error: "disk full", retry_count: 2 };

describe("automated backup events", () => {
  it.each<[string, Pushed[], string[]]>([
    ["two completions of one profile 500 ms apart", [["automated_backup_completed", alphaDone, T0], ["automated_backup_completed", alphaDone, T0 + 500]], ["Automated backup completed / Successfully backed up Alpha"]],
    ["two completions 1.5 s apart", [["automated_backup_completed", alphaDone, T0], ["automated_backup_completed", alphaDone, T0 + 1500]], ["Automated backup completed / Successfully backed up Alpha", "Automated backup completed / Successfully backed up Alpha"]],
    ["completions of two profiles at once", [["automated_backup_completed", alphaDone, T0], ["automated_backup_completed", betaDone, T0 + 1]], ["Automated backup completed / Successfully backed up Alpha", "Automated backup completed / Successfully backed up Beta"]],
    ["a start repeated, then its completion", [["automated_backup_started", alpha, T0], ["automated_backup_started", alpha, T0 + 200], ["automated_backup_completed", alphaDone, T0 + 400]], ["Automated backup started / Backing up Alpha", "Automated backup completed / Successfully backed up Alpha"]],
    ["a failure, never dropped", [["automated_backup_failed", alphaFailed, T0], ["automated_backup_failed", alphaFailed, T0 + 10]], ["Automated backup failed / Failed to backup Alpha: disk full", "Automated backup failed / Failed to backup Alpha: disk full"]],
  ])("%s", (_n, events, toasts) => {
    expect(play(events).toasts).toEqual(toasts);
  });

  it("follows a backup from start to end and the service from start to stop", () => {
    const started = play([
      ["automated_backup_service_started", { interval_minutes: 60, schedule_type: "cron", next_backup_timestamp: T0 / 1000 + 60 }, T0],
      ["automated_backup_started", alpha, T0 + 60_000],
    ]);
    expect(started.state.settings).toMatchObject({ is_running: true, schedule_type: "cron" });
    expect(started.state.status).toMatchObject({ isBackingUp: true, currentProfileName: "Alpha", currentProfileUuid: "a" });
    expect(countdownText(started.state.status)).toBe("Backing up now");

    const done = play([["automated_backup_completed", alphaDone, T0 + 61_000]], started.state).state;
    expect(done.status).toMatchObject({ isBackingUp: false, currentProfileName: null, lastBackupTime: new Date(T0 + 61_000) });

    const stopped = play([["automated_backup_service_stopped", {}, T0 + 62_000]], done).state;
    expect(stopped.settings.is_running).toBe(false);
    expect(stopped.status).toMatchObject({ nextBackupTime: null, timeUntilNext: null, isBackingUp: false });
    expect(countdownText(stopped.status)).toBe("N/A");
  });

  it("shows a service error for 10 s", () => {
    const r = applyBackupEvent(running, "automated_backup_error", { error: "queue ended" }, T0);
    expect(r.toast).toEqual({ kind: "error", title: "Automated backup service error", description: "queue ended", duration: 10_000 });
  });
});

describe("backup countdown", () => {
  const next = new Date(T0 + 3_605_000);
  it.each([
    ["a backup running", { isBackingUp: true, timeUntilNext: 12 }, "Backing up now"],
    ["the time reached", { timeUntilNext: 0 }, "Starting soon"],
    ["nothing known", { timeUntilNext: null }, "N/A"],
    ["an hour and five seconds", { timeUntilNext: 3605 }, "1h 0m 5s"],
  ])("with %s reads %j", (_n, patch, text) => {
    expect(countdownText({ ...IDLE_BACKUP_STATUS, ...patch })).toBe(text);
  });

  it.each<[string, BackupState, number, number | null]>([
    ["running and enabled", running, T0, 3605],
    ["past the next time", running, T0 + 3_700_000, 0],
    ["stopped", { ...running, settings: { ...running.settings, is_running: false } }, T0, null],
    ["disabled", { ...running, settings: { ...running.settings, enabled: false } }, T0, null],
  ])("ticks %s to %j", (_n, state, now, left) => {
    const withNext = { ...state, status: { ...state.status, nextBackupTime: next, timeUntilNext: 99 } };
    expect(tick(withNext, now).status.timeUntilNext).toBe(left);
  });

  it("takes the timing read at mount, and ignores one without a next time", () => {
    const read = applyTimingStatus(running, { next_backup_timestamp: T0 / 1000 + 90, seconds_until_next: 90 }, T0);
    expect(read.status).toMatchObject({ nextBackupTime: new Date(T0 + 90_000), timeUntilNext: 90, intervalStartTime: new Date(T0) });
    expect(applyTimingStatus(running, { next_backup_timestamp: null, seconds_until_next: null }, T0)).toBe(running);
  });
});
