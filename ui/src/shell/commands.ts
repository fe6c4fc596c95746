// Generated from src/commands/catalogue.tsv by the build; do not edit.
import { invoke } from "./invoke";
import type * as R from "./records";
export interface Commands {
  check_arkapi_status: { args: Record<string, unknown>; reply: unknown };
  clear_server_game_logs: { args: { profileUuid: unknown }; reply: R.GameLogsReply };
  create_profile: { args: { profile: unknown }; reply: null };
  delete_profile: { args: { uuid: unknown }; reply: null };
  ensure_running_servers_monitored: { args: {}; reply: string };
  get_all_server_statuses: { args: {}; reply: Record<string, R.ServerStatusInfo> };
  get_app_install_directory: { args: {}; reply: string };
  get_app_window_behavior_settings: { args: {}; reply: R.AppWindowBehaviorSettings };
  get_cached_public_ip: { args: {}; reply: string };
  get_cpu_info: { args: {}; reply: Record<string, unknown> };
  get_eos_status: { args: {}; reply: R.EosStatusRecord };
  get_memory_info: { args: {}; reply: Record<string, unknown> };
  get_network_info: { args: {}; reply: Record<string, unknown> };
  get_rcon_connectivity_status: { args: { profileUuid: unknown }; reply: R.RconConnectivityRecord };
  get_rcon_game_logs: { args: { profileUuid?: unknown; logType?: unknown; limit?: unknown; offset?: unknown; startTimestamp?: unknown; endTimestamp?: unknown }; reply: R.GameLogsReply };
  get_server_status_v2: { args: { trackingId: unknown }; reply: R.ServerStatusName };
  get_server_version: { args: { installPath: unknown; profileName: unknown; profileUuid: unknown }; reply: string | null };
  is_game_log_polling_active: { args: { profileUuid: unknown }; reply: boolean };
  list_profiles: { args: {}; reply: R.BackendProfile[] };
  read_cmdline_config: { args: { installPath: unknown }; reply: R.CmdlineConfig };
  read_ini_files_raw: { args: { installPath: unknown }; reply: R.IniFilesRaw };
  refresh_all_server_statuses: { args: {}; reply: null };
  refresh_cached_public_ip: { args: {}; reply: string };
  refresh_player_data: { args: Record<string, unknown>; reply: unknown };
  refresh_rcon_connectivity_status: { args: { profileUuid: unknown }; reply: R.RconConnectivityRecord };
  refresh_server_resource_monitoring: { args: { trackingId: unknown; profileName: unknown }; reply: null };
  refresh_server_status: { args: { trackingId: unknown }; reply: R.ServerStatusName };
  register_server_status: { args: { trackingId: unknown; profileName: unknown; installPath?: unknown }; reply: null };
  shell_open: { args: { path: unknown }; reply: null };
  start_server: { args: { profileUuid: unknown }; reply: null };
  start_server_resource_monitoring: { args: {}; reply: null };
  start_system_monitoring: { args: {}; reply: null };
  stop_server: { args: { trackingId: unknown }; reply: null };
  stop_server_resource_monitoring: { args: {}; reply: null };
  stop_system_monitoring: { args: {}; reply: null };
  unregister_server_status: { args: { trackingId: unknown }; reply: null };
  update_profile: { args: { profile: unknown }; reply: null };
  update_server_status: { args: { trackingId: unknown; status: unknown }; reply: null };
}
export type CommandName = keyof Commands;
export type ArgsOf<N extends CommandName> = Commands[N]["args"];
export type ReplyOf<N extends CommandName> = Commands[N]["reply"];
export const commandKeys: { readonly [N in CommandName]: readonly string[] } = {
  check_arkapi_status: [],
  clear_server_game_logs: ["profileUuid"],
  create_profile: ["profile"],
  delete_profile: ["uuid"],
  ensure_running_servers_monitored: [],
  get_all_server_statuses: [],
  get_app_install_directory: [],
  get_app_window_behavior_settings: [],
  get_cached_public_ip: [],
  get_cpu_info: [],
  get_eos_status: [],
  get_memory_info: [],
  get_network_info: [],
  get_rcon_connectivity_status: ["profileUuid"],
  get_rcon_game_logs: ["profileUuid", "logType", "limit", "offset", "startTimestamp", "endTimestamp"],
  get_server_status_v2: ["trackingId"],
  get_server_version: ["installPath", "profileName", "profileUuid"],
  is_game_log_polling_active: ["profileUuid"],
  list_profiles: [],
  read_cmdline_config: ["installPath"],
  read_ini_files_raw: ["installPath"],
  refresh_all_server_statuses: [],
  refresh_cached_public_ip: [],
  refresh_player_data: [],
  refresh_rcon_connectivity_status: ["profileUuid"],
  refresh_server_resource_monitoring: ["trackingId", "profileName"],
  refresh_server_status: ["trackingId"],
  register_server_status: ["trackingId", "profileName", "installPath"],
  shell_open: ["path"],
  start_server: ["profileUuid"],
  start_server_resource_monitoring: [],
  start_system_monitoring: [],
  stop_server: ["trackingId"],
  stop_server_resource_monitoring: [],
  stop_system_monitoring: [],
  unregister_server_status: ["trackingId"],
  update_profile: ["profile"],
  update_server_status: ["trackingId", "status"],
};
export function call<N extends CommandName>(
  name: N,
  ...args: {} extends ArgsOf<N> ? [ArgsOf<N>?] : [ArgsOf<N>]
): Promise<ReplyOf<N>> {
  return invoke<ReplyOf<N>>(name, (args[0] ?? {}) as Record<string, unknown>);
}
