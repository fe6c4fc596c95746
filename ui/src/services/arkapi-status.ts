import type { ArkApiStatus as ArkApiStatusRecord } from "../shell/contract";

export type { ArkApiStatusRecord };

// Only a record that says so counts as installed; any other reply (or none) does not.
export function isInstalled(reply: unknown): boolean {
  return typeof reply === "object" && reply !== null && (reply as ArkApiStatusRecord).is_installed === true;
}
