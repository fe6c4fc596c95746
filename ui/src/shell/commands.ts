// Generated from the back end's records and handlers by the build; do not edit.
import { invoke } from "./invoke";
import type * as C from "./contract";
import type * as R from "./records";
// Each command's arguments and reply.
export interface Commands {
  add_custom_cmdline_argument: { args: { installPath: string; customArg: string; argType: "dash" | "question" }; reply: null };
  add_custom_map: { args: { mapId: string; label: string; modId?: string | null }; reply: C.MapEntry };
  add_server_to_resource_monitoring: { args: { trackingId: string; profileName: string }; reply: null };
  apply_config_change_now: { args: { change_id: number }; reply: null };
  apply_cpu_affinity_by_tracking_id: { args: { trackingId: string }; reply: number };
  apply_cpu_affinity_to_process: { args: { pid: number; cores: number[] }; reply: number };
  auto_start_servers: { args: {}; reply: C.AutoStartResult };
  backup_ini_file: { args: { installPath: string; fileType: string }; reply: string };
  backup_player_profile: { args: { request: C.CreatePlayerBackupRequest }; reply: C.PlayerProfileBackup };
  ban_player: { args: { request: C.BanPlayerRequestInput }; reply: string };
  batch_check_installation_status: { args: { profiles: C.ProfileInstallationCheck[] }; reply: C.ProfileInstallationResult[] };
  build_cmdline_string: { args: { installPath: string }; reply: string };
  build_full_server_command: { args: { installPath: string }; reply: string };
  bulk_shutdown_servers: { args: { options: C.BulkShutdownOptionsInput }; reply: C.BulkShutdownResult };
  bulk_start_servers: { args: { options: C.BulkStartOptions }; reply: C.BulkStartResult };
  cancel_auto_update: { args: { profileUuid: string }; reply: null };
  cancel_graceful_shutdown: { args: { sessionId: string; reason?: string | null }; reply: null };
  cancel_staged_server_wipe: { args: { profile_uuid: string }; reply: null };
  change_install_path: { args: { profileUuid: string; newInstallPath: string; copyConfigs: boolean; copyEntireInstall: boolean; copyPlugins: boolean; shouldInstallArkapi: boolean }; reply: null };
  check_admin_privileges: { args: {}; reply: C.AdminPrivilegesInfo };
  check_and_configure_arkapi: { args: { installPath: string }; reply: boolean };
  check_arkapi_status: { args: { installPath: string }; reply: C.ArkApiStatus };
  check_arkapi_statuses: { args: { installPaths: string[] }; reply: Record<string, C.ArkApiStatus> };
  check_arkapi_update: { args: { installPath: string }; reply: C.ArkApiRelease | null };
  check_aws_certificate_status: { args: {}; reply: C.CertificateStatus };
  check_elevation_requirement: { args: {}; reply: boolean };
  check_existing_arkapi_plugins: { args: { installPath: string }; reply: string[] };
  check_for_app_update: { args: {}; reply: C.AppUpdateInfo };
  check_for_updates: { args: { profileUuid: string }; reply: C.UpdateCheckResult };
  check_local_bridge_plugin_installed: { args: { profileUuid: string }; reply: boolean };
  check_player_profile_exists: { args: { backupId: number; installPath: string }; reply: boolean };
  check_plugin_exists_on_servers: { args: { pluginName: string; profileUuids: string[] }; reply: C.PluginPresence[] };
  check_plugin_file_conflicts: { args: { targetProfileUuids: string[]; pluginName: string; fileNames: string[] }; reply: C.PluginFileConflict[] };
  check_run_cmd_exists: { args: { installPath: string }; reply: boolean };
  check_server_cache_update_needed: { args: { cacheDirectory: string }; reply: boolean };
  check_server_executable_exists: { args: { installPath: string }; reply: boolean };
  check_server_installation_status: { args: { installPath: string }; reply: C.InstallationStatus };
  check_steamcmd_update_needed: { args: { cacheDirectory: string }; reply: boolean };
  check_update_before_start_conflict: { args: { profileUuid: string; source: string }; reply: string | null };
  clean_gameusersettings_ini: { args: { installPath: string }; reply: string[] };
  cleanup_old_crash_events: { args: { retentionDays: number }; reply: number };
  cleanup_stuck_update_sessions: { args: {}; reply: null };
  cleanup_temp_extraction: { args: { tempPath: string }; reply: null };
  clear_old_game_logs: { args: { days: number }; reply: C.RconGameLogResponse };
  clear_old_game_logs_for_server: { args: { profileUuid: string; days: number }; reply: C.RconGameLogResponse };
  clear_rcon_command_history: { args: {}; reply: C.RconManagerResponse<never> };
  clear_server_game_logs: { args: { profileUuid: string }; reply: C.RconGameLogResponse };
  clear_steamcmd_app_cache: { args: { cacheDirectory: string }; reply: null };
  clipboard_manager_custom: { args: { command: string; text?: string | null }; reply: string };
  configure_arkapi_for_profile: { args: { profileUuid: string }; reply: boolean };
  confirm_app_close: { args: {}; reply: null };
  confirm_staged_server_wipe: { args: { profile_uuid: string }; reply: null };
  copy_plugin_files_to_servers: { args: { targetProfileUuids: string[]; pluginName: string; sourceFilePaths: string[]; useArkapiExtension: boolean }; reply: C.PluginCopyResult[] };
  copy_staging_configs_to_active: { args: { installPath: string }; reply: null };
  count_game_logs_for_deletion: { args: { profileUuid: string; days?: number | null }; reply: number };
  create_admin_list_firewall_rule: { args: { port: string; protocol: string }; reply: null };
  create_alert_message: { args: { request: C.CreateAlertMessageRequest }; reply: C.AlertMessage };
  create_alert_settings: { args: { request: C.CreateAlertSettingsRequestInput }; reply: C.AlertSettings };
  create_app_setting: { args: { setting: C.CreateSettingRequest }; reply: C.Setting };
  create_arkapi_settings: { args: { request: C.CreateArkApiSettingsRequest }; reply: C.ArkApiSettings };
  create_config_scheduled_change: { args: { request: C.CreateConfigScheduledChangeRequestInput }; reply: C.ConfigScheduledChange };
  create_crash_detection_settings: { args: { request: C.CreateCrashDetectionSettingsRequestInput }; reply: C.CrashDetectionSettings };
  create_global_group: { args: { name: string }; reply: C.GlobalGroupInfo };
  create_or_update_firewall: { args: { request: C.CreateFirewallRequest }; reply: null };
  create_profile: { args: { profile: C.ProfileInput }; reply: null };
  create_rcon_command_pool: { args: { request: C.CreateCommandPoolRequestInput }; reply: C.RconManagerResponse<number> };
  create_rcon_preset_command: { args: { request: C.CreatePresetRequestInput }; reply: C.RconManagerResponse<number> };
  create_rcon_scheduled_command: { args: { request: C.ScheduleCommandRequestInput }; reply: C.RconManagerResponse<number> };
  create_rcon_server_group: { args: { request: C.CreateServerGroupRequestInput }; reply: C.RconManagerResponse<number> };
  create_scheduled_event: { args: { request: C.CreateScheduledEventRequestInput }; reply: C.ScheduledEvent };
  create_server_backup: { args: { request: C.CreateBackupRequestInput }; reply: C.BackupInfo };
  create_server_wipe_schedule: { args: { profile_uuid: string; schedule_type: string; schedule_value: string; wipe_options: C.WipeOptionsInput; shutdown_reason?: string | null; auto_restart: boolean; backup_before_wipe: boolean; change_map_after_wipe?: boolean | null; map_after_wipe?: string | null }; reply: C.ServerWipeSchedule };
  debug_add_running_servers_to_monitoring: { args: {}; reply: string };
  delete_alert_message: { args: { id: number }; reply: null };
  delete_alert_settings: { args: { profileUuid: string }; reply: null };
  delete_app_setting: { args: { key: string }; reply: null };
  delete_arkapi_settings: { args: { profileUuid: string }; reply: null };
  delete_automated_restart_config: { args: { profileUuid: string }; reply: null };
  delete_automated_shutdown_config: { args: { profileUuid: string }; reply: null };
  delete_config_scheduled_change: { args: { id: number }; reply: null };
  delete_crash_detection_settings: { args: { profileUuid: string }; reply: null };
  delete_global_group: { args: { name: string }; reply: null };
  delete_ini_section: { args: { installPath: string; fileType: string; section: string }; reply: null };
  delete_mod_files: { args: { installPath: string; modId: string; trackingId: string }; reply: boolean };
  delete_multiple_mod_files: { args: { installPath: string; modIds: string[]; trackingId: string }; reply: string[] };
  delete_old_config_scheduler_history: { args: { days: number }; reply: number };
  delete_old_event_scheduler_history: { args: { days: number }; reply: number };
  delete_player_profile_backup: { args: { backupId: number }; reply: string };
  delete_player_server_data_command: { args: { id: number }; reply: boolean };
  delete_profile: { args: { uuid: string }; reply: null };
  delete_rcon_command_pool: { args: { id: number }; reply: C.RconManagerResponse<never> };
  delete_rcon_preset_command: { args: { id: number }; reply: C.RconManagerResponse<never> };
  delete_rcon_scheduled_command: { args: { id: number }; reply: C.RconManagerResponse<never> };
  delete_rcon_server_group: { args: { id: number }; reply: C.RconManagerResponse<never> };
  delete_scheduled_event: { args: { id: number }; reply: null };
  delete_server_backup: { args: { profileUuid: string; backupFilename: string }; reply: null };
  delete_server_wipe_schedule: { args: { id: number }; reply: null };
  delete_startup_settings: { args: { profileUuid: string }; reply: null };
  disable_launch_on_startup: { args: {}; reply: null };
  disable_local_bridge: { args: { profileUuid: string }; reply: null };
  dismiss_interrupted_work: { args: { id: number }; reply: null };
  download_and_install_update: { args: {}; reply: null };
  download_steamcmd: { args: { cacheDirectory: string }; reply: null };
  enable_launch_on_startup: { args: {}; reply: null };
  enable_local_bridge: { args: { profileUuid: string }; reply: unknown };
  ensure_running_servers_monitored: { args: {}; reply: string };
  execute_rcon_command_pool: { args: { request: C.ExecuteCommandPoolRequestInput }; reply: C.RconManagerResponse<unknown> };
  execute_rcon_manager_command: { args: { request: C.ExecuteCommandRequestInput }; reply: R.RconExecution };
  export_content_to_file: { args: { request: C.ExportToFileRequest }; reply: C.ExportResult };
  export_data_to_file: { args: { request: C.ExportDataToFileRequestInput }; reply: C.ExportResult };
  export_to_downloads: { args: { filename: string; content: string }; reply: C.ExportResult };
  extract_plugin_zip_to_temp: { args: { zipPath: string }; reply: C.ExtractedPluginPackage };
  fetch_mod_from_curseforge: { args: { modId: string }; reply: C.CachedModData };
  fetch_mods_batch_cached: { args: { modIds: string[] }; reply: C.CachedModData[] };
  fetch_official_cosmetic_whitelist: { args: { source: string; currentContent: string }; reply: C.CosmeticImportPreview };
  force_complete_shutdown: { args: { sessionId: string }; reply: null };
  force_regenerate_run_cmd: { args: { profileUuid: string }; reply: null };
  generate_run_cmd_manual: { args: { installPath: string; profileName: string }; reply: null };
  get_active_auto_update_sessions: { args: {}; reply: C.AutoUpdateSession[] };
  get_active_bans_command: { args: {}; reply: C.BannedPlayer[] };
  get_active_server_wipe_session: { args: { profileUuid: string }; reply: C.ServerWipeSession | null };
  get_active_shutdown_sessions: { args: {}; reply: C.ShutdownSession[] };
  get_admin_privileges_info: { args: {}; reply: string[] };
  get_alert_messages_by_profile: { args: { profileUuid: string }; reply: C.AlertMessage[] };
  get_alert_settings_by_profile: { args: { profileUuid: string }; reply: C.AlertSettings | null };
  get_all_app_settings: { args: {}; reply: C.Setting[] };
  get_all_auto_update_sessions: { args: {}; reply: C.AutoUpdateSession[] };
  get_all_automated_restart_configs: { args: {}; reply: C.RestartConfigSummary[] };
  get_all_automated_shutdown_configs: { args: {}; reply: C.ShutdownConfigSummary[] };
  get_all_bans_command: { args: {}; reply: C.BannedPlayer[] };
  get_all_crash_events: { args: {}; reply: C.CrashEvent[] };
  get_all_detailed_player_info: { args: {}; reply: C.RconManagerResponse<R.OnlineServerPlayers[]> };
  get_all_enabled_crash_detection_settings: { args: {}; reply: C.CrashDetectionSettings[] };
  get_all_enabled_server_wipe_schedules: { args: {}; reply: C.ServerWipeSchedule[] };
  get_all_maps: { args: {}; reply: C.MapEntry[] };
  get_all_player_info: { args: {}; reply: C.RconManagerResponse<R.OnlineServerPlayers[]> };
  get_all_plugins_across_servers: { args: {}; reply: C.PluginSummary[] };
  get_all_profiles_cpu_affinity: { args: {}; reply: C.ProfileCpuAffinity[] };
  get_all_profiles_ports: { args: {}; reply: C.ProfilePorts[] };
  get_all_running_servers: { args: {}; reply: C.ServerProcessInfo[] };
  get_all_scheduled_events: { args: { active_only?: boolean | null }; reply: C.ScheduledEvent[] };
  get_all_server_statuses: { args: {}; reply: Record<string, C.ServerStatusInfo> };
  get_all_server_wipe_schedules: { args: {}; reply: C.ServerWipeSchedule[] };
  get_all_stored_players_command: { args: {}; reply: C.StoredPlayer[] };
  get_all_wipe_sessions: { args: {}; reply: C.ServerWipeSession[] };
  get_app_backups_directory: { args: {}; reply: string };
  get_app_cache_directory: { args: {}; reply: string };
  get_app_curseforge_api_key: { args: {}; reply: string };
  get_app_install_directory: { args: {}; reply: string };
  get_app_server_shutdown_settings: { args: {}; reply: C.ServerShutdownSettings };
  get_app_setting_by_key: { args: { key: string }; reply: C.Setting | null };
  get_app_window_behavior_settings: { args: {}; reply: C.AppWindowBehaviorSettings };
  get_arkapi_plugins: { args: { installPath: string }; reply: C.ArkApiPlugin[] };
  get_arkapi_settings: { args: { profileUuid: string }; reply: C.ArkApiSettings | null };
  get_auto_update_next_check: { args: {}; reply: number | null };
  get_auto_update_progress: { args: { profileUuid: string }; reply: C.AutoUpdateProgress | null };
  get_auto_update_service_status: { args: {}; reply: boolean };
  get_auto_update_settings: { args: {}; reply: C.AutoUpdateSettings };
  get_automated_backup_settings: { args: {}; reply: C.AutomatedBackupSettings };
  get_automated_backup_timing_status: { args: {}; reply: C.BackupTimingStatus };
  get_automated_restart_config: { args: { profileUuid: string }; reply: C.AutomatedRestart | null };
  get_automated_shutdown_config: { args: { profileUuid: string }; reply: C.AutomatedShutdown | null };
  get_backup_cleanup_service_status: { args: {}; reply: boolean };
  get_backup_cleanup_settings: { args: {}; reply: C.BackupCleanupSettings };
  get_backup_scope_settings: { args: {}; reply: C.BackupScopeSettings };
  get_backup_settings_all: { args: {}; reply: C.BackupSettings };
  get_bindable_ips: { args: {}; reply: string[] };
  get_bindable_ips_detailed: { args: {}; reply: C.BindableIp[] };
  get_blacklisted_cmdline_arguments: { args: {}; reply: string[] };
  get_cached_eos_status: { args: {}; reply: unknown };
  get_cached_mods: { args: {}; reply: C.CachedModData[] };
  get_cached_online_players_command: { args: {}; reply: C.CachedServerPlayers[] };
  get_cached_online_players_for_server_command: { args: { profileUuid: string }; reply: C.CachedServerPlayers | null };
  get_cached_public_ip: { args: {}; reply: string };
  get_cached_sponsor_partner_data: { args: {}; reply: C.SponsorPartnerData | null };
  get_cached_supporters_data: { args: {}; reply: C.SupportersData | null };
  get_compression_enabled: { args: {}; reply: boolean };
  get_config_scheduled_changes: { args: { active_only?: boolean | null }; reply: C.ConfigScheduledChange[] };
  get_config_scheduled_changes_for_profile: { args: { profile_uuid: string; active_only?: boolean | null }; reply: C.ConfigScheduledChange[] };
  get_config_scheduler_history: { args: { change_id?: number | null; profile_uuid?: string | null; action?: string | null; limit?: number | null; offset?: number | null }; reply: C.ConfigSchedulerHistoryEntry[] };
  get_config_scheduler_status: { args: {}; reply: { is_running: boolean } };
  get_cpu_core_count: { args: {}; reply: number };
  get_cpu_info: { args: {}; reply: C.CpuInfo };
  get_crash_detection_settings_by_profile: { args: { profileUuid: string }; reply: C.CrashDetectionSettings | null };
  get_crash_events_by_profile: { args: { profileUuid: string; limit?: number | null }; reply: C.CrashEvent[] };
  get_current_app_version: { args: {}; reply: string };
  get_database_tables: { args: { host: string; user: string; password: string; database: string; port: number }; reply: string[] };
  get_default_alert_messages: { args: {}; reply: unknown };
  get_default_discord_appearance: { args: {}; reply: unknown };
  get_default_server_shutdown_settings: { args: {}; reply: C.ServerShutdownSettings };
  get_detected_server_ports: { args: { installPath: string }; reply: string };
  get_discord_appearance_settings: { args: {}; reply: C.DiscordAppearanceSettings };
  get_discord_button_permissions: { args: {}; reply: C.DiscordButtonPermission[] };
  get_discord_service_status: { args: {}; reply: boolean };
  get_discord_settings: { args: {}; reply: C.DiscordSettings };
  get_eos_status: { args: {}; reply: R.EosStatusRecord };
  get_event_scheduler_history: { args: { event_id?: number | null; limit?: number | null; offset?: number | null }; reply: C.EventSchedulerHistoryEntry[] };
  get_event_scheduler_service_status: { args: {}; reply: { is_running: boolean } };
  get_excluded_profile_uuids: { args: {}; reply: string[] };
  get_existing_firewall_rules: { args: { ruleNamePattern: string }; reply: C.ExistingFirewallRule[] };
  get_file_stat: { args: { path: string }; reply: { size: number } };
  get_firewall_rule_ports: { args: { ruleName: string; protocol: string }; reply: string | null };
  get_firewall_settings: { args: { profileUuid: string }; reply: C.FirewallSettings | null };
  get_global_player_backup_storage_usage: { args: {}; reply: ([string, string, number, number])[] };
  get_interrupted_work: { args: {}; reply: C.InterruptedWork[] };
  get_latest_arkapi_release: { args: {}; reply: C.ArkApiRelease };
  get_latest_local_bridge_release: { args: {}; reply: R.BridgeRelease };
  get_local_bridge_config: { args: { profileUuid: string }; reply: unknown };
  get_local_bridge_plugin_version: { args: { profileUuid: string }; reply: string | null };
  get_local_bridge_status: { args: { profileUuid: string }; reply: R.LocalBridgeStatus };
  get_log_cleanup_service_status: { args: {}; reply: boolean };
  get_log_cleanup_settings: { args: {}; reply: C.LogCleanupSettings };
  get_map_by_map_id: { args: { mapId: string }; reply: C.MapEntry | null };
  get_memory_info: { args: {}; reply: C.MemoryInfo };
  get_mod_data: { args: { modId: string }; reply: C.CachedModData };
  get_network_info: { args: {}; reply: C.NetworkInfo };
  get_or_create_arkapi_settings: { args: { profileUuid: string }; reply: C.ArkApiSettings };
  get_pending_ban_queue_command: { args: { serverUuid: string }; reply: C.BanQueueEntry[] };
  get_player_backup_storage_usage: { args: { profileUuid: string }; reply: ([string, string, number, number])[] };
  get_player_ban_command: { args: { eosid: string; serverUuid: string }; reply: C.BannedPlayer | null };
  get_player_count: { args: { profileUuid: string }; reply: C.PlayerCountResponse };
  get_player_list: { args: { profileUuid: string }; reply: C.PlayerListResponse };
  get_player_profile_backup_enabled: { args: {}; reply: boolean };
  get_player_profile_backup_on_connect_setting: { args: {}; reply: boolean };
  get_player_profile_backup_on_disconnect_setting: { args: {}; reply: boolean };
  get_player_profile_backup_settings: { args: {}; reply: C.BackupSettings };
  get_player_profile_excluded_servers: { args: {}; reply: string[] };
  get_player_profile_periodic_backup_timing: { args: {}; reply: number | null };
  get_player_server_data_command: { args: { eosid: string }; reply: C.PlayerServerData[] };
  get_processor_groups: { args: {}; reply: [number, number][] };
  get_profile_cpu_affinity: { args: { profileUuid: string }; reply: number[] };
  get_profile_name_by_install_path_db: { args: { installPath: string }; reply: string };
  get_profile_process_priority: { args: { profileUuid: string }; reply: string | null };
  get_profiles_restarting: { args: {}; reply: string[] };
  get_rcon_command_history: { args: { profileUuid?: string | null; limit?: number | null; offset?: number | null }; reply: C.RconManagerResponse<C.CommandHistoryEntry[]> };
  get_rcon_command_history_for_export: { args: { profileUuid?: string | null }; reply: C.RconManagerResponse<unknown> };
  get_rcon_command_pools: { args: {}; reply: C.RconManagerResponse<C.CommandPool[]> };
  get_rcon_config_info: { args: { profileUuid: string }; reply: unknown };
  get_rcon_connectivity_status: { args: { profileUuid: string }; reply: C.RconConnectivityResponse };
  get_rcon_connectivity_statuses: { args: { profileUuids: string[] }; reply: Record<string, C.RconConnectivityResponse> };
  get_rcon_game_logs: { args: { profileUuid?: string | null; logType?: string | null; limit?: number | null; offset?: number | null; startTimestamp?: number | null; endTimestamp?: number | null }; reply: C.RconGameLogResponse };
  get_rcon_preset_commands: { args: { includeSystem: boolean }; reply: C.RconManagerResponse<C.PresetCommand[]> };
  get_rcon_scheduled_commands: { args: { profileUuid?: string | null; activeOnly: boolean }; reply: C.RconManagerResponse<C.ScheduledCommand[]> };
  get_rcon_scheduler_status: { args: {}; reply: C.RconManagerResponse<C.RconSchedulerStatus> };
  get_rcon_server_profiles: { args: {}; reply: C.RconManagerResponse<C.RconServerProfile[]> };
  get_recent_crash_count: { args: { profileUuid: string; windowMinutes: number }; reply: number };
  get_restart_impact: { args: {}; reply: string[] };
  get_restart_queue_status: { args: {}; reply: C.RestartQueueEntry[] };
  get_run_cmd_content: { args: { installPath: string }; reply: string };
  get_scheduled_event: { args: { id: number }; reply: C.ScheduledEvent };
  get_server_cache_info: { args: { cacheDirectory: string }; reply: C.ServerCacheInfo };
  get_server_executable_name: { args: { installPath: string }; reply: string };
  get_server_groups: { args: {}; reply: C.RconManagerResponse<C.ServerGroup[]> };
  get_server_process_info: { args: { trackingId: string }; reply: C.ServerProcessInfo | null };
  get_server_resource_usage: { args: { trackingId: string }; reply: C.ServerResourceUsage };
  get_server_status: { args: { trackingId: string }; reply: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying" };
  get_server_status_v2: { args: { trackingId: string }; reply: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying" };
  get_server_version: { args: { installPath: string; profileName: string; profileUuid: string }; reply: string | null };
  get_server_versions: { args: { installPaths: string[] }; reply: Record<string, string | null> };
  get_server_wipe_scheduler_status: { args: {}; reply: C.WipeSchedulerStatus };
  get_server_wipe_schedules: { args: { profileUuid: string }; reply: C.ServerWipeSchedule[] };
  get_servers_with_arkapi: { args: {}; reply: C.ServerWithArkApi[] };
  get_servers_with_local_bridge_plugin: { args: { currentProfileUuid: string }; reply: R.BridgeServer[] };
  get_servers_with_plugin: { args: { pluginName: string; currentProfileUuid: string }; reply: [uuid: string, name: string, installPath: string][] };
  get_servers_with_specific_plugin: { args: { pluginName: string }; reply: C.ServerWithPlugin[] };
  get_shutdown_progress: { args: { sessionId: string }; reply: C.ShutdownProgress };
  get_shutdown_queue_status: { args: {}; reply: C.ShutdownQueueEntry[] };
  get_startup_queue_status: { args: {}; reply: string[] };
  get_startup_settings: { args: { profileUuid: string }; reply: C.StartupSettings | null };
  get_steamcmd_info: { args: { cacheDirectory: string }; reply: C.SteamCmdInfo };
  get_steamcmd_install_status: { args: { cacheDirectory: string }; reply: C.SteamCmdInstallStatus };
  get_system_info: { args: {}; reply: C.SystemStats };
  get_whitelist_server_port: { args: {}; reply: number };
  get_whitelist_server_status: { args: {}; reply: [boolean, number] };
  get_wipe_sessions: { args: { profileUuid: string }; reply: C.ServerWipeSession[] };
  handle_context_shortcut: { args: { shortcut: string; targetElement?: string | null }; reply: null };
  immediate_shutdown_server: { args: { profileUuid: string; restartOnComplete: boolean; checkForUpdates: boolean }; reply: null };
  import_ini_file: { args: { installPath: string; fileType: string; sourcePath: string }; reply: string };
  install_ark_server: { args: { cacheDirectory: string; installPath: string }; reply: null };
  install_arkapi: { args: { installPath: string; preservePlugins: string[] }; reply: null };
  install_aws_root_certificate: { args: {}; reply: C.CertificateInstallResult };
  install_local_bridge_plugin: { args: { profileUuid: string }; reply: null };
  install_plugin_to_servers: { args: { tempPath: string; pluginFolderName: string; hasParentFolder: boolean; parentFolderName?: string | null; profileUuids: string[]; serversToSkip: string[]; excludedFiles: string[]; loadPluginIfOnline: boolean; loadCommand?: string | null }; reply: C.PluginInstallResult[] };
  is_elevated_instance: { args: {}; reply: boolean };
  is_game_log_polling_active: { args: { profileUuid: string }; reply: boolean };
  is_player_banned_command: { args: { eosid: string; serverUuid: string }; reply: boolean };
  is_profile_excluded_from_backup: { args: { profileUuid: string }; reply: boolean };
  is_profile_excluded_from_player_profile_backup: { args: { profileUuid: string }; reply: boolean };
  is_profile_restart_in_progress: { args: { profileUuid: string }; reply: boolean };
  is_profile_shutdown_in_progress: { args: { profileUuid: string }; reply: boolean };
  is_restart_in_progress: { args: {}; reply: boolean };
  is_restart_scheduler_running: { args: {}; reply: boolean };
  is_server_running: { args: { trackingId: string }; reply: boolean };
  is_server_running_for_profile: { args: { profileUuid: string }; reply: boolean };
  is_shutdown_in_progress: { args: {}; reply: boolean };
  is_shutdown_scheduler_running: { args: {}; reply: boolean };
  is_steamcmd_installed: { args: { cacheDirectory: string }; reply: boolean };
  is_whitelist_server_running: { args: {}; reply: boolean };
  kill_server_process: { args: { profileUuid: string; restartOnComplete: boolean; checkForUpdates: boolean }; reply: null };
  list_firewall_settings: { args: {}; reply: C.FirewallSettings[] };
  list_global_groups: { args: {}; reply: C.GlobalGroupInfo[] };
  list_player_profile_backups: { args: { profileUuid: string; playerEosid: string }; reply: C.PlayerProfileBackup[] };
  list_profiles: { args: {}; reply: C.Profile[] };
  list_server_backups: { args: { profileUuid: string }; reply: C.BackupInfo[] };
  merge_official_cosmetic_whitelist: { args: { entriesToAdd: C.CosmeticEntry[]; currentContent: string }; reply: string };
  on_config_auto_save: { args: { installPath: string }; reply: null };
  open_backup_file: { args: { filePath: string }; reply: null };
  open_crashstack_directory: { args: { profileUuid: string; crashstackFilename: string }; reply: null };
  open_crashstack_file: { args: { profileUuid: string; crashstackFilename: string }; reply: null };
  open_plugin_folder: { args: { folderPath: string }; reply: null };
  rcon_execute_command: { args: { profileUuid: string; command: string }; reply: C.RconCommandResponse };
  rcon_get_chat: { args: { profileUuid: string }; reply: C.RconCommandResponse };
  rcon_get_game_log: { args: { profileUuid: string }; reply: C.RconCommandResponse };
  rcon_list_players: { args: { profileUuid: string }; reply: C.RconPlayerListResult };
  rcon_save_world: { args: { profileUuid: string }; reply: C.RconCommandResponse };
  rcon_server_chat: { args: { profileUuid: string; message: string }; reply: C.RconCommandResponse };
  rcon_shutdown_server: { args: { profileUuid: string }; reply: C.RconCommandResponse };
  read_cmdline_config: { args: { installPath: string }; reply: C.CommandLineConfig };
  read_cmdline_configs: { args: { installPaths: string[] }; reply: Record<string, C.CommandLineConfig | null> };
  read_cosmetic_whitelist: { args: { installPath: string }; reply: C.FileContentResult };
  read_crashstack_file: { args: { profileUuid: string; crashstackFilename: string }; reply: string };
  read_dynamic_config: { args: { installPath: string }; reply: C.FileContentResult };
  read_global_cosmetic_whitelist: { args: { groupName: string }; reply: C.FileContentResult };
  read_global_dynamic_config: { args: { groupName: string }; reply: C.FileContentResult };
  read_global_whitelist_data: { args: { groupName: string }; reply: string[] };
  read_ini_files_raw: { args: { installPath: string }; reply: R.IniFilesRaw };
  read_ini_files_raw_batch: { args: { installPaths: string[] }; reply: Record<string, R.IniFilesRaw> };
  read_json_file: { args: { filePath: string }; reply: C.JsonFileReadResult };
  read_plugin_config: { args: { installPath: string; pluginName: string }; reply: string };
  read_server_log: { args: { installPath: string }; reply: string };
  read_single_ini_raw: { args: { installPath: string; fileType: string }; reply: { content: string; sections: { name: string; settings: Record<string, string[]> }[] } };
  read_whitelist_data: { args: { installPath: string }; reply: C.WhitelistData };
  refresh_all_mods_data: { args: { modIds: string[] }; reply: C.CachedModData[] };
  refresh_all_server_statuses: { args: {}; reply: null };
  refresh_cached_public_ip: { args: {}; reply: string };
  refresh_eos_status: { args: {}; reply: unknown };
  refresh_mod_data: { args: { modId: string }; reply: C.CachedModData };
  refresh_player_data: { args: { profileUuid: string }; reply: null };
  refresh_rcon_connectivity_status: { args: { profileUuid: string }; reply: C.RconConnectivityResponse };
  refresh_server_resource_monitoring: { args: { trackingId: string; profileName: string }; reply: null };
  refresh_server_status: { args: { trackingId: string }; reply: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying" };
  regenerate_all_run_cmds: { args: {}; reply: null };
  regenerate_run_cmd: { args: { installPath: string }; reply: null };
  regenerate_run_cmd_by_profile_uuid: { args: { profileUuid: string }; reply: null };
  regenerate_run_cmd_for_profile: { args: { installPath: string }; reply: null };
  register_server_status: { args: { trackingId: string; profileName: string; installPath?: string | null }; reply: null };
  register_server_statuses: { args: { servers: C.ServerStatusRegistrationInput[] }; reply: null };
  register_server_with_whitelist: { args: { serverUuid: string; installPath: string }; reply: null };
  remove_admin_list_firewall_rule: { args: { port: string }; reply: null };
  remove_custom_cmdline_argument: { args: { installPath: string; customArg: string; argType: "dash" | "question" }; reply: null };
  remove_custom_map: { args: { id: number }; reply: boolean };
  remove_firewall_for_profile: { args: { profileUuid: string }; reply: null };
  remove_plugin_from_servers: { args: { pluginName: string; targetProfileUuids: string[]; unloadCommand?: string | null; saveWorldBeforeUnload: boolean }; reply: C.PluginRemovalResult[] };
  remove_server_from_resource_monitoring: { args: { trackingId: string }; reply: null };
  rename_global_group: { args: { oldName: string; newName: string }; reply: null };
  request_admin_elevation: { args: {}; reply: C.ElevationResult };
  reschedule_auto_update_check: { args: { newIntervalMinutes: number }; reply: null };
  reschedule_player_profile_periodic_backup: { args: { newIntervalMinutes: number }; reply: null };
  reset_scheduled_event: { args: { id: number }; reply: C.ScheduledEvent };
  restart_application: { args: {}; reply: null };
  restore_player_profile: { args: { request: C.RestorePlayerProfileRequest }; reply: string };
  restore_server_backup: { args: { profileUuid: string; backupFilename: string; installPath: string; restoreScope?: string | null }; reply: null };
  revert_config_change_now: { args: { change_id: number }; reply: null };
  run_manual_backup_cleanup: { args: {}; reply: [number, number] };
  run_manual_log_cleanup: { args: {}; reply: number };
  run_player_profile_cleanup: { args: {}; reply: string };
  save_cosmetic_whitelist: { args: { installPath: string; content: string }; reply: null };
  save_dynamic_config: { args: { installPath: string; content: string }; reply: null };
  save_global_cosmetic_whitelist: { args: { groupName: string; content: string }; reply: null };
  save_global_dynamic_config: { args: { groupName: string; content: string }; reply: null };
  save_global_whitelist_data: { args: { groupName: string; ids: string[] }; reply: null };
  save_rcon_players_to_database: { args: { players: C.PlayerSyncDataInput[] }; reply: C.RconManagerResponse<number> };
  save_whitelist_data: { args: { installPath: string; data: C.WhitelistSaveRequestInput }; reply: null };
  send_discord_test_embed: { args: {}; reply: null };
  set_admin_list_firewall_enabled: { args: { port: string; enabled: boolean }; reply: null };
  set_app_backups_directory: { args: { path: string }; reply: null };
  set_app_cache_directory: { args: { path: string }; reply: null };
  set_app_curseforge_api_key: { args: { apiKey: string }; reply: null };
  set_app_server_shutdown_settings: { args: { settings: C.ServerShutdownSettings }; reply: null };
  set_app_window_behavior_settings: { args: { settings: C.AppWindowBehaviorSettings }; reply: null };
  set_auto_update_settings: { args: { settings: C.AutoUpdateSettings }; reply: null };
  set_automated_backup_settings: { args: { enabled: boolean; scheduleType: string; scheduleValue: string }; reply: null };
  set_automated_restart_config: { args: { profileUuid: string; config: C.CreateAutomatedRestartRequestInput }; reply: C.AutomatedRestart };
  set_automated_shutdown_config: { args: { profileUuid: string; config: C.CreateAutomatedShutdownRequestInput }; reply: C.AutomatedShutdown };
  set_backup_cleanup_settings: { args: { enabled: boolean; retentionDays: number; maxBackupCountEnabled: boolean; maxBackupCount: number }; reply: null };
  set_backup_scope_settings: { args: { configFiles: boolean; savedArks: boolean; saveGames: boolean }; reply: null };
  set_compression_enabled: { args: { enabled: boolean }; reply: null };
  set_discord_settings: { args: { settings: C.UpdateDiscordSettingsRequestInput }; reply: C.DiscordSettings };
  set_excluded_profile_uuids: { args: { excludedUuids: string[] }; reply: null };
  set_firewall_enabled_for_profile: { args: { profileUuid: string; enabled: boolean }; reply: null };
  set_log_cleanup_settings: { args: { enabled: boolean; retentionDays: number }; reply: null };
  set_player_profile_backup_enabled: { args: { enabled: boolean }; reply: null };
  set_player_profile_backup_interval: { args: { minutes: number }; reply: null };
  set_player_profile_backup_on_connect: { args: { enabled: boolean }; reply: null };
  set_player_profile_backup_on_disconnect: { args: { enabled: boolean }; reply: null };
  set_player_profile_backup_periodic: { args: { enabled: boolean }; reply: null };
  set_player_profile_cleanup_enabled: { args: { enabled: boolean }; reply: null };
  set_player_profile_excluded_servers: { args: { excludedUuids: string[] }; reply: null };
  set_player_profile_max_backups_per_player: { args: { max: number }; reply: null };
  set_player_profile_retention_days: { args: { days: number }; reply: null };
  set_profile_cpu_affinity: { args: { profileUuid: string; cores: number[] }; reply: null };
  set_profile_process_priority: { args: { profileUuid: string; priority?: string | null }; reply: null };
  shell_open: { args: { path: string }; reply: null };
  show_folder_dialog: { args: { title: string; defaultPath: string }; reply: string };
  start_auto_update_service: { args: {}; reply: null };
  start_automated_backup_service: { args: {}; reply: null };
  start_backup_cleanup_service: { args: {}; reply: null };
  start_config_scheduler: { args: {}; reply: null };
  start_discord_service: { args: {}; reply: null };
  start_event_scheduler_service: { args: {}; reply: null };
  start_graceful_shutdown: { args: { profileUuid: string; restartOnComplete: boolean; reason?: string | null; checkForUpdates: boolean }; reply: string };
  start_log_cleanup_service: { args: {}; reply: null };
  start_manual_update: { args: { profileUuid: string; updateType: string }; reply: null };
  start_rcon_scheduler: { args: {}; reply: C.RconManagerResponse<never> };
  start_restart_scheduler: { args: {}; reply: null };
  start_server: { args: { profileUuid: string }; reply: null };
  start_server_resource_monitoring: { args: {}; reply: null };
  start_shutdown_scheduler: { args: {}; reply: null };
  start_system_monitoring: { args: {}; reply: null };
  start_whitelist_server_cmd: { args: { port: number }; reply: string };
  stop_auto_update_service: { args: {}; reply: null };
  stop_automated_backup_service: { args: {}; reply: null };
  stop_backup_cleanup_service: { args: {}; reply: null };
  stop_config_scheduler: { args: {}; reply: null };
  stop_discord_service: { args: {}; reply: null };
  stop_event_scheduler_service: { args: {}; reply: null };
  stop_log_cleanup_service: { args: {}; reply: null };
  stop_rcon_scheduler: { args: {}; reply: C.RconManagerResponse<never> };
  stop_restart_scheduler: { args: {}; reply: null };
  stop_server: { args: { trackingId: string }; reply: null };
  stop_server_resource_monitoring: { args: {}; reply: null };
  stop_shutdown_scheduler: { args: {}; reply: null };
  stop_system_monitoring: { args: {}; reply: null };
  stop_whitelist_server_cmd: { args: {}; reply: string };
  sync_ini_to_servers: { args: { sourceInstallPath: string; fileType: string; targetInstallPaths: string[]; createBackup: boolean }; reply: C.IniSyncResult };
  sync_plugin_config: { args: { sourceInstallPath: string; pluginName: string; targetProfileUuids: string[] }; reply: [number, string[]] };
  test_alert_webhook: { args: { profileUuid: string; profileName: string; alertType: string }; reply: null };
  test_all_rcon_connectivity: { args: {}; reply: C.RconManagerResponse<unknown> };
  test_database_connection: { args: { host: string; user: string; password: string; database: string; port: number }; reply: string };
  test_discord_appearance_webhook: { args: { webhookUrl: string; alertType: string }; reply: null };
  test_local_bridge_connection: { args: { profileUuid: string }; reply: boolean };
  test_multihome_detection: { args: { profileUuid: string }; reply: unknown };
  test_rcon_connection: { args: { profileUuid: string }; reply: C.RconCommandResponse };
  toggle_config_scheduled_change: { args: { id: number; is_active: boolean }; reply: C.ConfigScheduledChange };
  toggle_rcon_scheduled_command: { args: { id: number; isActive: boolean }; reply: C.RconManagerResponse<never> };
  toggle_scheduled_event: { args: { id: number; is_active: boolean }; reply: C.ScheduledEvent };
  toggle_server_wipe_schedule: { args: { id: number; enabled: boolean }; reply: C.ServerWipeSchedule };
  trigger_manual_restart: { args: { profileUuid: string }; reply: string };
  unban_player: { args: { request: C.UnbanPlayerRequest }; reply: string };
  uninstall_arkapi: { args: { installPath: string; deletePlugins: boolean }; reply: null };
  uninstall_local_bridge_plugin: { args: { profileUuid: string }; reply: null };
  unregister_server_from_whitelist: { args: { serverUuid: string }; reply: null };
  unregister_server_status: { args: { trackingId: string }; reply: null };
  update_alert_message: { args: { id: number; request: C.UpdateAlertMessageRequest }; reply: C.AlertMessage };
  update_alert_settings: { args: { profileUuid: string; request: C.UpdateAlertSettingsRequestInput }; reply: C.AlertSettings };
  update_app_setting: { args: { key: string; update: C.UpdateSettingRequest }; reply: C.Setting };
  update_arkapi: { args: { installPath: string }; reply: null };
  update_arkapi_settings: { args: { profileUuid: string; request: C.UpdateArkApiSettingsRequest }; reply: C.ArkApiSettings };
  update_automated_restart_config: { args: { profileUuid: string; update: C.UpdateAutomatedRestartRequestInput }; reply: C.AutomatedRestart };
  update_automated_shutdown_config: { args: { profileUuid: string; update: C.UpdateAutomatedShutdownRequestInput }; reply: C.AutomatedShutdown };
  update_cmdline_argument: { args: { installPath: string; argumentName: string; enabled: boolean; value?: string | null }; reply: null };
  update_config_scheduled_change: { args: { request: C.UpdateConfigScheduledChangeRequestInput }; reply: C.ConfigScheduledChange };
  update_crash_detection_settings: { args: { profileUuid: string; request: C.UpdateCrashDetectionSettingsRequestInput }; reply: C.CrashDetectionSettings };
  update_custom_map: { args: { id: number; mapId: string; label: string; modId?: string | null }; reply: boolean };
  update_discord_appearance_settings: { args: { request: C.UpdateDiscordAppearanceRequestInput }; reply: C.DiscordAppearanceSettings };
  update_discord_button_permissions: { args: { permissions: C.UpdateButtonPermissionRequestInput[] }; reply: C.DiscordButtonPermission[] };
  update_ini_setting: { args: { installPath: string; fileType: string; section: string; key: string; value: string }; reply: null };
  update_ini_with_duplicate_keys: { args: { installPath: string; fileType: string; section: string; updates: C.KeyValueUpdate[] }; reply: null };
  update_local_bridge_plugin_multi: { args: { profileUuids: string[]; useArkapiForUuids: string[] }; reply: R.BridgeUpdateResult[] };
  update_map_argument: { args: { installPath: string; mapName: string }; reply: null };
  update_multiple_ini_settings: { args: { installPath: string; updates: string[][] }; reply: null };
  update_player_audit_notes_command: { args: { playerId: number; auditNotes?: string | null }; reply: null };
  update_profile: { args: { profile: C.ProfileInput }; reply: null };
  update_rcon_command_pool: { args: { request: C.UpdateCommandPoolRequestInput }; reply: C.RconManagerResponse<never> };
  update_rcon_preset_command: { args: { request: C.CreatePresetRequestInput; id: number }; reply: C.RconManagerResponse<never> };
  update_rcon_scheduled_command: { args: { request: C.UpdateScheduleCommandRequestInput }; reply: C.RconManagerResponse<number> };
  update_rcon_server_group: { args: { request: C.UpdateServerGroupRequestInput }; reply: C.RconManagerResponse<never> };
  update_scheduled_event: { args: { request: C.UpdateScheduledEventRequestInput }; reply: C.ScheduledEvent };
  update_server_status: { args: { trackingId: string; status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying" }; reply: null };
  update_server_wipe_schedule: { args: { id: number; schedule_type: string; schedule_value: string; wipe_options: C.WipeOptionsInput; shutdown_reason?: string | null; auto_restart: boolean; backup_before_wipe: boolean; change_map_after_wipe?: boolean | null; map_after_wipe?: string | null }; reply: C.ServerWipeSchedule };
  update_shutdown_player_count: { args: { sessionId: string; playerCount: number }; reply: boolean };
  update_startup_settings: { args: { profileUuid: string; request: C.UpdateStartupSettingsRequestInput }; reply: null };
  update_steamcmd: { args: { cacheDirectory: string }; reply: null };
  verify_server_files: { args: { profileUuid: string }; reply: null };
  write_plugin_config: { args: { installPath: string; pluginName: string; content: string }; reply: null };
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
  dismiss_interrupted_work: ["id"],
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
  get_interrupted_work: [],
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
  get_restart_impact: [],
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
