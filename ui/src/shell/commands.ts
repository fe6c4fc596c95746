// Generated from src/commands/catalogue.tsv by the build; do not edit.
import { invoke } from "./invoke";
import type * as R from "./records";
export interface Commands {
  add_custom_cmdline_argument: { args: { installPath: unknown; customArg: unknown; argType: unknown }; reply: unknown };
  add_custom_map: { args: { mapId: unknown; label: unknown; modId?: unknown }; reply: unknown };
  add_server_to_resource_monitoring: { args: { trackingId: unknown; profileName: unknown }; reply: unknown };
  apply_config_change_now: { args: { change_id: unknown }; reply: null };
  apply_cpu_affinity_by_tracking_id: { args: { trackingId: unknown }; reply: number };
  apply_cpu_affinity_to_process: { args: { pid: unknown; cores: unknown }; reply: number };
  auto_start_servers: { args: {}; reply: unknown };
  backup_ini_file: { args: { installPath: unknown; fileType: unknown }; reply: unknown };
  backup_player_profile: { args: { request: unknown }; reply: unknown };
  ban_player: { args: { request: unknown }; reply: string };
  batch_check_installation_status: { args: { profiles: unknown }; reply: unknown };
  build_cmdline_string: { args: { installPath: unknown }; reply: unknown };
  build_full_server_command: { args: { installPath: unknown }; reply: unknown };
  bulk_shutdown_servers: { args: { options: unknown }; reply: unknown };
  bulk_start_servers: { args: { options: unknown }; reply: unknown };
  cancel_auto_update: { args: { profileUuid: unknown }; reply: null };
  cancel_graceful_shutdown: { args: { sessionId: unknown; reason?: unknown }; reply: unknown };
  cancel_staged_server_wipe: { args: { profile_uuid: unknown }; reply: unknown };
  change_install_path: { args: { profileUuid: unknown; newInstallPath: unknown; copyConfigs: unknown; copyEntireInstall: unknown; copyPlugins: unknown; shouldInstallArkapi: unknown }; reply: unknown };
  check_admin_privileges: { args: {}; reply: unknown };
  check_and_configure_arkapi: { args: { installPath: unknown }; reply: unknown };
  check_arkapi_status: { args: { installPath: unknown }; reply: unknown };
  check_arkapi_statuses: { args: { installPaths: unknown }; reply: unknown };
  check_arkapi_update: { args: { installPath: unknown }; reply: unknown };
  check_aws_certificate_status: { args: {}; reply: R.CertificateStatus };
  check_elevation_requirement: { args: {}; reply: unknown };
  check_existing_arkapi_plugins: { args: { installPath: unknown }; reply: string[] };
  check_for_app_update: { args: {}; reply: { available: boolean; current_version: string; latest_version: string | null; body: string | null; date: string | null; is_prerelease: boolean } };
  check_for_updates: { args: { profileUuid: unknown }; reply: unknown };
  check_local_bridge_plugin_installed: { args: { profileUuid: unknown }; reply: unknown };
  check_player_profile_exists: { args: { backupId: unknown; installPath: unknown }; reply: boolean };
  check_plugin_exists_on_servers: { args: { pluginName: unknown; profileUuids: unknown }; reply: unknown };
  check_plugin_file_conflicts: { args: { targetProfileUuids: unknown; pluginName: unknown; fileNames: unknown }; reply: unknown };
  check_run_cmd_exists: { args: { installPath: unknown }; reply: unknown };
  check_server_cache_update_needed: { args: { cacheDirectory: unknown }; reply: unknown };
  check_server_executable_exists: { args: { installPath: unknown }; reply: unknown };
  check_server_installation_status: { args: { installPath: unknown }; reply: unknown };
  check_steamcmd_update_needed: { args: { cacheDirectory: unknown }; reply: unknown };
  check_update_before_start_conflict: { args: { profileUuid: unknown; source: unknown }; reply: unknown };
  clean_gameusersettings_ini: { args: { installPath: unknown }; reply: unknown };
  cleanup_old_crash_events: { args: { retentionDays: unknown }; reply: unknown };
  cleanup_stuck_update_sessions: { args: {}; reply: null };
  cleanup_temp_extraction: { args: { tempPath: unknown }; reply: null };
  clear_old_game_logs: { args: { days: unknown }; reply: unknown };
  clear_old_game_logs_for_server: { args: { profileUuid: unknown; days: unknown }; reply: unknown };
  clear_rcon_command_history: { args: {}; reply: unknown };
  clear_server_game_logs: { args: { profileUuid: unknown }; reply: R.GameLogsReply };
  clear_steamcmd_app_cache: { args: { cacheDirectory: unknown }; reply: unknown };
  clipboard_manager_custom: { args: { command: unknown; text?: unknown }; reply: unknown };
  configure_arkapi_for_profile: { args: { profileUuid: unknown }; reply: unknown };
  confirm_app_close: { args: {}; reply: unknown };
  confirm_staged_server_wipe: { args: { profile_uuid: unknown }; reply: unknown };
  copy_plugin_files_to_servers: { args: { targetProfileUuids: unknown; pluginName: unknown; sourceFilePaths: unknown; useArkapiExtension: unknown }; reply: unknown };
  copy_staging_configs_to_active: { args: { installPath: unknown }; reply: unknown };
  count_game_logs_for_deletion: { args: { profileUuid: unknown; days?: unknown }; reply: unknown };
  create_admin_list_firewall_rule: { args: { port: unknown; protocol: unknown }; reply: null };
  create_alert_message: { args: { request: unknown }; reply: unknown };
  create_alert_settings: { args: { request: unknown }; reply: unknown };
  create_app_setting: { args: { setting: unknown }; reply: unknown };
  create_arkapi_settings: { args: { request: unknown }; reply: unknown };
  create_config_scheduled_change: { args: { request: unknown }; reply: unknown };
  create_crash_detection_settings: { args: { request: unknown }; reply: unknown };
  create_global_group: { args: { name: unknown }; reply: unknown };
  create_or_update_firewall: { args: { request: unknown }; reply: null };
  create_profile: { args: { profile: unknown }; reply: null };
  create_rcon_command_pool: { args: { request: unknown }; reply: unknown };
  create_rcon_preset_command: { args: { request: unknown }; reply: unknown };
  create_rcon_scheduled_command: { args: { request: unknown }; reply: unknown };
  create_rcon_server_group: { args: { request: unknown }; reply: unknown };
  create_scheduled_event: { args: { request: unknown }; reply: R.ScheduledEvent };
  create_server_backup: { args: { request: unknown }; reply: unknown };
  create_server_wipe_schedule: { args: { profile_uuid: unknown; schedule_type: unknown; schedule_value: unknown; wipe_options: unknown; shutdown_reason?: unknown; auto_restart: unknown; backup_before_wipe: unknown; change_map_after_wipe?: unknown; map_after_wipe?: unknown }; reply: unknown };
  debug_add_running_servers_to_monitoring: { args: {}; reply: unknown };
  delete_alert_message: { args: { id: unknown }; reply: unknown };
  delete_alert_settings: { args: { profileUuid: unknown }; reply: unknown };
  delete_app_setting: { args: { key: unknown }; reply: unknown };
  delete_arkapi_settings: { args: { profileUuid: unknown }; reply: null };
  delete_automated_restart_config: { args: { profileUuid: unknown }; reply: unknown };
  delete_automated_shutdown_config: { args: { profileUuid: unknown }; reply: unknown };
  delete_config_scheduled_change: { args: { id: unknown }; reply: null };
  delete_crash_detection_settings: { args: { profileUuid: unknown }; reply: unknown };
  delete_global_group: { args: { name: unknown }; reply: null };
  delete_ini_section: { args: { installPath: unknown; fileType: unknown; section: unknown }; reply: unknown };
  delete_mod_files: { args: { installPath: unknown; modId: unknown; trackingId: unknown }; reply: boolean };
  delete_multiple_mod_files: { args: { installPath: unknown; modIds: unknown; trackingId: unknown }; reply: string[] };
  delete_old_config_scheduler_history: { args: { days: unknown }; reply: number };
  delete_old_event_scheduler_history: { args: { days: unknown }; reply: number };
  delete_player_profile_backup: { args: { backupId: unknown }; reply: string };
  delete_player_server_data_command: { args: { id: unknown }; reply: boolean };
  delete_profile: { args: { uuid: unknown }; reply: null };
  delete_rcon_command_pool: { args: { id: unknown }; reply: unknown };
  delete_rcon_preset_command: { args: { id: unknown }; reply: unknown };
  delete_rcon_scheduled_command: { args: { id: unknown }; reply: unknown };
  delete_rcon_server_group: { args: { id: unknown }; reply: unknown };
  delete_scheduled_event: { args: { id: unknown }; reply: null };
  delete_server_backup: { args: { profileUuid: unknown; backupFilename: unknown }; reply: null };
  delete_server_wipe_schedule: { args: { id: unknown }; reply: unknown };
  delete_startup_settings: { args: { profileUuid: unknown }; reply: unknown };
  disable_launch_on_startup: { args: {}; reply: unknown };
  disable_local_bridge: { args: { profileUuid: unknown }; reply: unknown };
  download_and_install_update: { args: {}; reply: null };
  download_steamcmd: { args: { cacheDirectory: unknown }; reply: unknown };
  enable_launch_on_startup: { args: {}; reply: unknown };
  enable_local_bridge: { args: { profileUuid: unknown }; reply: unknown };
  ensure_running_servers_monitored: { args: {}; reply: string };
  execute_rcon_command_pool: { args: { request: unknown }; reply: unknown };
  execute_rcon_manager_command: { args: { request: unknown }; reply: unknown };
  export_content_to_file: { args: { request: unknown }; reply: unknown };
  export_data_to_file: { args: { request: unknown }; reply: unknown };
  export_to_downloads: { args: { filename: unknown; content: unknown }; reply: unknown };
  extract_plugin_zip_to_temp: { args: { zipPath: unknown }; reply: unknown };
  fetch_mod_from_curseforge: { args: { modId: unknown }; reply: unknown };
  fetch_mods_batch_cached: { args: { modIds: unknown }; reply: unknown };
  fetch_official_cosmetic_whitelist: { args: { source: unknown; currentContent: unknown }; reply: unknown };
  force_complete_shutdown: { args: { sessionId: unknown }; reply: unknown };
  force_regenerate_run_cmd: { args: { profileUuid: unknown }; reply: unknown };
  generate_run_cmd_manual: { args: { installPath: unknown; profileName: unknown }; reply: unknown };
  get_active_auto_update_sessions: { args: {}; reply: unknown };
  get_active_bans_command: { args: {}; reply: unknown };
  get_active_server_wipe_session: { args: { profileUuid: unknown }; reply: unknown };
  get_active_shutdown_sessions: { args: {}; reply: unknown };
  get_admin_privileges_info: { args: {}; reply: unknown };
  get_alert_messages_by_profile: { args: { profileUuid: unknown }; reply: unknown };
  get_alert_settings_by_profile: { args: { profileUuid: unknown }; reply: unknown };
  get_all_app_settings: { args: {}; reply: unknown };
  get_all_auto_update_sessions: { args: {}; reply: unknown };
  get_all_automated_restart_configs: { args: {}; reply: unknown };
  get_all_automated_shutdown_configs: { args: {}; reply: unknown };
  get_all_bans_command: { args: {}; reply: unknown };
  get_all_crash_events: { args: {}; reply: unknown };
  get_all_detailed_player_info: { args: {}; reply: unknown };
  get_all_enabled_crash_detection_settings: { args: {}; reply: unknown };
  get_all_enabled_server_wipe_schedules: { args: {}; reply: unknown };
  get_all_maps: { args: {}; reply: unknown };
  get_all_player_info: { args: {}; reply: unknown };
  get_all_plugins_across_servers: { args: {}; reply: unknown };
  get_all_profiles_cpu_affinity: { args: {}; reply: { uuid: string; name: string; cpu_affinity_cores: number[] }[] };
  get_all_profiles_ports: { args: {}; reply: unknown };
  get_all_running_servers: { args: {}; reply: unknown };
  get_all_scheduled_events: { args: { active_only?: unknown }; reply: R.ScheduledEvent[] };
  get_all_server_statuses: { args: {}; reply: Record<string, R.ServerStatusInfo> };
  get_all_server_wipe_schedules: { args: {}; reply: unknown };
  get_all_stored_players_command: { args: {}; reply: unknown };
  get_all_wipe_sessions: { args: {}; reply: unknown };
  get_app_backups_directory: { args: {}; reply: unknown };
  get_app_cache_directory: { args: {}; reply: unknown };
  get_app_curseforge_api_key: { args: {}; reply: unknown };
  get_app_install_directory: { args: {}; reply: string };
  get_app_server_shutdown_settings: { args: {}; reply: unknown };
  get_app_setting_by_key: { args: { key: unknown }; reply: unknown };
  get_app_window_behavior_settings: { args: {}; reply: R.AppWindowBehaviorSettings };
  get_arkapi_plugins: { args: { installPath: unknown }; reply: unknown };
  get_arkapi_settings: { args: { profileUuid: unknown }; reply: unknown };
  get_auto_update_next_check: { args: {}; reply: number | null };
  get_auto_update_progress: { args: { profileUuid: unknown }; reply: unknown };
  get_auto_update_service_status: { args: {}; reply: boolean };
  get_auto_update_settings: { args: {}; reply: unknown };
  get_automated_backup_settings: { args: {}; reply: unknown };
  get_automated_backup_timing_status: { args: {}; reply: unknown };
  get_automated_restart_config: { args: { profileUuid: unknown }; reply: unknown };
  get_automated_shutdown_config: { args: { profileUuid: unknown }; reply: unknown };
  get_backup_cleanup_service_status: { args: {}; reply: boolean };
  get_backup_cleanup_settings: { args: {}; reply: unknown };
  get_backup_scope_settings: { args: {}; reply: unknown };
  get_backup_settings_all: { args: {}; reply: unknown };
  get_bindable_ips: { args: {}; reply: unknown };
  get_bindable_ips_detailed: { args: {}; reply: unknown };
  get_blacklisted_cmdline_arguments: { args: {}; reply: unknown };
  get_cached_eos_status: { args: {}; reply: unknown };
  get_cached_mods: { args: {}; reply: unknown };
  get_cached_online_players_command: { args: {}; reply: unknown };
  get_cached_online_players_for_server_command: { args: { profileUuid: unknown }; reply: unknown };
  get_cached_public_ip: { args: {}; reply: string };
  get_cached_sponsor_partner_data: { args: {}; reply: { sponsors: { name: string; description: string; url: string; promo_code: string; image_url: string; expires_at: string }[]; affiliates_partners: { name: string; description: string; url: string; image_url: string; promo_code: string; promo_link: string }[] } | null };
  get_cached_supporters_data: { args: {}; reply: { VERSION: string; BETA_TESTERS: { discord_username: string; display_name: string }[]; DONATOR_SUPPORTERS: { from: string; message: string[] }[] } | null };
  get_compression_enabled: { args: {}; reply: boolean };
  get_config_scheduled_changes: { args: { active_only?: unknown }; reply: unknown };
  get_config_scheduled_changes_for_profile: { args: { profile_uuid: unknown; active_only?: unknown }; reply: unknown };
  get_config_scheduler_history: { args: { change_id?: unknown; profile_uuid?: unknown; action?: unknown; limit?: unknown; offset?: unknown }; reply: unknown };
  get_config_scheduler_status: { args: {}; reply: { is_running: boolean } };
  get_cpu_core_count: { args: {}; reply: number };
  get_cpu_info: { args: {}; reply: Record<string, unknown> };
  get_crash_detection_settings_by_profile: { args: { profileUuid: unknown }; reply: unknown };
  get_crash_events_by_profile: { args: { profileUuid: unknown; limit?: unknown }; reply: unknown };
  get_current_app_version: { args: {}; reply: string };
  get_database_tables: { args: { host: unknown; user: unknown; password: unknown; database: unknown; port: unknown }; reply: string[] };
  get_default_alert_messages: { args: {}; reply: unknown };
  get_default_discord_appearance: { args: {}; reply: unknown };
  get_default_server_shutdown_settings: { args: {}; reply: unknown };
  get_detected_server_ports: { args: { installPath: unknown }; reply: string };
  get_discord_appearance_settings: { args: {}; reply: unknown };
  get_discord_button_permissions: { args: {}; reply: unknown };
  get_discord_service_status: { args: {}; reply: boolean };
  get_discord_settings: { args: {}; reply: unknown };
  get_eos_status: { args: {}; reply: R.EosStatusRecord };
  get_event_scheduler_history: { args: { event_id?: unknown; limit?: unknown; offset?: unknown }; reply: R.EventSchedulerHistoryEntry[] };
  get_event_scheduler_service_status: { args: {}; reply: { is_running: boolean } };
  get_excluded_profile_uuids: { args: {}; reply: string[] };
  get_existing_firewall_rules: { args: { ruleNamePattern: unknown }; reply: unknown };
  get_file_stat: { args: { path: unknown }; reply: unknown };
  get_firewall_rule_ports: { args: { ruleName: unknown; protocol: unknown }; reply: string | null };
  get_firewall_settings: { args: { profileUuid: unknown }; reply: unknown };
  get_global_player_backup_storage_usage: { args: {}; reply: unknown };
  get_latest_arkapi_release: { args: {}; reply: unknown };
  get_latest_local_bridge_release: { args: {}; reply: unknown };
  get_local_bridge_config: { args: { profileUuid: unknown }; reply: unknown };
  get_local_bridge_plugin_version: { args: { profileUuid: unknown }; reply: unknown };
  get_local_bridge_status: { args: { profileUuid: unknown }; reply: unknown };
  get_log_cleanup_service_status: { args: {}; reply: unknown };
  get_log_cleanup_settings: { args: {}; reply: unknown };
  get_map_by_map_id: { args: { mapId: unknown }; reply: unknown };
  get_memory_info: { args: {}; reply: Record<string, unknown> };
  get_mod_data: { args: { modId: unknown }; reply: unknown };
  get_network_info: { args: {}; reply: Record<string, unknown> };
  get_or_create_arkapi_settings: { args: { profileUuid: unknown }; reply: unknown };
  get_pending_ban_queue_command: { args: { serverUuid: unknown }; reply: unknown };
  get_player_backup_storage_usage: { args: { profileUuid: unknown }; reply: unknown };
  get_player_ban_command: { args: { eosid: unknown; serverUuid: unknown }; reply: unknown };
  get_player_count: { args: { profileUuid: unknown }; reply: unknown };
  get_player_list: { args: { profileUuid: unknown }; reply: unknown };
  get_player_profile_backup_enabled: { args: {}; reply: unknown };
  get_player_profile_backup_on_connect_setting: { args: {}; reply: unknown };
  get_player_profile_backup_on_disconnect_setting: { args: {}; reply: unknown };
  get_player_profile_backup_settings: { args: {}; reply: unknown };
  get_player_profile_excluded_servers: { args: {}; reply: string[] };
  get_player_profile_periodic_backup_timing: { args: {}; reply: number | null };
  get_player_server_data_command: { args: { eosid: unknown }; reply: unknown };
  get_processor_groups: { args: {}; reply: [number, number][] };
  get_profile_cpu_affinity: { args: { profileUuid: unknown }; reply: number[] };
  get_profile_name_by_install_path_db: { args: { installPath: unknown }; reply: unknown };
  get_profile_process_priority: { args: { profileUuid: unknown }; reply: string | null };
  get_profiles_restarting: { args: {}; reply: string[] };
  get_rcon_command_history: { args: { profileUuid?: unknown; limit?: unknown; offset?: unknown }; reply: unknown };
  get_rcon_command_history_for_export: { args: { profileUuid?: unknown }; reply: unknown };
  get_rcon_command_pools: { args: {}; reply: unknown };
  get_rcon_config_info: { args: { profileUuid: unknown }; reply: unknown };
  get_rcon_connectivity_status: { args: { profileUuid: unknown }; reply: R.RconConnectivityRecord };
  get_rcon_connectivity_statuses: { args: { profileUuids: unknown }; reply: Record<string, R.RconConnectivityRecord> };
  get_rcon_game_logs: { args: { profileUuid?: unknown; logType?: unknown; limit?: unknown; offset?: unknown; startTimestamp?: unknown; endTimestamp?: unknown }; reply: R.GameLogsReply };
  get_rcon_preset_commands: { args: { includeSystem: unknown }; reply: unknown };
  get_rcon_scheduled_commands: { args: { profileUuid?: unknown; activeOnly: unknown }; reply: unknown };
  get_rcon_scheduler_status: { args: {}; reply: unknown };
  get_rcon_server_profiles: { args: {}; reply: unknown };
  get_recent_crash_count: { args: { profileUuid: unknown; windowMinutes: unknown }; reply: unknown };
  get_restart_queue_status: { args: {}; reply: { profile_uuid: string; scheduled_time: number; is_manual: boolean }[] };
  get_run_cmd_content: { args: { installPath: unknown }; reply: unknown };
  get_scheduled_event: { args: { id: unknown }; reply: R.ScheduledEvent };
  get_server_cache_info: { args: { cacheDirectory: unknown }; reply: unknown };
  get_server_executable_name: { args: { installPath: unknown }; reply: unknown };
  get_server_groups: { args: {}; reply: unknown };
  get_server_process_info: { args: { trackingId: unknown }; reply: unknown };
  get_server_resource_usage: { args: { trackingId: unknown }; reply: unknown };
  get_server_status: { args: { trackingId: unknown }; reply: unknown };
  get_server_status_v2: { args: { trackingId: unknown }; reply: R.ServerStatusName };
  get_server_version: { args: { installPath: unknown; profileName: unknown; profileUuid: unknown }; reply: string | null };
  get_server_versions: { args: { installPaths: unknown }; reply: Record<string, string | null> };
  get_server_wipe_scheduler_status: { args: {}; reply: unknown };
  get_server_wipe_schedules: { args: { profileUuid: unknown }; reply: unknown };
  get_servers_with_arkapi: { args: {}; reply: unknown };
  get_servers_with_local_bridge_plugin: { args: { currentProfileUuid: unknown }; reply: unknown };
  get_servers_with_plugin: { args: { pluginName: unknown; currentProfileUuid: unknown }; reply: unknown };
  get_servers_with_specific_plugin: { args: { pluginName: unknown }; reply: unknown };
  get_shutdown_progress: { args: { sessionId: unknown }; reply: unknown };
  get_shutdown_queue_status: { args: {}; reply: { profile_uuid: string; scheduled_time: number; is_manual: boolean }[] };
  get_startup_queue_status: { args: {}; reply: string[] };
  get_startup_settings: { args: { profileUuid: unknown }; reply: unknown };
  get_steamcmd_info: { args: { cacheDirectory: unknown }; reply: unknown };
  get_steamcmd_install_status: { args: { cacheDirectory: unknown }; reply: unknown };
  get_system_info: { args: {}; reply: unknown };
  get_whitelist_server_port: { args: {}; reply: number };
  get_whitelist_server_status: { args: {}; reply: [boolean, number] };
  get_wipe_sessions: { args: { profileUuid: unknown }; reply: unknown };
  handle_context_shortcut: { args: { shortcut: unknown; targetElement?: unknown }; reply: unknown };
  immediate_shutdown_server: { args: { profileUuid: unknown; restartOnComplete: unknown; checkForUpdates: unknown }; reply: unknown };
  import_ini_file: { args: { installPath: unknown; fileType: unknown; sourcePath: unknown }; reply: unknown };
  install_ark_server: { args: { cacheDirectory: unknown; installPath: unknown }; reply: unknown };
  install_arkapi: { args: { installPath: unknown; preservePlugins: unknown }; reply: null };
  install_aws_root_certificate: { args: {}; reply: R.CertificateInstallResult };
  install_local_bridge_plugin: { args: { profileUuid: unknown }; reply: unknown };
  install_plugin_to_servers: { args: { tempPath: unknown; pluginFolderName: unknown; hasParentFolder: unknown; parentFolderName?: unknown; profileUuids: unknown; serversToSkip: unknown; excludedFiles: unknown; loadPluginIfOnline: unknown; loadCommand?: unknown }; reply: unknown };
  is_elevated_instance: { args: {}; reply: unknown };
  is_game_log_polling_active: { args: { profileUuid: unknown }; reply: boolean };
  is_player_banned_command: { args: { eosid: unknown; serverUuid: unknown }; reply: boolean };
  is_profile_excluded_from_backup: { args: { profileUuid: unknown }; reply: boolean };
  is_profile_excluded_from_player_profile_backup: { args: { profileUuid: unknown }; reply: boolean };
  is_profile_restart_in_progress: { args: { profileUuid: unknown }; reply: boolean };
  is_profile_shutdown_in_progress: { args: { profileUuid: unknown }; reply: boolean };
  is_restart_in_progress: { args: {}; reply: boolean };
  is_restart_scheduler_running: { args: {}; reply: boolean };
  is_server_running: { args: { trackingId: unknown }; reply: unknown };
  is_server_running_for_profile: { args: { profileUuid: unknown }; reply: boolean };
  is_shutdown_in_progress: { args: {}; reply: boolean };
  is_shutdown_scheduler_running: { args: {}; reply: boolean };
  is_steamcmd_installed: { args: { cacheDirectory: unknown }; reply: unknown };
  is_whitelist_server_running: { args: {}; reply: boolean };
  kill_server_process: { args: { profileUuid: unknown; restartOnComplete: unknown; checkForUpdates: unknown }; reply: unknown };
  list_firewall_settings: { args: {}; reply: unknown };
  list_global_groups: { args: {}; reply: unknown };
  list_player_profile_backups: { args: { profileUuid: unknown; playerEosid: unknown }; reply: unknown };
  list_profiles: { args: {}; reply: R.BackendProfile[] };
  list_server_backups: { args: { profileUuid: unknown }; reply: unknown };
  merge_official_cosmetic_whitelist: { args: { entriesToAdd: unknown; currentContent: unknown }; reply: string };
  on_config_auto_save: { args: { installPath: unknown }; reply: unknown };
  open_backup_file: { args: { filePath: unknown }; reply: null };
  open_crashstack_directory: { args: { profileUuid: unknown; crashstackFilename: unknown }; reply: unknown };
  open_crashstack_file: { args: { profileUuid: unknown; crashstackFilename: unknown }; reply: unknown };
  open_plugin_folder: { args: { folderPath: unknown }; reply: null };
  rcon_execute_command: { args: { profileUuid: unknown; command: unknown }; reply: unknown };
  rcon_get_chat: { args: { profileUuid: unknown }; reply: unknown };
  rcon_get_game_log: { args: { profileUuid: unknown }; reply: unknown };
  rcon_list_players: { args: { profileUuid: unknown }; reply: unknown };
  rcon_save_world: { args: { profileUuid: unknown }; reply: unknown };
  rcon_server_chat: { args: { profileUuid: unknown; message: unknown }; reply: unknown };
  rcon_shutdown_server: { args: { profileUuid: unknown }; reply: unknown };
  read_cmdline_config: { args: { installPath: unknown }; reply: R.CmdlineConfig };
  read_cmdline_configs: { args: { installPaths: unknown }; reply: Record<string, R.CmdlineConfig | null> };
  read_cosmetic_whitelist: { args: { installPath: unknown }; reply: unknown };
  read_crashstack_file: { args: { profileUuid: unknown; crashstackFilename: unknown }; reply: unknown };
  read_dynamic_config: { args: { installPath: unknown }; reply: unknown };
  read_global_cosmetic_whitelist: { args: { groupName: unknown }; reply: unknown };
  read_global_dynamic_config: { args: { groupName: unknown }; reply: unknown };
  read_global_whitelist_data: { args: { groupName: unknown }; reply: string[] };
  read_ini_files_raw: { args: { installPath: unknown }; reply: R.IniFilesRaw };
  read_ini_files_raw_batch: { args: { installPaths: unknown }; reply: Record<string, R.IniFilesRaw> };
  read_json_file: { args: { filePath: unknown }; reply: unknown };
  read_plugin_config: { args: { installPath: unknown; pluginName: unknown }; reply: string };
  read_server_log: { args: { installPath: unknown }; reply: unknown };
  read_single_ini_raw: { args: { installPath: unknown; fileType: unknown }; reply: unknown };
  read_whitelist_data: { args: { installPath: unknown }; reply: unknown };
  refresh_all_mods_data: { args: { modIds: unknown }; reply: unknown };
  refresh_all_server_statuses: { args: {}; reply: null };
  refresh_cached_public_ip: { args: {}; reply: string };
  refresh_eos_status: { args: {}; reply: unknown };
  refresh_mod_data: { args: { modId: unknown }; reply: unknown };
  refresh_player_data: { args: { profileUuid: unknown }; reply: null };
  refresh_rcon_connectivity_status: { args: { profileUuid: unknown }; reply: R.RconConnectivityRecord };
  refresh_server_resource_monitoring: { args: { trackingId: unknown; profileName: unknown }; reply: null };
  refresh_server_status: { args: { trackingId: unknown }; reply: R.ServerStatusName };
  regenerate_all_run_cmds: { args: {}; reply: unknown };
  regenerate_run_cmd: { args: { installPath: unknown }; reply: unknown };
  regenerate_run_cmd_by_profile_uuid: { args: { profileUuid: unknown }; reply: unknown };
  regenerate_run_cmd_for_profile: { args: { installPath: unknown }; reply: unknown };
  register_server_status: { args: { trackingId: unknown; profileName: unknown; installPath?: unknown }; reply: null };
  register_server_statuses: { args: { servers: unknown }; reply: null };
  register_server_with_whitelist: { args: { serverUuid: unknown; installPath: unknown }; reply: null };
  remove_admin_list_firewall_rule: { args: { port: unknown }; reply: null };
  remove_custom_cmdline_argument: { args: { installPath: unknown; customArg: unknown; argType: unknown }; reply: unknown };
  remove_custom_map: { args: { id: unknown }; reply: unknown };
  remove_firewall_for_profile: { args: { profileUuid: unknown }; reply: null };
  remove_plugin_from_servers: { args: { pluginName: unknown; targetProfileUuids: unknown; unloadCommand?: unknown; saveWorldBeforeUnload: unknown }; reply: unknown };
  remove_server_from_resource_monitoring: { args: { trackingId: unknown }; reply: unknown };
  rename_global_group: { args: { oldName: unknown; newName: unknown }; reply: null };
  request_admin_elevation: { args: {}; reply: unknown };
  reschedule_auto_update_check: { args: { newIntervalMinutes: unknown }; reply: null };
  reschedule_player_profile_periodic_backup: { args: { newIntervalMinutes: unknown }; reply: null };
  reset_scheduled_event: { args: { id: unknown }; reply: R.ScheduledEvent };
  restart_application: { args: {}; reply: unknown };
  restore_player_profile: { args: { request: unknown }; reply: string };
  restore_server_backup: { args: { profileUuid: unknown; backupFilename: unknown; installPath: unknown; restoreScope?: unknown }; reply: null };
  revert_config_change_now: { args: { change_id: unknown }; reply: null };
  run_manual_backup_cleanup: { args: {}; reply: [number, number] };
  run_manual_log_cleanup: { args: {}; reply: unknown };
  run_player_profile_cleanup: { args: {}; reply: string };
  save_cosmetic_whitelist: { args: { installPath: unknown; content: unknown }; reply: null };
  save_dynamic_config: { args: { installPath: unknown; content: unknown }; reply: null };
  save_global_cosmetic_whitelist: { args: { groupName: unknown; content: unknown }; reply: null };
  save_global_dynamic_config: { args: { groupName: unknown; content: unknown }; reply: null };
  save_global_whitelist_data: { args: { groupName: unknown; ids: unknown }; reply: null };
  save_rcon_players_to_database: { args: { players: unknown }; reply: unknown };
  save_whitelist_data: { args: { installPath: unknown; data: unknown }; reply: null };
  send_discord_test_embed: { args: {}; reply: unknown };
  set_admin_list_firewall_enabled: { args: { port: unknown; enabled: unknown }; reply: null };
  set_app_backups_directory: { args: { path: unknown }; reply: unknown };
  set_app_cache_directory: { args: { path: unknown }; reply: unknown };
  set_app_curseforge_api_key: { args: { apiKey: unknown }; reply: unknown };
  set_app_server_shutdown_settings: { args: { settings: unknown }; reply: unknown };
  set_app_window_behavior_settings: { args: { settings: unknown }; reply: unknown };
  set_auto_update_settings: { args: { settings: unknown }; reply: null };
  set_automated_backup_settings: { args: { enabled: unknown; scheduleType: unknown; scheduleValue: unknown }; reply: null };
  set_automated_restart_config: { args: { profileUuid: unknown; config: unknown }; reply: unknown };
  set_automated_shutdown_config: { args: { profileUuid: unknown; config: unknown }; reply: unknown };
  set_backup_cleanup_settings: { args: { enabled: unknown; retentionDays: unknown; maxBackupCountEnabled: unknown; maxBackupCount: unknown }; reply: null };
  set_backup_scope_settings: { args: { configFiles: unknown; savedArks: unknown; saveGames: unknown }; reply: null };
  set_compression_enabled: { args: { enabled: unknown }; reply: null };
  set_discord_settings: { args: { settings: unknown }; reply: unknown };
  set_excluded_profile_uuids: { args: { excludedUuids: unknown }; reply: null };
  set_firewall_enabled_for_profile: { args: { profileUuid: unknown; enabled: unknown }; reply: null };
  set_log_cleanup_settings: { args: { enabled: unknown; retentionDays: unknown }; reply: unknown };
  set_player_profile_backup_enabled: { args: { enabled: unknown }; reply: unknown };
  set_player_profile_backup_interval: { args: { minutes: unknown }; reply: unknown };
  set_player_profile_backup_on_connect: { args: { enabled: unknown }; reply: unknown };
  set_player_profile_backup_on_disconnect: { args: { enabled: unknown }; reply: unknown };
  set_player_profile_backup_periodic: { args: { enabled: unknown }; reply: unknown };
  set_player_profile_cleanup_enabled: { args: { enabled: unknown }; reply: unknown };
  set_player_profile_excluded_servers: { args: { excludedUuids: unknown }; reply: null };
  set_player_profile_max_backups_per_player: { args: { max: unknown }; reply: unknown };
  set_player_profile_retention_days: { args: { days: unknown }; reply: unknown };
  set_profile_cpu_affinity: { args: { profileUuid: unknown; cores: unknown }; reply: null };
  set_profile_process_priority: { args: { profileUuid: unknown; priority?: unknown }; reply: null };
  shell_open: { args: { path: unknown }; reply: null };
  show_folder_dialog: { args: { title: unknown; defaultPath: unknown }; reply: unknown };
  start_auto_update_service: { args: {}; reply: null };
  start_automated_backup_service: { args: {}; reply: null };
  start_backup_cleanup_service: { args: {}; reply: null };
  start_config_scheduler: { args: {}; reply: null };
  start_discord_service: { args: {}; reply: null };
  start_event_scheduler_service: { args: {}; reply: null };
  start_graceful_shutdown: { args: { profileUuid: unknown; restartOnComplete: unknown; reason?: unknown; checkForUpdates: unknown }; reply: unknown };
  start_log_cleanup_service: { args: {}; reply: unknown };
  start_manual_update: { args: { profileUuid: unknown; updateType: unknown }; reply: null };
  start_rcon_scheduler: { args: {}; reply: unknown };
  start_restart_scheduler: { args: {}; reply: null };
  start_server: { args: { profileUuid: unknown }; reply: null };
  start_server_resource_monitoring: { args: {}; reply: null };
  start_shutdown_scheduler: { args: {}; reply: null };
  start_system_monitoring: { args: {}; reply: null };
  start_whitelist_server_cmd: { args: { port: unknown }; reply: string };
  stop_auto_update_service: { args: {}; reply: null };
  stop_automated_backup_service: { args: {}; reply: null };
  stop_backup_cleanup_service: { args: {}; reply: null };
  stop_config_scheduler: { args: {}; reply: null };
  stop_discord_service: { args: {}; reply: null };
  stop_event_scheduler_service: { args: {}; reply: null };
  stop_log_cleanup_service: { args: {}; reply: unknown };
  stop_rcon_scheduler: { args: {}; reply: unknown };
  stop_restart_scheduler: { args: {}; reply: null };
  stop_server: { args: { trackingId: unknown }; reply: null };
  stop_server_resource_monitoring: { args: {}; reply: null };
  stop_shutdown_scheduler: { args: {}; reply: null };
  stop_system_monitoring: { args: {}; reply: null };
  stop_whitelist_server_cmd: { args: {}; reply: string };
  sync_ini_to_servers: { args: { sourceInstallPath: unknown; fileType: unknown; targetInstallPaths: unknown; createBackup: unknown }; reply: unknown };
  sync_plugin_config: { args: { sourceInstallPath: unknown; pluginName: unknown; targetProfileUuids: unknown }; reply: unknown };
  test_alert_webhook: { args: { profileUuid: unknown; profileName: unknown; alertType: unknown }; reply: unknown };
  test_all_rcon_connectivity: { args: {}; reply: unknown };
  test_database_connection: { args: { host: unknown; user: unknown; password: unknown; database: unknown; port: unknown }; reply: string };
  test_discord_appearance_webhook: { args: { webhookUrl: unknown; alertType: unknown }; reply: unknown };
  test_local_bridge_connection: { args: { profileUuid: unknown }; reply: unknown };
  test_multihome_detection: { args: { profileUuid: unknown }; reply: unknown };
  test_rcon_connection: { args: { profileUuid: unknown }; reply: unknown };
  toggle_config_scheduled_change: { args: { id: unknown; is_active: unknown }; reply: unknown };
  toggle_rcon_scheduled_command: { args: { id: unknown; isActive: unknown }; reply: unknown };
  toggle_scheduled_event: { args: { id: unknown; is_active: unknown }; reply: R.ScheduledEvent };
  toggle_server_wipe_schedule: { args: { id: unknown; enabled: unknown }; reply: unknown };
  trigger_manual_restart: { args: { profileUuid: unknown }; reply: string };
  unban_player: { args: { request: unknown }; reply: string };
  uninstall_arkapi: { args: { installPath: unknown; deletePlugins: unknown }; reply: null };
  uninstall_local_bridge_plugin: { args: { profileUuid: unknown }; reply: unknown };
  unregister_server_from_whitelist: { args: { serverUuid: unknown }; reply: null };
  unregister_server_status: { args: { trackingId: unknown }; reply: null };
  update_alert_message: { args: { id: unknown; request: unknown }; reply: unknown };
  update_alert_settings: { args: { profileUuid: unknown; request: unknown }; reply: unknown };
  update_app_setting: { args: { key: unknown; update: unknown }; reply: unknown };
  update_arkapi: { args: { installPath: unknown }; reply: null };
  update_arkapi_settings: { args: { profileUuid: unknown; request: unknown }; reply: unknown };
  update_automated_restart_config: { args: { profileUuid: unknown; update: unknown }; reply: unknown };
  update_automated_shutdown_config: { args: { profileUuid: unknown; update: unknown }; reply: unknown };
  update_cmdline_argument: { args: { installPath: unknown; argumentName: unknown; enabled: unknown; value?: unknown }; reply: unknown };
  update_config_scheduled_change: { args: { request: unknown }; reply: unknown };
  update_crash_detection_settings: { args: { profileUuid: unknown; request: unknown }; reply: unknown };
  update_custom_map: { args: { id: unknown; mapId: unknown; label: unknown; modId?: unknown }; reply: unknown };
  update_discord_appearance_settings: { args: { request: unknown }; reply: unknown };
  update_discord_button_permissions: { args: { permissions: unknown }; reply: unknown };
  update_ini_setting: { args: { installPath: unknown; fileType: unknown; section: unknown; key: unknown; value: unknown }; reply: unknown };
  update_ini_with_duplicate_keys: { args: { installPath: unknown; fileType: unknown; section: unknown; updates: unknown }; reply: unknown };
  update_local_bridge_plugin_multi: { args: { profileUuids: unknown; useArkapiForUuids: unknown }; reply: unknown };
  update_map_argument: { args: { installPath: unknown; mapName: unknown }; reply: unknown };
  update_multiple_ini_settings: { args: { installPath: unknown; updates: unknown }; reply: unknown };
  update_player_audit_notes_command: { args: { playerId: unknown; auditNotes?: unknown }; reply: null };
  update_profile: { args: { profile: unknown }; reply: null };
  update_rcon_command_pool: { args: { request: unknown }; reply: unknown };
  update_rcon_preset_command: { args: { request: unknown; id: unknown }; reply: unknown };
  update_rcon_scheduled_command: { args: { request: unknown }; reply: unknown };
  update_rcon_server_group: { args: { request: unknown }; reply: unknown };
  update_scheduled_event: { args: { request: unknown }; reply: R.ScheduledEvent };
  update_server_status: { args: { trackingId: unknown; status: unknown }; reply: null };
  update_server_wipe_schedule: { args: { id: unknown; schedule_type: unknown; schedule_value: unknown; wipe_options: unknown; shutdown_reason?: unknown; auto_restart: unknown; backup_before_wipe: unknown; change_map_after_wipe?: unknown; map_after_wipe?: unknown }; reply: unknown };
  update_shutdown_player_count: { args: { sessionId: unknown; playerCount: unknown }; reply: unknown };
  update_startup_settings: { args: { profileUuid: unknown; request: unknown }; reply: unknown };
  update_steamcmd: { args: { cacheDirectory: unknown }; reply: unknown };
  verify_server_files: { args: { profileUuid: unknown }; reply: unknown };
  write_plugin_config: { args: { installPath: unknown; pluginName: unknown; content: unknown }; reply: null };
}
export type CommandName = keyof Commands;
export type ArgsOf<N extends CommandName> = Commands[N]["args"];
export type ReplyOf<N extends CommandName> = Commands[N]["reply"];
export const commandKeys: { readonly [N in CommandName]: readonly string[] } = {
  add_custom_cmdline_argument: ["installPath", "customArg", "argType"],
  add_custom_map: ["mapId", "label", "modId"],
  add_server_to_resource_monitoring: ["trackingId", "profileName"],
  apply_config_change_now: ["change_id"],
  apply_cpu_affinity_by_tracking_id: ["trackingId"],
  apply_cpu_affinity_to_process: ["pid", "cores"],
  auto_start_servers: [],
  backup_ini_file: ["installPath", "fileType"],
  backup_player_profile: ["request"],
  ban_player: ["request"],
  batch_check_installation_status: ["profiles"],
  build_cmdline_string: ["installPath"],
  build_full_server_command: ["installPath"],
  bulk_shutdown_servers: ["options"],
  bulk_start_servers: ["options"],
  cancel_auto_update: ["profileUuid"],
  cancel_graceful_shutdown: ["sessionId", "reason"],
  cancel_staged_server_wipe: ["profile_uuid"],
  change_install_path: ["profileUuid", "newInstallPath", "copyConfigs", "copyEntireInstall", "copyPlugins", "shouldInstallArkapi"],
  check_admin_privileges: [],
  check_and_configure_arkapi: ["installPath"],
  check_arkapi_status: ["installPath"],
  check_arkapi_statuses: ["installPaths"],
  check_arkapi_update: ["installPath"],
  check_aws_certificate_status: [],
  check_elevation_requirement: [],
  check_existing_arkapi_plugins: ["installPath"],
  check_for_app_update: [],
  check_for_updates: ["profileUuid"],
  check_local_bridge_plugin_installed: ["profileUuid"],
  check_player_profile_exists: ["backupId", "installPath"],
  check_plugin_exists_on_servers: ["pluginName", "profileUuids"],
  check_plugin_file_conflicts: ["targetProfileUuids", "pluginName", "fileNames"],
  check_run_cmd_exists: ["installPath"],
  check_server_cache_update_needed: ["cacheDirectory"],
  check_server_executable_exists: ["installPath"],
  check_server_installation_status: ["installPath"],
  check_steamcmd_update_needed: ["cacheDirectory"],
  check_update_before_start_conflict: ["profileUuid", "source"],
  clean_gameusersettings_ini: ["installPath"],
  cleanup_old_crash_events: ["retentionDays"],
  cleanup_stuck_update_sessions: [],
  cleanup_temp_extraction: ["tempPath"],
  clear_old_game_logs: ["days"],
  clear_old_game_logs_for_server: ["profileUuid", "days"],
  clear_rcon_command_history: [],
  clear_server_game_logs: ["profileUuid"],
  clear_steamcmd_app_cache: ["cacheDirectory"],
  clipboard_manager_custom: ["command", "text"],
  configure_arkapi_for_profile: ["profileUuid"],
  confirm_app_close: [],
  confirm_staged_server_wipe: ["profile_uuid"],
  copy_plugin_files_to_servers: ["targetProfileUuids", "pluginName", "sourceFilePaths", "useArkapiExtension"],
  copy_staging_configs_to_active: ["installPath"],
  count_game_logs_for_deletion: ["profileUuid", "days"],
  create_admin_list_firewall_rule: ["port", "protocol"],
  create_alert_message: ["request"],
  create_alert_settings: ["request"],
  create_app_setting: ["setting"],
  create_arkapi_settings: ["request"],
  create_config_scheduled_change: ["request"],
  create_crash_detection_settings: ["request"],
  create_global_group: ["name"],
  create_or_update_firewall: ["request"],
  create_profile: ["profile"],
  create_rcon_command_pool: ["request"],
  create_rcon_preset_command: ["request"],
  create_rcon_scheduled_command: ["request"],
  create_rcon_server_group: ["request"],
  create_scheduled_event: ["request"],
  create_server_backup: ["request"],
  create_server_wipe_schedule: ["profile_uuid", "schedule_type", "schedule_value", "wipe_options", "shutdown_reason", "auto_restart", "backup_before_wipe", "change_map_after_wipe", "map_after_wipe"],
  debug_add_running_servers_to_monitoring: [],
  delete_alert_message: ["id"],
  delete_alert_settings: ["profileUuid"],
  delete_app_setting: ["key"],
  delete_arkapi_settings: ["profileUuid"],
  delete_automated_restart_config: ["profileUuid"],
  delete_automated_shutdown_config: ["profileUuid"],
  delete_config_scheduled_change: ["id"],
  delete_crash_detection_settings: ["profileUuid"],
  delete_global_group: ["name"],
  delete_ini_section: ["installPath", "fileType", "section"],
  delete_mod_files: ["installPath", "modId", "trackingId"],
  delete_multiple_mod_files: ["installPath", "modIds", "trackingId"],
  delete_old_config_scheduler_history: ["days"],
  delete_old_event_scheduler_history: ["days"],
  delete_player_profile_backup: ["backupId"],
  delete_player_server_data_command: ["id"],
  delete_profile: ["uuid"],
  delete_rcon_command_pool: ["id"],
  delete_rcon_preset_command: ["id"],
  delete_rcon_scheduled_command: ["id"],
  delete_rcon_server_group: ["id"],
  delete_scheduled_event: ["id"],
  delete_server_backup: ["profileUuid", "backupFilename"],
  delete_server_wipe_schedule: ["id"],
  delete_startup_settings: ["profileUuid"],
  disable_launch_on_startup: [],
  disable_local_bridge: ["profileUuid"],
  download_and_install_update: [],
  download_steamcmd: ["cacheDirectory"],
  enable_launch_on_startup: [],
  enable_local_bridge: ["profileUuid"],
  ensure_running_servers_monitored: [],
  execute_rcon_command_pool: ["request"],
  execute_rcon_manager_command: ["request"],
  export_content_to_file: ["request"],
  export_data_to_file: ["request"],
  export_to_downloads: ["filename", "content"],
  extract_plugin_zip_to_temp: ["zipPath"],
  fetch_mod_from_curseforge: ["modId"],
  fetch_mods_batch_cached: ["modIds"],
  fetch_official_cosmetic_whitelist: ["source", "currentContent"],
  force_complete_shutdown: ["sessionId"],
  force_regenerate_run_cmd: ["profileUuid"],
  generate_run_cmd_manual: ["installPath", "profileName"],
  get_active_auto_update_sessions: [],
  get_active_bans_command: [],
  get_active_server_wipe_session: ["profileUuid"],
  get_active_shutdown_sessions: [],
  get_admin_privileges_info: [],
  get_alert_messages_by_profile: ["profileUuid"],
  get_alert_settings_by_profile: ["profileUuid"],
  get_all_app_settings: [],
  get_all_auto_update_sessions: [],
  get_all_automated_restart_configs: [],
  get_all_automated_shutdown_configs: [],
  get_all_bans_command: [],
  get_all_crash_events: [],
  get_all_detailed_player_info: [],
  get_all_enabled_crash_detection_settings: [],
  get_all_enabled_server_wipe_schedules: [],
  get_all_maps: [],
  get_all_player_info: [],
  get_all_plugins_across_servers: [],
  get_all_profiles_cpu_affinity: [],
  get_all_profiles_ports: [],
  get_all_running_servers: [],
  get_all_scheduled_events: ["active_only"],
  get_all_server_statuses: [],
  get_all_server_wipe_schedules: [],
  get_all_stored_players_command: [],
  get_all_wipe_sessions: [],
  get_app_backups_directory: [],
  get_app_cache_directory: [],
  get_app_curseforge_api_key: [],
  get_app_install_directory: [],
  get_app_server_shutdown_settings: [],
  get_app_setting_by_key: ["key"],
  get_app_window_behavior_settings: [],
  get_arkapi_plugins: ["installPath"],
  get_arkapi_settings: ["profileUuid"],
  get_auto_update_next_check: [],
  get_auto_update_progress: ["profileUuid"],
  get_auto_update_service_status: [],
  get_auto_update_settings: [],
  get_automated_backup_settings: [],
  get_automated_backup_timing_status: [],
  get_automated_restart_config: ["profileUuid"],
  get_automated_shutdown_config: ["profileUuid"],
  get_backup_cleanup_service_status: [],
  get_backup_cleanup_settings: [],
  get_backup_scope_settings: [],
  get_backup_settings_all: [],
  get_bindable_ips: [],
  get_bindable_ips_detailed: [],
  get_blacklisted_cmdline_arguments: [],
  get_cached_eos_status: [],
  get_cached_mods: [],
  get_cached_online_players_command: [],
  get_cached_online_players_for_server_command: ["profileUuid"],
  get_cached_public_ip: [],
  get_cached_sponsor_partner_data: [],
  get_cached_supporters_data: [],
  get_compression_enabled: [],
  get_config_scheduled_changes: ["active_only"],
  get_config_scheduled_changes_for_profile: ["profile_uuid", "active_only"],
  get_config_scheduler_history: ["change_id", "profile_uuid", "action", "limit", "offset"],
  get_config_scheduler_status: [],
  get_cpu_core_count: [],
  get_cpu_info: [],
  get_crash_detection_settings_by_profile: ["profileUuid"],
  get_crash_events_by_profile: ["profileUuid", "limit"],
  get_current_app_version: [],
  get_database_tables: ["host", "user", "password", "database", "port"],
  get_default_alert_messages: [],
  get_default_discord_appearance: [],
  get_default_server_shutdown_settings: [],
  get_detected_server_ports: ["installPath"],
  get_discord_appearance_settings: [],
  get_discord_button_permissions: [],
  get_discord_service_status: [],
  get_discord_settings: [],
  get_eos_status: [],
  get_event_scheduler_history: ["event_id", "limit", "offset"],
  get_event_scheduler_service_status: [],
  get_excluded_profile_uuids: [],
  get_existing_firewall_rules: ["ruleNamePattern"],
  get_file_stat: ["path"],
  get_firewall_rule_ports: ["ruleName", "protocol"],
  get_firewall_settings: ["profileUuid"],
  get_global_player_backup_storage_usage: [],
  get_latest_arkapi_release: [],
  get_latest_local_bridge_release: [],
  get_local_bridge_config: ["profileUuid"],
  get_local_bridge_plugin_version: ["profileUuid"],
  get_local_bridge_status: ["profileUuid"],
  get_log_cleanup_service_status: [],
  get_log_cleanup_settings: [],
  get_map_by_map_id: ["mapId"],
  get_memory_info: [],
  get_mod_data: ["modId"],
  get_network_info: [],
  get_or_create_arkapi_settings: ["profileUuid"],
  get_pending_ban_queue_command: ["serverUuid"],
  get_player_backup_storage_usage: ["profileUuid"],
  get_player_ban_command: ["eosid", "serverUuid"],
  get_player_count: ["profileUuid"],
  get_player_list: ["profileUuid"],
  get_player_profile_backup_enabled: [],
  get_player_profile_backup_on_connect_setting: [],
  get_player_profile_backup_on_disconnect_setting: [],
  get_player_profile_backup_settings: [],
  get_player_profile_excluded_servers: [],
  get_player_profile_periodic_backup_timing: [],
  get_player_server_data_command: ["eosid"],
  get_processor_groups: [],
  get_profile_cpu_affinity: ["profileUuid"],
  get_profile_name_by_install_path_db: ["installPath"],
  get_profile_process_priority: ["profileUuid"],
  get_profiles_restarting: [],
  get_rcon_command_history: ["profileUuid", "limit", "offset"],
  get_rcon_command_history_for_export: ["profileUuid"],
  get_rcon_command_pools: [],
  get_rcon_config_info: ["profileUuid"],
  get_rcon_connectivity_status: ["profileUuid"],
  get_rcon_connectivity_statuses: ["profileUuids"],
  get_rcon_game_logs: ["profileUuid", "logType", "limit", "offset", "startTimestamp", "endTimestamp"],
  get_rcon_preset_commands: ["includeSystem"],
  get_rcon_scheduled_commands: ["profileUuid", "activeOnly"],
  get_rcon_scheduler_status: [],
  get_rcon_server_profiles: [],
  get_recent_crash_count: ["profileUuid", "windowMinutes"],
  get_restart_queue_status: [],
  get_run_cmd_content: ["installPath"],
  get_scheduled_event: ["id"],
  get_server_cache_info: ["cacheDirectory"],
  get_server_executable_name: ["installPath"],
  get_server_groups: [],
  get_server_process_info: ["trackingId"],
  get_server_resource_usage: ["trackingId"],
  get_server_status: ["trackingId"],
  get_server_status_v2: ["trackingId"],
  get_server_version: ["installPath", "profileName", "profileUuid"],
  get_server_versions: ["installPaths"],
  get_server_wipe_scheduler_status: [],
  get_server_wipe_schedules: ["profileUuid"],
  get_servers_with_arkapi: [],
  get_servers_with_local_bridge_plugin: ["currentProfileUuid"],
  get_servers_with_plugin: ["pluginName", "currentProfileUuid"],
  get_servers_with_specific_plugin: ["pluginName"],
  get_shutdown_progress: ["sessionId"],
  get_shutdown_queue_status: [],
  get_startup_queue_status: [],
  get_startup_settings: ["profileUuid"],
  get_steamcmd_info: ["cacheDirectory"],
  get_steamcmd_install_status: ["cacheDirectory"],
  get_system_info: [],
  get_whitelist_server_port: [],
  get_whitelist_server_status: [],
  get_wipe_sessions: ["profileUuid"],
  handle_context_shortcut: ["shortcut", "targetElement"],
  immediate_shutdown_server: ["profileUuid", "restartOnComplete", "checkForUpdates"],
  import_ini_file: ["installPath", "fileType", "sourcePath"],
  install_ark_server: ["cacheDirectory", "installPath"],
  install_arkapi: ["installPath", "preservePlugins"],
  install_aws_root_certificate: [],
  install_local_bridge_plugin: ["profileUuid"],
  install_plugin_to_servers: ["tempPath", "pluginFolderName", "hasParentFolder", "parentFolderName", "profileUuids", "serversToSkip", "excludedFiles", "loadPluginIfOnline", "loadCommand"],
  is_elevated_instance: [],
  is_game_log_polling_active: ["profileUuid"],
  is_player_banned_command: ["eosid", "serverUuid"],
  is_profile_excluded_from_backup: ["profileUuid"],
  is_profile_excluded_from_player_profile_backup: ["profileUuid"],
  is_profile_restart_in_progress: ["profileUuid"],
  is_profile_shutdown_in_progress: ["profileUuid"],
  is_restart_in_progress: [],
  is_restart_scheduler_running: [],
  is_server_running: ["trackingId"],
  is_server_running_for_profile: ["profileUuid"],
  is_shutdown_in_progress: [],
  is_shutdown_scheduler_running: [],
  is_steamcmd_installed: ["cacheDirectory"],
  is_whitelist_server_running: [],
  kill_server_process: ["profileUuid", "restartOnComplete", "checkForUpdates"],
  list_firewall_settings: [],
  list_global_groups: [],
  list_player_profile_backups: ["profileUuid", "playerEosid"],
  list_profiles: [],
  list_server_backups: ["profileUuid"],
  merge_official_cosmetic_whitelist: ["entriesToAdd", "currentContent"],
  on_config_auto_save: ["installPath"],
  open_backup_file: ["filePath"],
  open_crashstack_directory: ["profileUuid", "crashstackFilename"],
  open_crashstack_file: ["profileUuid", "crashstackFilename"],
  open_plugin_folder: ["folderPath"],
  rcon_execute_command: ["profileUuid", "command"],
  rcon_get_chat: ["profileUuid"],
  rcon_get_game_log: ["profileUuid"],
  rcon_list_players: ["profileUuid"],
  rcon_save_world: ["profileUuid"],
  rcon_server_chat: ["profileUuid", "message"],
  rcon_shutdown_server: ["profileUuid"],
  read_cmdline_config: ["installPath"],
  read_cmdline_configs: ["installPaths"],
  read_cosmetic_whitelist: ["installPath"],
  read_crashstack_file: ["profileUuid", "crashstackFilename"],
  read_dynamic_config: ["installPath"],
  read_global_cosmetic_whitelist: ["groupName"],
  read_global_dynamic_config: ["groupName"],
  read_global_whitelist_data: ["groupName"],
  read_ini_files_raw: ["installPath"],
  read_ini_files_raw_batch: ["installPaths"],
  read_json_file: ["filePath"],
  read_plugin_config: ["installPath", "pluginName"],
  read_server_log: ["installPath"],
  read_single_ini_raw: ["installPath", "fileType"],
  read_whitelist_data: ["installPath"],
  refresh_all_mods_data: ["modIds"],
  refresh_all_server_statuses: [],
  refresh_cached_public_ip: [],
  refresh_eos_status: [],
  refresh_mod_data: ["modId"],
  refresh_player_data: ["profileUuid"],
  refresh_rcon_connectivity_status: ["profileUuid"],
  refresh_server_resource_monitoring: ["trackingId", "profileName"],
  refresh_server_status: ["trackingId"],
  regenerate_all_run_cmds: [],
  regenerate_run_cmd: ["installPath"],
  regenerate_run_cmd_by_profile_uuid: ["profileUuid"],
  regenerate_run_cmd_for_profile: ["installPath"],
  register_server_status: ["trackingId", "profileName", "installPath"],
  register_server_statuses: ["servers"],
  register_server_with_whitelist: ["serverUuid", "installPath"],
  remove_admin_list_firewall_rule: ["port"],
  remove_custom_cmdline_argument: ["installPath", "customArg", "argType"],
  remove_custom_map: ["id"],
  remove_firewall_for_profile: ["profileUuid"],
  remove_plugin_from_servers: ["pluginName", "targetProfileUuids", "unloadCommand", "saveWorldBeforeUnload"],
  remove_server_from_resource_monitoring: ["trackingId"],
  rename_global_group: ["oldName", "newName"],
  request_admin_elevation: [],
  reschedule_auto_update_check: ["newIntervalMinutes"],
  reschedule_player_profile_periodic_backup: ["newIntervalMinutes"],
  reset_scheduled_event: ["id"],
  restart_application: [],
  restore_player_profile: ["request"],
  restore_server_backup: ["profileUuid", "backupFilename", "installPath", "restoreScope"],
  revert_config_change_now: ["change_id"],
  run_manual_backup_cleanup: [],
  run_manual_log_cleanup: [],
  run_player_profile_cleanup: [],
  save_cosmetic_whitelist: ["installPath", "content"],
  save_dynamic_config: ["installPath", "content"],
  save_global_cosmetic_whitelist: ["groupName", "content"],
  save_global_dynamic_config: ["groupName", "content"],
  save_global_whitelist_data: ["groupName", "ids"],
  save_rcon_players_to_database: ["players"],
  save_whitelist_data: ["installPath", "data"],
  send_discord_test_embed: [],
  set_admin_list_firewall_enabled: ["port", "enabled"],
  set_app_backups_directory: ["path"],
  set_app_cache_directory: ["path"],
  set_app_curseforge_api_key: ["apiKey"],
  set_app_server_shutdown_settings: ["settings"],
  set_app_window_behavior_settings: ["settings"],
  set_auto_update_settings: ["settings"],
  set_automated_backup_settings: ["enabled", "scheduleType", "scheduleValue"],
  set_automated_restart_config: ["profileUuid", "config"],
  set_automated_shutdown_config: ["profileUuid", "config"],
  set_backup_cleanup_settings: ["enabled", "retentionDays", "maxBackupCountEnabled", "maxBackupCount"],
  set_backup_scope_settings: ["configFiles", "savedArks", "saveGames"],
  set_compression_enabled: ["enabled"],
  set_discord_settings: ["settings"],
  set_excluded_profile_uuids: ["excludedUuids"],
  set_firewall_enabled_for_profile: ["profileUuid", "enabled"],
  set_log_cleanup_settings: ["enabled", "retentionDays"],
  set_player_profile_backup_enabled: ["enabled"],
  set_player_profile_backup_interval: ["minutes"],
  set_player_profile_backup_on_connect: ["enabled"],
  set_player_profile_backup_on_disconnect: ["enabled"],
  set_player_profile_backup_periodic: ["enabled"],
  set_player_profile_cleanup_enabled: ["enabled"],
  set_player_profile_excluded_servers: ["excludedUuids"],
  set_player_profile_max_backups_per_player: ["max"],
  set_player_profile_retention_days: ["days"],
  set_profile_cpu_affinity: ["profileUuid", "cores"],
  set_profile_process_priority: ["profileUuid", "priority"],
  shell_open: ["path"],
  show_folder_dialog: ["title", "defaultPath"],
  start_auto_update_service: [],
  start_automated_backup_service: [],
  start_backup_cleanup_service: [],
  start_config_scheduler: [],
  start_discord_service: [],
  start_event_scheduler_service: [],
  start_graceful_shutdown: ["profileUuid", "restartOnComplete", "reason", "checkForUpdates"],
  start_log_cleanup_service: [],
  start_manual_update: ["profileUuid", "updateType"],
  start_rcon_scheduler: [],
  start_restart_scheduler: [],
  start_server: ["profileUuid"],
  start_server_resource_monitoring: [],
  start_shutdown_scheduler: [],
  start_system_monitoring: [],
  start_whitelist_server_cmd: ["port"],
  stop_auto_update_service: [],
  stop_automated_backup_service: [],
  stop_backup_cleanup_service: [],
  stop_config_scheduler: [],
  stop_discord_service: [],
  stop_event_scheduler_service: [],
  stop_log_cleanup_service: [],
  stop_rcon_scheduler: [],
  stop_restart_scheduler: [],
  stop_server: ["trackingId"],
  stop_server_resource_monitoring: [],
  stop_shutdown_scheduler: [],
  stop_system_monitoring: [],
  stop_whitelist_server_cmd: [],
  sync_ini_to_servers: ["sourceInstallPath", "fileType", "targetInstallPaths", "createBackup"],
  sync_plugin_config: ["sourceInstallPath", "pluginName", "targetProfileUuids"],
  test_alert_webhook: ["profileUuid", "profileName", "alertType"],
  test_all_rcon_connectivity: [],
  test_database_connection: ["host", "user", "password", "database", "port"],
  test_discord_appearance_webhook: ["webhookUrl", "alertType"],
  test_local_bridge_connection: ["profileUuid"],
  test_multihome_detection: ["profileUuid"],
  test_rcon_connection: ["profileUuid"],
  toggle_config_scheduled_change: ["id", "is_active"],
  toggle_rcon_scheduled_command: ["id", "isActive"],
  toggle_scheduled_event: ["id", "is_active"],
  toggle_server_wipe_schedule: ["id", "enabled"],
  trigger_manual_restart: ["profileUuid"],
  unban_player: ["request"],
  uninstall_arkapi: ["installPath", "deletePlugins"],
  uninstall_local_bridge_plugin: ["profileUuid"],
  unregister_server_from_whitelist: ["serverUuid"],
  unregister_server_status: ["trackingId"],
  update_alert_message: ["id", "request"],
  update_alert_settings: ["profileUuid", "request"],
  update_app_setting: ["key", "update"],
  update_arkapi: ["installPath"],
  update_arkapi_settings: ["profileUuid", "request"],
  update_automated_restart_config: ["profileUuid", "update"],
  update_automated_shutdown_config: ["profileUuid", "update"],
  update_cmdline_argument: ["installPath", "argumentName", "enabled", "value"],
  update_config_scheduled_change: ["request"],
  update_crash_detection_settings: ["profileUuid", "request"],
  update_custom_map: ["id", "mapId", "label", "modId"],
  update_discord_appearance_settings: ["request"],
  update_discord_button_permissions: ["permissions"],
  update_ini_setting: ["installPath", "fileType", "section", "key", "value"],
  update_ini_with_duplicate_keys: ["installPath", "fileType", "section", "updates"],
  update_local_bridge_plugin_multi: ["profileUuids", "useArkapiForUuids"],
  update_map_argument: ["installPath", "mapName"],
  update_multiple_ini_settings: ["installPath", "updates"],
  update_player_audit_notes_command: ["playerId", "auditNotes"],
  update_profile: ["profile"],
  update_rcon_command_pool: ["request"],
  update_rcon_preset_command: ["request", "id"],
  update_rcon_scheduled_command: ["request"],
  update_rcon_server_group: ["request"],
  update_scheduled_event: ["request"],
  update_server_status: ["trackingId", "status"],
  update_server_wipe_schedule: ["id", "schedule_type", "schedule_value", "wipe_options", "shutdown_reason", "auto_restart", "backup_before_wipe", "change_map_after_wipe", "map_after_wipe"],
  update_shutdown_player_count: ["sessionId", "playerCount"],
  update_startup_settings: ["profileUuid", "request"],
  update_steamcmd: ["cacheDirectory"],
  verify_server_files: ["profileUuid"],
  write_plugin_config: ["installPath", "pluginName", "content"],
};
export function call<N extends CommandName>(
  name: N,
  ...args: {} extends ArgsOf<N> ? [ArgsOf<N>?] : [ArgsOf<N>]
): Promise<ReplyOf<N>> {
  return invoke<ReplyOf<N>>(name, (args[0] ?? {}) as Record<string, unknown>);
}
