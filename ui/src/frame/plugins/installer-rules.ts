import { isOlderVersion } from "../../services/version-compare";
import { counted } from "../../controls/counted";
import type { ExtractedPluginFile, ExtractedPluginInfo, ExtractedPluginPackage, PluginInstallResult, PluginPresence, ServerWithArkApi } from "../../shell/contract";

export type ArkApiServer = ServerWithArkApi;

export type ExtractedFile = ExtractedPluginFile;

export type PluginInfo = ExtractedPluginInfo;

export type Extraction = ExtractedPluginPackage;

export type { PluginPresence };

export type InstallResult = PluginInstallResult;

// The same check the back end makes of a name it joins into a path as one folder.
export function folderNameProblem(name: string): string | null {
  const ok = name !== "" && name !== "." && name !== ".." && !/[/\\:\0]/.test(name);
  return ok ? null : `Invalid plugin name: ${name}`;
}

export const lastPathPart = (path: string): string => path.split(/[/\\]/).filter(Boolean).pop() ?? path;

export const initialFolderName = (x: Extraction): string => x.parent_folder_name || x.suggested_folder_name || "";

export const pluginTitle = (x: Extraction): string => x.plugin_info?.full_name || x.suggested_folder_name || "Unknown Plugin";

export const firstDll = (files: readonly ExtractedFile[]): ExtractedFile | undefined => files.find((f) => f.name.toLowerCase().endsWith(".dll"));

// The DLL's name without ".dll" (any case), or null without a DLL.
export function presetDllName(files: readonly ExtractedFile[]): string | null {
  const dll = firstDll(files);
  return dll ? dll.name.slice(0, -4) : null;
}

export const countLine = (files: readonly ExtractedFile[]): string => `${files.length} files (${files.filter((f) => f.is_dll).length} DLLs)`;

// The shown path of a file: without the ZIP's own top folder.
export function shownPath(file: ExtractedFile, x: Extraction): string {
  const top = x.has_parent_folder && x.parent_folder_name ? `${x.parent_folder_name}/` : "";
  return top && file.relative_path.startsWith(top) ? file.relative_path.slice(top.length) : file.relative_path;
}

// The selected servers below the plugin's minimum framework version (unknown versions are not judged).
export function serversBelowMinimum(servers: readonly ArkApiServer[], minimum: string | null | undefined): ArkApiServer[] {
  if (!minimum) return [];
  return servers.filter((s) => s.arkapi_version && isOlderVersion(s.arkapi_version, minimum));
}

export interface InstallerPreview {
  folderProblem: string | null;
  toInstall: ArkApiServer[];
  toSkip: ArkApiServer[];
  online: ArkApiServer[];
  versionWarning: boolean;
  installLabel: string;
  installEnabled: boolean;
  loadNote: string;
}

export function installerPreview(args: {
  extraction: Extraction;
  selected: readonly ArkApiServer[];
  folderName: string;
  skip: ReadonlySet<string>;
  loadCommand: string;
  busy?: boolean;
}): InstallerPreview {
  const { extraction, selected, folderName, skip, loadCommand } = args;
  const name = folderName.trim();
  const folderProblem = name === "" ? null : folderNameProblem(name);
  const toInstall = selected.filter((s) => !skip.has(s.profile_uuid));
  const toSkip = selected.filter((s) => skip.has(s.profile_uuid));
  const online = toInstall.filter((s) => s.server_status === "Online");
  const preset = presetDllName(extraction.files);
  const command = loadCommand.trim() || (preset ? `plugins.load ${preset}` : "plugins.load {dll_name}");
  return {
    folderProblem,
    toInstall,
    toSkip,
    online,
    versionWarning: serversBelowMinimum(selected, extraction.plugin_info?.min_api_version).length > 0,
    installLabel: `Install to ${counted(toInstall.length, "server")}`,
    installEnabled: name !== "" && folderProblem === null && !args.busy,
    loadNote: `For online targets, this runs ${command} after files are copied.`,
  };
}

export interface ResultSummary {
  headline: string;
  counts: string;
  failed: number;
}

export function installSummary(results: readonly Pick<InstallResult, "success" | "skipped">[]): ResultSummary {
  const skipped = results.filter((r) => r.skipped).length;
  const installed = results.filter((r) => !r.skipped && r.success).length;
  const failed = results.filter((r) => !r.skipped && !r.success).length;
  const headline = failed === 0 ? "Plugin installed successfully" : installed === 0 ? "Failed to install plugin" : "Some installations failed";
  return { headline, counts: `${installed} installed, ${skipped} skipped, ${failed} failed`, failed };
}
