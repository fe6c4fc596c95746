import type { ProfileName } from "../../../services/profile-record";
// The run state of a sync shown by SyncProgressView: where the run is, and what each target got.

export interface SettingResult {
  settingId: string;
  success: boolean;
  error?: string;
}

export interface SyncResult {
  profileUuid: string;
  profileName: string;
  successCount: number;
  failureCount: number;
  settingResults: SettingResult[];
}

export interface ProfileProgress {
  profileUuid: string;
  profileName: string;
  completed: number;
  total: number;
}

export interface SyncProgress {
  // Label of the item being written and the name of the target it goes to.
  currentSetting: string;
  currentProfile: string;
  settingIndex: number;
  totalSettings: number;
  profileIndex: number;
  totalProfiles: number;
  profiles: ProfileProgress[];
}

export function syncPercent(p: Pick<SyncProgress, "settingIndex" | "totalSettings" | "profileIndex" | "totalProfiles">): number {
  const all = p.totalSettings * p.totalProfiles;
  if (all <= 0) return 0;
  const pct = Math.round(((p.profileIndex * p.totalSettings + p.settingIndex) / all) * 100);
  return Math.min(100, Math.max(0, pct));
}

export interface SyncOutcome {
  state: "complete" | "failed" | "partial";
  title: string;
  detail: string;
  succeeded: number;
  failed: number;
}

export function syncOutcome(results: readonly SyncResult[]): SyncOutcome {
  const succeeded = results.reduce((n, r) => n + r.successCount, 0);
  const failed = results.reduce((n, r) => n + r.failureCount, 0);
  if (failed === 0) return { state: "complete", title: "Sync Complete", detail: "All settings synced successfully", succeeded, failed };
  if (succeeded === 0) return { state: "failed", title: "Sync Failed", detail: "Failed to sync any settings", succeeded, failed };
  return { state: "partial", title: "Sync Partially Complete", detail: `${succeeded} succeeded, ${failed} failed`, succeeded, failed };
}

// Starts a run: every target at zero of its items.
export function startProgress(profiles: readonly ProfileName[], items: readonly string[]): SyncProgress {
  return {
    currentSetting: items[0] ?? "",
    currentProfile: profiles[0]?.name ?? "",
    settingIndex: 0,
    totalSettings: items.length,
    profileIndex: 0,
    totalProfiles: profiles.length,
    profiles: profiles.map((p) => ({ profileUuid: p.uuid, profileName: p.name, completed: 0, total: items.length })),
  };
}

export function stepProgress(p: SyncProgress, profileIndex: number, settingIndex: number, label: string): SyncProgress {
  return {
    ...p,
    currentSetting: label,
    currentProfile: p.profiles[profileIndex]?.profileName ?? "",
    profileIndex,
    settingIndex,
    profiles: p.profiles.map((pp, i) => (i < profileIndex ? { ...pp, completed: pp.total } : i === profileIndex ? { ...pp, completed: settingIndex } : pp)),
  };
}
