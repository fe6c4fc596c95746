import type { ReplyOf } from "../shell";

// What the back end answers about a newer release of the application.
export type AppUpdateInfo = ReplyOf<"check_for_app_update">;

// The release check repeats this often for the life of the window.
export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;

// Read when the back end cannot say which version runs.
export const UNKNOWN_RUNNING_VERSION = "0.0.1";

// A check that failed counts as "nothing newer": the operator is not troubled by it.
export function failedCheck(currentVersion: string): AppUpdateInfo {
  return { available: false, current_version: currentVersion || "0.0.0", latest_version: null, body: null, date: null, is_prerelease: false };
}

export interface VersionBadgeView {
  hidden: boolean;
  text: string;
  hint: string;
  outdated: boolean;
}

// A failed check is no "Up to date": the hint gives its reason.
export function versionBadgeView(currentVersion: string, updateAvailable: boolean, checkFailure: string | null = null): VersionBadgeView {
  if (!currentVersion) return { hidden: true, text: "", hint: "", outdated: false };
  const text = `v${currentVersion}`;
  if (updateAvailable) return { hidden: false, text: `${text} | Update Available`, hint: "Click to view update details", outdated: true };
  return { hidden: false, text, hint: checkFailure ?? "Up to date", outdated: false };
}
