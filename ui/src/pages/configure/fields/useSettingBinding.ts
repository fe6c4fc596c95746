import { useCommandLine } from "../commandline/CommandLineProvider";
import { useIni } from "../IniProvider";
import { bindSetting, type SettingBinding } from "./setting-binding";

export type { SettingBinding } from "./setting-binding";

// One setting bound for a field: its value in three shapes, written back to the store that holds it.
export function useSettingBinding(id: string): SettingBinding {
  return bindSetting(id, useIni(), useCommandLine());
}
