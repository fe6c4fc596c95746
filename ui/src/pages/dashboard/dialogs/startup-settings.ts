import type { StartupForm } from "../../../controls/sync-to-servers";
import { isRecord } from "../../../shell";

export const DEFAULT_STARTUP_FORM: StartupForm = { enabled: false, delete_mods_before_start: false, update_before_start: false };

// Exactly the three values the dialog edits; a missing record is the defaults.
export function startupFormFrom(record: unknown): StartupForm {
  const r = isRecord(record) ? record : {};
  return {
    enabled: r.enabled === true,
    delete_mods_before_start: r.delete_mods_before_start === true,
    update_before_start: r.update_before_start === true,
  };
}
