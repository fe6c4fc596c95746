import { formatCountdown } from "../controls/formats";
import type { AutomatedBackupSettings, BackupTimingStatus } from "../shell/contract";
import type { PayloadOf } from "../shell/event-map";

// The automated-backup service's state as the pages keep it, and the pure steps that move it on
// each pushed event and countdown tick.

export type { AutomatedBackupSettings };

export const DEFAULT_AUTOMATED_BACKUP_SETTINGS: AutomatedBackupSettings = {
  enabled: false,
  schedule_type: "interval",
  schedule_value: '{"interval":1,"unit":"hours"}',
  interval_minutes: 60,
  is_running: false,
};

export interface BackupStatus {
  isBackingUp: boolean;
  nextBackupTime: Date | null;
  // Whole seconds to the next backup; null when none is due (unknown, stopped, disabled, running).
  timeUntilNext: number | null;
  currentProfileName: string | null;
  currentProfileUuid: string | null;
  lastBackupTime: Date | null;
  // When the countdown to the current next time began.
  intervalStartTime: Date | null;
}

export const IDLE_BACKUP_STATUS: BackupStatus = {
  isBackingUp: false,
  nextBackupTime: null,
  timeUntilNext: null,
  currentProfileName: null,
  currentProfileUuid: null,
  lastBackupTime: null,
  intervalStartTime: null,
};

// What the countdown takes of the timing read at mount.
export type TimingStatus = Pick<BackupTimingStatus, "next_backup_timestamp" | "seconds_until_next">;

export interface BackupState {
  settings: AutomatedBackupSettings;
  status: BackupStatus;
  // The time each profile's last accepted started and completed event arrived, in ms.
  lastSeen: { started: Record<string, number>; completed: Record<string, number> };
}

export const INITIAL_BACKUP_STATE: BackupState = {
  settings: DEFAULT_AUTOMATED_BACKUP_SETTINGS,
  status: IDLE_BACKUP_STATUS,
  lastSeen: { started: {}, completed: {} },
};

export type BackupToast =
  | { kind: "info" | "success" | "error"; title: string; description: string; duration?: number }
  | null;

export const BACKUP_EVENTS = [
  "automated_backup_service_started",
  "automated_backup_service_stopped",
  "automated_backup_timing_update",
  "automated_backup_timing_heartbeat",
  "automated_backup_started",
  "automated_backup_completed",
  "automated_backup_failed",
  "automated_backup_error",
] as const;
export type BackupEvent = (typeof BACKUP_EVENTS)[number];

// A repeated started or completed event of one profile within this time is the same one again.
export const DUPLICATE_WINDOW_MS = 1_000;

// One pushed event with its payload, each event with its own record; a payload may be missing.
type Pushed = { [E in BackupEvent]: { event: E; p: Partial<PayloadOf<E>> } }[BackupEvent];

const text = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));
const seconds = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function withNextTime(status: BackupStatus, timestamp: unknown, now: number): BackupStatus {
  const s = seconds(timestamp);
  if (s === null) return status;
  const next = new Date(s * 1000);
  const changed = status.nextBackupTime?.getTime() !== next.getTime();
  return { ...status, nextBackupTime: next, intervalStartTime: changed ? new Date(now) : status.intervalStartTime };
}

// The timing read at mount: its next time and the seconds to it, when it has them.
export function applyTimingStatus(state: BackupState, timing: TimingStatus | null, now: number): BackupState {
  if (!timing || seconds(timing.next_backup_timestamp) === null) return state;
  const status = withNextTime(state.status, timing.next_backup_timestamp, now);
  const left = seconds(timing.seconds_until_next);
  return { ...state, status: { ...status, timeUntilNext: left === null ? status.timeUntilNext : Math.max(0, Math.floor(left)) } };
}

function duplicate(state: BackupState, kind: "started" | "completed", uuid: string, now: number): boolean {
  const last = state.lastSeen[kind][uuid];
  return last !== undefined && now - last < DUPLICATE_WINDOW_MS;
}

function seen(state: BackupState, kind: "started" | "completed", uuid: string, now: number): BackupState["lastSeen"] {
  return { ...state.lastSeen, [kind]: { ...state.lastSeen[kind], [uuid]: now } };
}

// One pushed event: the next state and the toast it shows, if any. A dropped duplicate answers the
// same state and no toast.
export function applyBackupEvent<E extends BackupEvent>(
  state: BackupState,
  event: E,
  payload: PayloadOf<E> | null | undefined,
  now: number,
): { state: BackupState; toast: BackupToast } {
  // The event names its payload's record; the compiler cannot tie a generic name to its payload, so
  // the pair is narrowed together below.
  return applied(state, { event, p: payload ?? {} } as Pushed, now);
}

function applied(state: BackupState, pushed: Pushed, now: number): { state: BackupState; toast: BackupToast } {
  switch (pushed.event) {
    case "automated_backup_service_started": {
      const { p } = pushed;
      const settings = { ...state.settings, is_running: true, ...(p.schedule_type ? { schedule_type: text(p.schedule_type) } : {}) };
      return { state: { ...state, settings, status: withNextTime(state.status, p.next_backup_timestamp, now) }, toast: null };
    }
    case "automated_backup_service_stopped":
      return {
        state: {
          ...state,
          settings: { ...state.settings, is_running: false },
          status: {
            ...state.status,
            isBackingUp: false,
            currentProfileName: null,
            currentProfileUuid: null,
            nextBackupTime: null,
            timeUntilNext: null,
            intervalStartTime: null,
          },
        },
        toast: null,
      };
    case "automated_backup_timing_update": {
      const { p } = pushed;
      const settings = p.schedule_type ? { ...state.settings, schedule_type: text(p.schedule_type) } : state.settings;
      return { state: { ...state, settings, status: withNextTime(state.status, p.next_backup_timestamp, now) }, toast: null };
    }
    case "automated_backup_timing_heartbeat": {
      const { p } = pushed;
      const status = withNextTime(state.status, p.next_backup_timestamp, now);
      const left = seconds(p.seconds_until_next);
      const timeUntilNext = status.isBackingUp || left === null ? status.timeUntilNext : Math.max(0, Math.floor(left));
      return { state: { ...state, status: { ...status, timeUntilNext } }, toast: null };
    }
    case "automated_backup_started": {
      const { p } = pushed;
      const name = text(p.profile_name);
      const uuid = text(p.profile_uuid) || name;
      if (duplicate(state, "started", uuid, now)) return { state, toast: null };
      return {
        state: {
          ...state,
          lastSeen: seen(state, "started", uuid, now),
          status: { ...state.status, isBackingUp: true, currentProfileName: name, currentProfileUuid: text(p.profile_uuid) || null, timeUntilNext: null },
        },
        toast: { kind: "info", title: "Automated backup started", description: `Backing up ${name}` },
      };
    }
    case "automated_backup_completed": {
      const { p } = pushed;
      const name = text(p.profile_name);
      const uuid = text(p.profile_uuid) || name;
      if (duplicate(state, "completed", uuid, now)) return { state, toast: null };
      return {
        state: {
          ...state,
          lastSeen: seen(state, "completed", uuid, now),
          status: { ...state.status, isBackingUp: false, currentProfileName: null, currentProfileUuid: null, lastBackupTime: new Date(now) },
        },
        toast: { kind: "success", title: "Automated backup completed", description: `Successfully backed up ${name}` },
      };
    }
    case "automated_backup_failed": {
      const { p } = pushed;
      const name = text(p.profile_name);
      return {
        state: { ...state, status: { ...state.status, isBackingUp: false, currentProfileName: null, currentProfileUuid: null } },
        toast: { kind: "error", title: "Automated backup failed", description: `Failed to backup ${name}: ${text(p.error)}` },
      };
    }
    case "automated_backup_error":
      return { state, toast: { kind: "error", title: "Automated backup service error", description: text(pushed.p.error), duration: 10_000 } };
  }
}

// True while the 1-second countdown runs.
export function countdownRuns(state: BackupState): boolean {
  return state.settings.is_running && state.settings.enabled;
}

// One tick of the countdown: the whole seconds to the next time, never below 0; none when no next
// time is known, the service is stopped or disabled, or a backup runs.
export function tick(state: BackupState, now: number): BackupState {
  const next = state.status.nextBackupTime;
  const timeUntilNext =
    !countdownRuns(state) || state.status.isBackingUp || next === null
      ? null
      : Math.max(0, Math.floor((next.getTime() - now) / 1000));
  if (timeUntilNext === state.status.timeUntilNext) return state;
  return { ...state, status: { ...state.status, timeUntilNext } };
}

export function countdownText(status: BackupStatus): string {
  if (status.isBackingUp) return "Backing up now";
  if (status.timeUntilNext === null) return "N/A";
  if (status.timeUntilNext === 0) return "Starting soon";
  return formatCountdown(status.timeUntilNext);
}
