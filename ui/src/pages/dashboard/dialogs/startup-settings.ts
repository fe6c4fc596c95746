import type { StartupForm } from "../../../controls/sync-to-servers";
import type { StartupSettings } from "../../../shell/contract";

export const DEFAULT_STARTUP_FORM: StartupForm = { enabled: false, delete_mods_before_start: false, update_before_start: false };

// Exactly the three values the dialog edits; a missing record is the defaults.
export function startupFormFrom(record: StartupSettings | null): StartupForm {
  if (!record) return DEFAULT_STARTUP_FORM;
  return { enabled: record.enabled, delete_mods_before_start: record.delete_mods_before_start, update_before_start: record.update_before_start };
}
