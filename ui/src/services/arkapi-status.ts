import type { ArkApiStatus as ArkApiStatusRecord } from "../shell/contract";

export type { ArkApiStatusRecord };

// Only a record that says so counts as installed; a failed check (none) does not.
export function isInstalled(status: ArkApiStatusRecord | null): boolean {
  return status?.is_installed === true;
}
