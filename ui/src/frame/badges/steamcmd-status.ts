import type { SteamCmdInstallStatus } from "../../shell/contract";

export type { SteamCmdInstallStatus };

export type SteamCmdBadgeState = "setup-required" | "checking" | "installing" | "not-installed" | "installed" | "unknown";

// What the badge shows: no cache folder comes first, then a read in flight, then the status;
// a status that could not be read hides the badge.
export function steamCmdBadgeState(
  cacheDirectory: string | null,
  checking: boolean,
  status: SteamCmdInstallStatus | null,
): SteamCmdBadgeState {
  if (!cacheDirectory) return "setup-required";
  if (checking) return "checking";
  if (!status) return "unknown";
  if (status.is_installing) return "installing";
  return status.is_installed ? "installed" : "not-installed";
}

// True for the change that ends an installation with SteamCMD in place.
export function finishedInstalling(previous: SteamCmdInstallStatus | null, next: SteamCmdInstallStatus): boolean {
  return previous?.is_installing === true && !next.is_installing && next.is_installed;
}

export const STEAMCMD_BADGE: Record<Exclude<SteamCmdBadgeState, "unknown">, { text: string; hint: string; colour: string; pulse?: boolean }> = {
  "setup-required": { text: "Setup Required", hint: "Please configure the Cache Directory in settings to use SteamCMD.", colour: "yellow" },
  checking: { text: "Checking...", hint: "Checking SteamCMD installation...", colour: "grey", pulse: true },
  installing: { text: "Installing SteamCMD...", hint: "SteamCMD is currently being installed or updated.", colour: "blue", pulse: true },
  "not-installed": {
    text: "Install SteamCMD",
    hint: "SteamCMD is required to download and update the ARK server. Click to install.",
    colour: "red",
  },
  installed: { text: "SteamCMD Ready", hint: "SteamCMD is installed and ready to use.", colour: "green" },
};
