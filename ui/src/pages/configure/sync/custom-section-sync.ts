// The whole-section sync of a custom INI file: which sections it offers and the run.
import { call, errorText } from "../../../shell";
import { fileOf, type IniContent, type IniFileType } from "../ini-model";
import type { SyncTarget } from "./setting-copy";
import { startProgress, stepProgress, type SyncProgress, type SyncResult } from "./sync-progress";
import { counted } from "../../../controls/counted";
import type { KeyValueUpdate } from "../../../shell/contract";

export interface CustomSection {
  name: string;
  // Every key with all its values, in file order: a key on several lines keeps each line.
  keys: KeyValueUpdate[];
}

export function customSectionsOf(content: IniContent, fileType: IniFileType, excluded: readonly string[]): CustomSection[] {
  const out = new Set(excluded.map((e) => e.toLowerCase()));
  return (fileOf(content, fileType)?.sections ?? [])
    .filter((s) => !out.has(s.name.toLowerCase()))
    .map((s) => ({ name: s.name, keys: Object.entries(s.settings).map(([key, values]) => ({ key, values: values.map(String) })) }));
}

export interface CustomSectionRun {
  fileType: IniFileType;
  targets: SyncTarget[];
  sections: CustomSection[];
  onProgress: (p: SyncProgress) => void;
}

export async function runCustomSectionSync(r: CustomSectionRun): Promise<SyncResult[]> {
  let progress = startProgress(r.targets, r.sections.map((s) => s.name));
  r.onProgress(progress);
  const results: SyncResult[] = [];
  for (const [pi, t] of r.targets.entries()) {
    const res: SyncResult = { profileUuid: t.uuid, profileName: t.name, successCount: 0, failureCount: 0, settingResults: [] };
    for (const [si, s] of r.sections.entries()) {
      progress = stepProgress(progress, pi, si, s.name);
      r.onProgress(progress);
      try {
        if (s.keys.length > 0) await call("update_ini_with_duplicate_keys", { installPath: t.installPath, fileType: r.fileType, section: s.name, updates: s.keys });
        res.successCount++;
        res.settingResults.push({ settingId: s.name, success: true });
      } catch (e) {
        res.failureCount++;
        res.settingResults.push({ settingId: s.name, success: false, error: errorText(e) });
      }
    }
    try {
      await call("on_config_auto_save", { installPath: t.installPath });
    } catch (e) {
      console.warn("[SYNC] run.cmd regeneration failed:", e);
    }
    window.dispatchEvent(new CustomEvent("configSettingUpdated", { detail: { targetProfile: t } }));
    results.push(res);
  }
  r.onProgress(stepProgress(progress, r.targets.length, 0, ""));
  return results;
}

export interface RunNotice {
  kind: "success" | "warning" | "error";
  title: string;
  description: string;
}

export function customSyncNotice(results: readonly SyncResult[]): RunNotice {
  const s = results.reduce((n, r) => n + r.successCount, 0);
  const f = results.reduce((n, r) => n + r.failureCount, 0);
  if (f === 0) return { kind: "success", title: "Sections synced successfully", description: `Synced ${s} sections to ${counted(results.length, "profile")}` };
  if (s > 0) return { kind: "warning", title: "Sync partially complete", description: `${s} succeeded, ${f} failed` };
  return { kind: "error", title: "Sync failed", description: `All ${f} operations failed` };
}
