// The run of "Sync Key": one key of a custom section, with all its values, written straight into
// each target's staged INI file, one target after another.
import { call, errorText } from "../../../shell";
import type { IniFileType } from "../ini-model";
import { startProgress, stepProgress, type SyncProgress, type SyncResult } from "../sync/sync-progress";

export type KeySyncStep = "select" | "preview" | "syncing" | "results";

export const KEY_SYNC_DESCRIPTIONS: Record<KeySyncStep, string> = {
  select: "Select target profiles to sync this key to",
  preview: "Review the sync operation before proceeding",
  syncing: "Syncing key...",
  results: "Sync complete",
};

export interface KeySyncRequest {
  fileType: IniFileType;
  section: string;
  key: string;
  values: readonly string[];
}

export interface KeySyncTarget {
  uuid: string;
  name: string;
  installPath: string;
}

const servers = (n: number) => `${n} ${n === 1 ? "server" : "servers"}`;
export const syncToServersLabel = (n: number) => `Sync to ${servers(n)}`;

export async function runKeySync(req: KeySyncRequest, targets: readonly KeySyncTarget[], onProgress: (p: SyncProgress) => void): Promise<SyncResult[]> {
  let progress = startProgress(targets, [req.key]);
  const results: SyncResult[] = [];
  for (const [i, t] of targets.entries()) {
    progress = stepProgress(progress, i, 0, req.key);
    onProgress(progress);
    let error: string | undefined;
    try {
      await call("update_ini_with_duplicate_keys", {
        installPath: t.installPath,
        fileType: req.fileType,
        section: req.section,
        updates: [{ key: req.key, values: [...req.values] }],
      });
    } catch (e) {
      error = errorText(e) || "Unknown error";
    }
    progress = stepProgress(progress, i, 1, req.key);
    onProgress(progress);
    try {
      await call("on_config_auto_save", { installPath: t.installPath });
    } catch (e) {
      console.error("Failed to regenerate run.cmd:", e);
    }
    const success = error === undefined;
    results.push({
      profileUuid: t.uuid,
      profileName: t.name,
      successCount: success ? 1 : 0,
      failureCount: success ? 0 : 1,
      settingResults: [success ? { settingId: req.key, success } : { settingId: req.key, success, error }],
    });
  }
  onProgress(stepProgress(progress, targets.length, 0, req.key));
  return results;
}

export interface KeySyncNotice {
  kind: "success" | "warning" | "error";
  title: string;
  description: string;
}

export function keySyncNotice(key: string, results: readonly SyncResult[]): KeySyncNotice {
  const succeeded = results.reduce((n, r) => n + r.successCount, 0);
  const failed = results.reduce((n, r) => n + r.failureCount, 0);
  if (failed === 0) return { kind: "success", title: "Key synced successfully", description: `Synced "${key}" to ${succeeded} ${succeeded === 1 ? "profile" : "profiles"}` };
  if (succeeded > 0) return { kind: "warning", title: "Sync partially complete", description: `${succeeded} succeeded, ${failed} failed` };
  return { kind: "error", title: "Sync failed", description: `All ${failed} operations failed` };
}
