import { type ServerWithPlugin, isTransitional, namedWithStatus, names } from "./remover-rules";
import { counted } from "../../controls/counted";
import type { PluginCopyResult, PluginFileConflict } from "../../shell/contract";

export interface ChosenFile {
  name: string;
  path: string;
  size: number;
  is_dll: boolean;
}

export type FileConflict = PluginFileConflict;

export type CopyResult = PluginCopyResult;

export const isDllName = (name: string): boolean => name.toLowerCase().endsWith(".dll");

// The chosen files with the new paths added once each, in the order picked.
export function addFiles(files: readonly ChosenFile[], picked: readonly ChosenFile[]): ChosenFile[] {
  const out = [...files];
  for (const f of picked) if (!out.some((o) => o.path === f.path)) out.push(f);
  return out;
}

// The names of the servers where a file would overwrite one ("Unknown" for a server not listed).
export function overwrittenOn(fileName: string, conflicts: readonly Pick<FileConflict, "profile_uuid" | "file_name" | "will_overwrite">[], servers: readonly Pick<ServerWithPlugin, "profile_uuid" | "profile_name">[]): string[] {
  return conflicts
    .filter((c) => c.will_overwrite && c.file_name === fileName)
    .map((c) => servers.find((s) => s.profile_uuid === c.profile_uuid)?.profile_name ?? "Unknown");
}

export interface UpdatePreview {
  hasDll: boolean;
  transitional: ServerWithPlugin[];
  online: ServerWithPlugin[];
  // The red note's server list, or null when no note is shown; likewise the amber note's.
  blockedText: string | null;
  runningText: string | null;
  copyLabel: string;
  copyEnabled: boolean;
}

export function updatePreview(files: readonly ChosenFile[], targets: readonly ServerWithPlugin[], useArkapiExtension: boolean): UpdatePreview {
  const hasDll = files.some((f) => f.is_dll);
  const transitional = targets.filter((s) => isTransitional(s.server_status));
  const online = targets.filter((s) => s.server_status === "Online");
  const blocked = hasDll && transitional.length > 0;
  const running = hasDll && !blocked && online.length > 0 && !useArkapiExtension;
  return {
    hasDll,
    transitional,
    online,
    blockedText: blocked ? namedWithStatus(transitional) : null,
    runningText: running ? names(online) : null,
    copyLabel: `Copy to ${counted(targets.length, "server")}`,
    copyEnabled: targets.length > 0 && (!hasDll || (transitional.length === 0 && (online.length === 0 || useArkapiExtension))),
  };
}

export function copySummary(results: readonly Pick<CopyResult, "success">[]): { headline: string; counts: string; failed: number } {
  const succeeded = results.filter((r) => r.success).length;
  const failed = results.length - succeeded;
  const headline = failed === 0 ? "All files copied successfully" : succeeded === 0 ? "Failed to copy files" : "Some copies failed";
  return { headline, counts: `${succeeded} succeeded, ${failed} failed`, failed };
}
