import { rowCheckCaption } from "../../services/auto-update-sessions";

// The state of one server on the dashboard as a pure function of what the page services know,
// and the texts its card and row derive from it.

export type CardState =
  | "installing"
  | "wiping"
  | "verifying"
  | "not-installed"
  | "updating"
  | "checking-updates"
  | "stopping"
  | "starting"
  | "running"
  | "stopped";

export interface CardInputs {
  status: string;
  installing: boolean;
  wiping: boolean;
  verifying: boolean;
  // null while the installation check has not answered (or failed).
  installed: boolean | null;
  updating: boolean;
  shuttingDown: boolean;
}

export function cardState(i: CardInputs): CardState {
  if (i.installing) return "installing";
  if (i.wiping) return "wiping";
  if (i.verifying || i.status === "Verifying") return "verifying";
  if (i.installed === false) return "not-installed";
  if (i.updating || i.status === "Updating") return "updating";
  if (i.status === "CheckingUpdates") return "checking-updates";
  if (i.shuttingDown || i.status === "Stopping") return "stopping";
  if (i.status === "Starting") return "starting";
  if (i.status === "Online") return "running";
  return "stopped";
}

export function canVerifyFiles(installed: boolean | null, state: CardState): boolean {
  return installed === true && state === "stopped";
}

export function canModifyProfile(state: CardState): boolean {
  return state === "stopped" || state === "not-installed";
}

export type Tone = "pink" | "orange" | "slate" | "purple" | "violet" | "red" | "yellow" | "green" | "amber" | "neutral";

export interface Badge {
  caption: string;
  tone: Tone;
  tooltip?: string;
}

export interface BadgeInputs extends CardInputs {
  verificationPercent?: number;
  shutdownPercent?: number;
  // Mapped percents: the wipe's while a session exists, the update's while its progress is known.
  wipePercent?: number;
  updatePercent?: number;
  // The update-check caption while a check runs (status "CheckingUpdates" or before a start).
  checkCaption?: string;
}

// The card's badge: the first rule that holds.
export function cardBadge(i: BadgeInputs): Badge {
  if (i.wiping) return { caption: `Wiping (${Math.round(i.wipePercent ?? 0)}%)`, tone: "pink" };
  if (i.installing) return { caption: "Installing...", tone: "orange" };
  if (i.verifying || i.status === "Verifying")
    return {
      caption: i.verificationPercent !== undefined ? `Verifying (${i.verificationPercent.toFixed(2)}%)` : "Verifying...",
      tone: "slate",
    };
  if (i.updating && i.updatePercent !== undefined) return { caption: `Updating (${Math.round(i.updatePercent)}%)`, tone: "purple" };
  if (i.status === "Updating") return { caption: "Updating...", tone: "purple" };
  if (i.status === "CheckingUpdates") return { caption: i.checkCaption ?? "Checking Updates...", tone: "purple" };
  if (i.shuttingDown && i.shutdownPercent !== undefined)
    return { caption: `Stopping (${Math.round(i.shutdownPercent)}%)`, tone: "red" };
  if (i.installed === null) return { caption: "Unknown", tone: "red" };
  if (i.installed) {
    if (i.status === "Starting")
      return i.checkCaption !== undefined
        ? { caption: "Starting...", tone: "yellow", tooltip: i.checkCaption }
        : { caption: "Starting...", tone: "yellow" };
    if (i.status === "Stopping") return { caption: "Stopping...", tone: "red" };
    if (i.status === "Online") return { caption: "Running", tone: "green" };
    return { caption: "Stopped", tone: "neutral" };
  }
  return { caption: "Not Installed", tone: "amber" };
}

const ROW_BADGES: Record<CardState, Badge> = {
  wiping: { caption: "Wiping", tone: "pink" },
  running: { caption: "Online", tone: "green" },
  starting: { caption: "Starting", tone: "yellow" },
  stopping: { caption: "Stopping", tone: "red" },
  updating: { caption: "Updating", tone: "purple" },
  "checking-updates": { caption: "Checking", tone: "violet" },
  verifying: { caption: "Verifying", tone: "slate" },
  installing: { caption: "Installing", tone: "orange" },
  "not-installed": { caption: "Not Installed", tone: "amber" },
  stopped: { caption: "Offline", tone: "neutral" },
};

// `check` is the running update check's message, when one runs.
export function rowBadge(state: CardState, check?: { message?: string | null }): Badge {
  if (state === "checking-updates") return { caption: rowCheckCaption(check), tone: "violet" };
  if (state === "starting" && check) return { ...ROW_BADGES.starting, tooltip: check.message?.trim() || "Checking for updates..." };
  return ROW_BADGES[state];
}

function uptimeParts(seconds: number): { d: number; h: number; m: number } {
  const s = Math.floor(seconds);
  return { d: Math.floor(s / 86400), h: Math.floor((s % 86400) / 3600), m: Math.floor((s % 3600) / 60) };
}

export function cardUptime(seconds: number): string {
  if (seconds < 0) return "--";
  const { d, h, m } = uptimeParts(seconds);
  if (d > 0) return `${d}d ${h}h ${m}m`;
  if (h > 0) return `${h}h ${m}m`;
  return `${m}m`;
}

export function rowUptime(seconds: number): string {
  if (seconds < 0) return "--";
  const { d, h } = uptimeParts(seconds);
  return d > 0 ? `${d}d ${h}h` : cardUptime(seconds);
}

export interface Reading {
  text: string;
  tone: "red" | "orange" | "yellow" | "green" | "none";
}

export function cpuReading(percent: number | undefined): Reading {
  if (!percent || percent <= 0) return { text: "N/A", tone: "none" };
  const tone = percent >= 80 ? "red" : percent >= 60 ? "orange" : percent >= 40 ? "yellow" : "green";
  return { text: `${percent.toFixed(1)}%`, tone };
}

export function memoryReading(mb: number | undefined): Reading {
  if (!mb || mb <= 0) return { text: "N/A", tone: "none" };
  const tone = mb >= 8192 ? "red" : mb >= 6144 ? "orange" : mb >= 4096 ? "yellow" : "green";
  return { text: mb >= 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${Math.round(mb)} MB`, tone };
}

// "...", then the last 37 characters, for paths longer than 40.
export function shortPath(path: string): string {
  return path.length > 40 ? `...${path.slice(-37)}` : path;
}

// The install path, a backslash and the sub-path: the back end turns it into its own form.
export function folderPath(installPath: string, subPath?: string): string {
  return subPath ? `${installPath}\\${subPath}` : installPath;
}

export interface RconView {
  text: string;
  tone: "green" | "red" | "none";
  tooltip: string;
  warn: boolean;
}

export function rconView(enabled: boolean, port: number | undefined, live: boolean, connected: boolean | undefined, hasAdminPassword: boolean): RconView {
  const warn = !enabled || !hasAdminPassword;
  if (!enabled) return { text: "Disabled", tone: "none", tooltip: "RCON is disabled", warn };
  const p = port ? ` on port ${port}` : "";
  if (!live) return { text: "Offline", tone: "none", tooltip: `RCON is enabled${p} but server is offline`, warn };
  if (connected === undefined) return { text: "Enabled", tone: "none", tooltip: `RCON is enabled${p} - Status unknown`, warn };
  if (connected) return { text: "Connected", tone: "green", tooltip: `RCON is connected${p}`, warn };
  return { text: "Disconnected", tone: "red", tooltip: `RCON is disconnected${p}`, warn };
}

// 125 s reads 2:05.
export function remainingClock(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}
