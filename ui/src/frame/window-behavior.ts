import type { AppWindowBehaviorSettings } from "../shell/contract";

export type { AppWindowBehaviorSettings };

import { call } from "../shell";

export type BadgeSetting =
  | "show_admin_badge"
  | "show_eos_badge"
  | "show_steamcmd_badge"
  | "show_plugin_update_badge"
  | "show_player_count_badge";

// Until the settings are read, every badge shows except the player count.
export const DEFAULT_BADGE_FLAGS: Record<BadgeSetting, boolean> = {
  show_admin_badge: true,
  show_eos_badge: true,
  show_steamcmd_badge: true,
  show_plugin_update_badge: true,
  show_player_count_badge: false,
};

// What the settings dialog shows before the stored record arrives.
export const DEFAULT_WINDOW_BEHAVIOR: AppWindowBehaviorSettings = {
  minimize_to_tray: false,
  close_to_tray_option: false,
  auto_start_servers_enabled: false,
  auto_start_excluded_profiles: [],
  launch_on_windows_startup_enabled: false,
  opt_in_beta_updates: false,
  ...DEFAULT_BADGE_FLAGS,
};

export const APP_SETTINGS_CHANGED_EVENT = "app-settings-changed";

export function readWindowBehaviorSettings(): Promise<AppWindowBehaviorSettings> {
  return call("get_app_window_behavior_settings");
}

export function badgeFlagsFrom(settings: Partial<AppWindowBehaviorSettings>, previous: Record<BadgeSetting, boolean>) {
  const next = { ...previous };
  for (const key of Object.keys(DEFAULT_BADGE_FLAGS) as BadgeSetting[]) {
    if (typeof settings[key] === "boolean") next[key] = settings[key] as boolean;
  }
  return next;
}
