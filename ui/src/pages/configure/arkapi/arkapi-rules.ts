// The plugin framework tab's decisions, kept apart from the page: whether the launch arguments hold
// the framework's support mod, the argument edits that add or remove it, the texts of update-check
// failures, and the steps every framework change ends with.
import { errorText } from "../../../shell";
import type { ArgumentEdit } from "../commandline/cmdline-model";
import { isPluginSupportMod, listEdit, PLUGIN_SUPPORT_MOD, splitEntries } from "../mods/mod-lists";
import type { ArkApiPlugin, ArkApiRelease, ArkApiStatus } from "../../../shell/contract";

export type FrameworkStatus = ArkApiStatus;

export type FrameworkRelease = ArkApiRelease;

export type PluginEntry = ArkApiPlugin;

export const FRAMEWORK_PROJECT_URL = "https://github.com/ArkServerApi/AsaApi";
export const SUPPORT_MOD_URL = "https://www.curseforge.com/ark-survival-ascended/search?search=955333";

export const hasSupportMod = (mods: string | null | undefined, passive: string | null | undefined) =>
  [...splitEntries(mods), ...splitEntries(passive)].some(isPluginSupportMod);

// Adding puts the plain id at the end of the active list (once) and enables the list.
export function addSupportModEdits(mods: string | null | undefined): ArgumentEdit[] {
  const entries = splitEntries(mods);
  return [listEdit("active", entries.some(isPluginSupportMod) ? entries : [...entries, PLUGIN_SUPPORT_MOD])];
}

// Removing drops every form of the id from both lists; a list left empty is switched off.
export function removeSupportModEdits(mods: string | null | undefined, passive: string | null | undefined): ArgumentEdit[] {
  const keep = (text: string | null | undefined) => splitEntries(text).filter((e) => !isPluginSupportMod(e));
  return [listEdit("active", keep(mods)), listEdit("passive", keep(passive))];
}

export const RATE_LIMITED = "Cannot check for updates: GitHub API rate limited. Please try again later.";

export function updateCheckFailure(e: unknown): string {
  const text = errorText(e);
  return text.toLowerCase().includes("rate limit") ? RATE_LIMITED : `Failed to check for updates: ${text}`;
}

export const latestVersionText = (tag: string) => `v${tag.startsWith("v") ? tag.slice(1) : tag}`;

// The page reloads its files on this event (the page frame listens for it).
const CONFIG_SETTING_UPDATED = "configSettingUpdated";

export interface AfterChangeSteps {
  reloadStatus: () => Promise<unknown>;
  refreshProviderStatus: (uuid: string, installPath: string) => Promise<unknown>;
  dispatch?: (e: Event) => void;
}

// What every install, uninstall or update ends with: the tab's own status, the shared status of
// this profile, and the page told to read its files again (the framework rewrites the launch
// arguments). Each step runs even when an earlier one fails.
export async function afterFrameworkChange(profile: { uuid: string }, installPath: string, steps: AfterChangeSteps): Promise<void> {
  const results = await Promise.allSettled([steps.reloadStatus(), steps.refreshProviderStatus(profile.uuid, installPath)]);
  for (const r of results) if (r.status === "rejected") console.error("[ARKAPI] refresh after a framework change failed:", r.reason);
  (steps.dispatch ?? ((e) => window.dispatchEvent(e)))(new CustomEvent(CONFIG_SETTING_UPDATED, { detail: { targetProfile: profile } }));
}

// The framework's own version: "Unknown" until the framework reports one (a bare "v" says nothing).
export const frameworkVersionText = (v: string | null | undefined) => (v?.trim() ? `v${v.trim()}` : "Unknown");

// The back end says "Unknown" for a version a plugin does not declare: shown as it is, without "v".
export const pluginVersionText = (v: string | null | undefined) => (!v ? "—" : v === "Unknown" ? v : `v${v}`);
