// The section sync: which rows a section offers, and the run over targets and settings.
import { call, errorText } from "../../../shell";
import { getSettingDefinition } from "../catalogue";
import { FILE_NAMES, type IniFileType } from "../ini-model";
import { iniFilesOf, isVirtualSettingId, storedOutsideFiles, type SettingCopyService, type SyncDefinition, type SyncTarget } from "./setting-copy";
import { syncSettingLabel } from "./setting-labels";
import { startProgress, stepProgress, type SyncProgress, type SyncResult } from "./sync-progress";

export interface SyncSetting {
  settingId: string;
  label: string;
  description: string;
  definition: SyncDefinition;
}

export function sectionSyncRows(settingIds: readonly string[]): SyncSetting[] {
  const out: SyncSetting[] = [];
  for (const id of settingIds) {
    const d = getSettingDefinition(id);
    if (d) out.push({ settingId: id, label: syncSettingLabel(id), description: d.description, definition: d });
    else if (isVirtualSettingId(id)) out.push({ settingId: id, label: syncSettingLabel(id), description: "", definition: { id, storageType: "virtual", defaultValue: "" } });
  }
  return out;
}

// The INI files the chosen settings write, in a fixed order.
export function touchedIniFiles(settings: readonly SyncSetting[]): IniFileType[] {
  const files = new Set(settings.flatMap((s) => iniFilesOf(s.settingId, getSettingDefinition(s.settingId) ?? s.definition)));
  return (["GameUserSettings", "Game"] as const).filter((f) => files.has(f));
}

export function backupNote(settings: readonly SyncSetting[]): { files: string[] } | { unavailable: string } {
  const files = touchedIniFiles(settings).map((f) => FILE_NAMES[f]);
  if (files.length > 0) return { files };
  return {
    unavailable: settings.every((s) => storedOutsideFiles(s.settingId))
      ? "Backup not available for selected settings (database/whitelist entries)"
      : "Backup not available for selected settings (none of them is stored in the INI files)",
  };
}

export interface SectionRun {
  copier: SettingCopyService;
  source: SyncTarget;
  targets: SyncTarget[];
  settings: SyncSetting[];
  backup: boolean;
  onProgress: (p: SyncProgress) => void;
}

// Every chosen setting into every chosen target, in order; a failure is recorded and the run goes
// on. With the backup box checked each target's touched INI files are copied aside before its
// first write, and a target whose backup fails is not written to.
export async function runSectionSync(r: SectionRun): Promise<SyncResult[]> {
  let progress = startProgress(r.targets, r.settings.map((s) => s.label));
  r.onProgress(progress);
  const results: SyncResult[] = [];
  const files = r.backup ? touchedIniFiles(r.settings) : [];
  for (const [pi, target] of r.targets.entries()) {
    const result: SyncResult = { profileUuid: target.uuid, profileName: target.name, successCount: 0, failureCount: 0, settingResults: [] };
    let backupError: string | null = null;
    for (const fileType of files) {
      try {
        await call("backup_ini_file", { installPath: target.installPath, fileType });
      } catch (e) {
        backupError = `Backup of ${FILE_NAMES[fileType]} failed: ${errorText(e)}`;
        break;
      }
    }
    for (const [si, s] of r.settings.entries()) {
      progress = stepProgress(progress, pi, si, s.label);
      r.onProgress(progress);
      const def = getSettingDefinition(s.settingId) ?? s.definition;
      try {
        if (backupError) throw new Error(backupError);
        await r.copier.copy(r.source, s.settingId, def);
        await r.copier.paste(target, s.settingId, def);
        result.successCount++;
        result.settingResults.push({ settingId: s.settingId, success: true });
      } catch (e) {
        result.failureCount++;
        result.settingResults.push({ settingId: s.settingId, success: false, error: errorText(e) });
      }
    }
    results.push(result);
  }
  r.onProgress(stepProgress(progress, r.targets.length, 0, ""));
  return results;
}
