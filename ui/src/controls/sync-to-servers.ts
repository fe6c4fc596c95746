import { call, errorText } from "../shell";
import type { AlertSettings, CrashDetectionSettings, UpdateAlertSettingsRequestInput, UpdateStartupSettingsRequest } from "../shell/contract";
import type { ProfileName } from "../services/profile-record";

export interface SummaryRow {
  label: string;
  value: string;
}

// One dialog that copies its form to other profiles: the noun of the description, what the
// confirmation lists, and the write sent for each chosen profile.
export interface SyncMember<F> {
  noun: string;
  summary: (form: F) => SummaryRow[];
  save: (profileUuid: string, form: F) => Promise<unknown>;
}

export type SyncTarget = ProfileName;

export interface SyncOutcome {
  done: number;
  failed: { name: string; error: string }[];
}

export const enabledText = (on: boolean) => (on ? "Enabled" : "Disabled");
const yesNo = (on: boolean) => (on ? "Yes" : "No");
const configured = (text: string | null | undefined) => (text && text.trim() ? "Configured" : "Not configured");

// The crash detection settings a dialog edits: the stored record without its keys and stamps.
export type CrashForm = Omit<CrashDetectionSettings, "id" | "profile_uuid" | "created_at" | "updated_at">;

export type StartupForm = UpdateStartupSettingsRequest;
export type AlertRequest = UpdateAlertSettingsRequestInput;

export const CRASH_MEMBER: SyncMember<CrashForm> = {
  noun: "crash detection",
  summary: (f) => [
    { label: "Status:", value: enabledText(f.enabled) },
    { label: "Check Interval:", value: `${f.check_interval_secs}s` },
    { label: "Auto-Restart (Crash):", value: enabledText(f.auto_restart_enabled) },
    { label: "Auto-Restart (Hung):", value: enabledText(f.auto_restart_hung_enabled) },
    ...(f.auto_restart_enabled || f.auto_restart_hung_enabled
      ? [{ label: "Restart Limits:", value: `${f.max_restart_attempts} attempts / ${f.restart_window_minutes}min` }]
      : []),
  ],
  save: (profileUuid, request) => call("update_crash_detection_settings", { profileUuid, request }),
};

export const STARTUP_MEMBER: SyncMember<StartupForm> = {
  noun: "startup settings",
  summary: (f) => [
    { label: "Status:", value: enabledText(f.enabled) },
    { label: "Delete Mod Cache:", value: yesNo(f.delete_mods_before_start) },
    { label: "Update Before Start:", value: yesNo(f.update_before_start) },
  ],
  save: (profileUuid, request) => call("update_startup_settings", { profileUuid, request }),
};

// A profile whose alert dialog was never opened has no row to update: it gets one (alerts off)
// first, as opening the dialog would have made.
async function saveAlerts(profileUuid: string, request: AlertRequest): Promise<AlertSettings> {
  const existing = await call("get_alert_settings_by_profile", { profileUuid });
  if (existing === null) {
    await call("create_alert_settings", { request: { profile_uuid: profileUuid, enabled: false } });
  }
  return call("update_alert_settings", { profileUuid, request });
}

export const ALERT_MEMBER: SyncMember<AlertRequest> = {
  noun: "alert webhook",
  summary: (r) => [
    { label: "Status:", value: enabledText(r.enabled) },
    { label: "Discord Webhook:", value: configured(r.discord_webhook_url) },
    { label: "IFTTT:", value: configured(r.ifttt_webhook_key) },
    { label: "Make Webhook:", value: configured(r.make_webhook_url) },
    ...(r.server_prefix ? [{ label: "Server Prefix:", value: r.server_prefix }] : []),
  ],
  save: saveAlerts,
};

// Every target in turn; one failing does not stop the others.
export async function syncToTargets<F>(
  member: SyncMember<F>,
  form: F,
  targets: readonly SyncTarget[],
  onProgress: (done: number) => void = () => undefined,
): Promise<SyncOutcome> {
  const outcome: SyncOutcome = { done: 0, failed: [] };
  let count = 0;
  for (const t of targets) {
    try {
      await member.save(t.uuid, form);
      outcome.done++;
    } catch (e) {
      console.error(`Failed to sync settings to ${t.name}:`, e);
      outcome.failed.push({ name: t.name, error: errorText(e) });
    }
    onProgress(++count);
  }
  return outcome;
}

const servers = (n: number) => `${n} server${n === 1 ? "" : "s"}`;

// The toast of a finished sync: a warning names each failed server with the back end's words.
export function syncToast(o: SyncOutcome): { kind: "success" | "warning"; title: string; description?: string } {
  if (o.failed.length === 0) return { kind: "success", title: `Settings synced to ${servers(o.done)}` };
  return {
    kind: "warning",
    title: `Synced to ${servers(o.done)}, failed for ${o.failed.length}`,
    description: o.failed.map((f) => `${f.name}: ${f.error}`).join("\n"),
  };
}

export const syncButtonLabel = (n: number) => `Sync to ${n} Server${n === 1 ? "" : "s"}`;
