import { toggleShown as toggleShownIds } from "../../../controls/pick-list";
import type { FileFilter } from "../../../shell";
import type { Notice } from "../pending-changes";
import { counted } from "../../../controls/counted";
import type { IniSyncResult, IniSyncTargetResult } from "../../../shell/contract";

// The two whole files an operator can import or copy to other servers.
export type IniSyncFileType = "Game" | "GameUserSettings";
export const INI_SYNC_FILE_TYPES: readonly IniSyncFileType[] = ["Game", "GameUserSettings"];

export const fileLabel = (type: IniSyncFileType) => `${type}.ini`;

// Import and sync both act on the files on disk, so pending edits would be lost or left behind.
export const UNSAVED_TEXT = "Save or discard changes before syncing";

export function importFilters(type: IniSyncFileType): FileFilter[] {
  return [
    { name: fileLabel(type), extensions: ["ini"] },
    { name: "All Files", extensions: ["*"] },
  ];
}

export type SyncTargetResult = IniSyncTargetResult;

export type SyncIniResult = IniSyncResult;

export interface SyncCandidate {
  uuid: string;
  name: string;
  installPath: string;
}

// The shown servers: the term matched against name and install path, without regard to case.
export function matchingCandidates<T extends { name: string; installPath: string }>(items: readonly T[], term: string): T[] {
  const t = term.trim().toLowerCase();
  if (!t) return [...items];
  return items.filter((c) => c.name.toLowerCase().includes(t) || c.installPath.toLowerCase().includes(t));
}

export interface SelectionControls {
  // "Select All" over the shown servers, or "Deselect All" once every shown one is chosen.
  toggleLabel: "Select All" | "Deselect All";
  showClear: boolean;
  count: string;
}

export function selectionControls(shown: readonly SyncCandidate[], selected: readonly string[], total: number): SelectionControls {
  const allShown = shown.length > 0 && shown.every((c) => selected.includes(c.uuid));
  return {
    toggleLabel: allShown ? "Deselect All" : "Select All",
    showClear: selected.length > 0 && selected.length < total,
    count: `${selected.length} of ${total} selected`,
  };
}

// Select All adds the shown servers to the choice; Deselect All takes them out of it.
export function toggleShown(shown: readonly SyncCandidate[], selected: readonly string[]): string[] {
  return toggleShownIds(selected, shown.map((c) => c.uuid));
}

export const continueLabel = (n: number) => (n === 0 ? "Select servers to continue" : `Continue with ${counted(n, "server")}`);
export const syncButtonText = (n: number) => `Sync to ${n} Server${n === 1 ? "" : "s"}`;

export function syncingTexts(n: number, backup: boolean) {
  return { count: `Syncing to ${counted(n, "server")}`, step: backup ? "Creating backups and copying files..." : "Copying files..." };
}

export interface DoneSummary {
  title: "Sync Complete" | "Sync Failed" | "Sync Partially Complete";
  description: string;
  button: "Done" | "Close";
}

export function doneSummary(type: IniSyncFileType, result: SyncIniResult): DoneSummary {
  const total = result.success_count + result.failure_count;
  if (result.failure_count === 0) return { title: "Sync Complete", description: `Successfully synced ${fileLabel(type)} to all servers.`, button: "Done" };
  if (result.success_count === 0) return { title: "Sync Failed", description: `Failed to sync ${fileLabel(type)} to any servers.`, button: "Close" };
  return { title: "Sync Partially Complete", description: `Synced to ${result.success_count} of ${total} servers.`, button: "Close" };
}

// The last part of a path, for either separator.
export const baseName = (path: string) => path.split(/[\\/]/).filter(Boolean).pop() ?? path;

// Install paths compared the way the back end stores them: separators and case do not matter.
const samePath = (a: string, b: string) => a.replace(/[\\/]+$/, "").replace(/\\/g, "/").toLowerCase() === b.replace(/[\\/]+$/, "").replace(/\\/g, "/").toLowerCase();

export interface DoneLine {
  key: string;
  name: string;
  success: boolean;
  detail: string;
}

export function doneLines(result: SyncIniResult, candidates: readonly SyncCandidate[]): DoneLine[] {
  return result.results.map((r, i) => ({
    key: `${i}:${r.install_path}`,
    name: candidates.find((c) => samePath(c.installPath, r.install_path))?.name ?? "Unknown Server",
    success: r.success,
    detail: r.success ? (r.backup_created ? `Backup created: ${baseName(r.backup_created)}` : "") : (r.error ?? "Unknown error"),
  }));
}

export function syncNotice(type: IniSyncFileType, result: SyncIniResult): Notice {
  const s = result.success_count;
  const f = result.failure_count;
  if (f === 0) return { kind: "success", title: `${fileLabel(type)} synced successfully`, description: `Synced to ${counted(s, "server")}` };
  if (s > 0) return { kind: "warning", title: `${fileLabel(type)} partially synced`, description: `${s} succeeded, ${f} failed` };
  return { kind: "error", title: `Failed to sync ${fileLabel(type)}`, description: `All ${f} targets failed` };
}

// When the call itself fails, every chosen target is shown failed with its text.
export function failedResult(targetPaths: readonly string[], error: string): SyncIniResult {
  return {
    success_count: 0,
    failure_count: targetPaths.length,
    results: targetPaths.map((p) => ({ install_path: p, success: false, error, backup_created: null })),
  };
}

// The reply read defensively: a target without a flag counts as failed.
export function syncResultOf(reply: Partial<SyncIniResult> | null | undefined): SyncIniResult {
  const r = reply ?? {};
  const results = Array.isArray(r.results) ? r.results.map((x) => ({ ...x, success: x?.success === true })) : [];
  const success = results.filter((x) => x.success).length;
  return { success_count: success, failure_count: results.length - success, results };
}
