// What the pages know of the application's privileges, and what the title bar and the start-up
// prompt make of it. Pure, so every state can be checked without a back end.

import type { AdminPrivilegesInfo, ElevationResult } from "../shell/contract";

export type { AdminPrivilegesInfo, ElevationResult };

export interface ElevationState {
  uacStatus: AdminPrivilegesInfo | null;
  isLoading: boolean;
  error: string;
  requiresElevation: boolean;
}

export const INITIAL_ELEVATION_STATE: ElevationState = { uacStatus: null, isLoading: true, error: "", requiresElevation: false };

// The back end's record with an empty user named "Unknown".
export function privilegesFrom(info: AdminPrivilegesInfo): AdminPrivilegesInfo {
  return { ...info, current_user: info.current_user || "Unknown" };
}

export const isElevated = (s: ElevationState) => s.uacStatus?.is_elevated === true;
export const canRequestElevation = (s: ElevationState) => s.uacStatus?.can_request_elevation === true;

// The frame asks at start only when the back end wants elevation, the process lacks it and can get it.
export function shouldPromptAtStart(s: ElevationState): boolean {
  return !s.isLoading && s.requiresElevation && s.uacStatus !== null && !isElevated(s) && canRequestElevation(s);
}

export interface UacBadgeView {
  text: string;
  colour: "grey" | "green" | "red" | "grey-pale";
  hint: string;
  clickable: boolean;
}

// The admin badge: nothing at all when the check failed.
export function uacBadgeView(s: ElevationState): UacBadgeView | null {
  if (s.isLoading) return { text: "●●●", colour: "grey", hint: "Checking privileges...", clickable: false };
  const status = s.uacStatus;
  if (!status) return null;
  const user = status.current_user;
  if (status.is_elevated) return { text: "ADMIN", colour: "green", hint: `Running as Administrator (${user})`, clickable: false };
  if (status.can_request_elevation)
    return {
      text: "Admin Permissions Required",
      colour: "red",
      hint: `Click to request Administrator privileges (${user})`,
      clickable: true,
    };
  return {
    text: "Admin Permissions Required",
    colour: "grey-pale",
    hint: `Running as standard user (${user}) - Runtime elevation not supported on this platform`,
    clickable: false,
  };
}

export const ELEVATION_QUESTION_TITLE = "Administrator Privileges Required";
export const ELEVATION_QUESTION = [
  "This application requires administrator privileges to manage Ark servers effectively.",
  "",
  "Features requiring admin access:",
  "• Server file management",
  "• Network port configuration",
  "• System service management",
  "• Firewall rule updates",
  "",
  "Would you like to restart the application with administrator privileges?",
].join("\n");

export const ELEVATION_FAILED_TITLE = "Elevation Failed";
export function elevationFailedMessage(message: string): string {
  return `Failed to request administrator privileges:\n${message}\nPlease try running the application as administrator manually.`;
}

// The frame waits this long after mounting before it asks.
export const PROMPT_DELAY_MS = 2_000;
