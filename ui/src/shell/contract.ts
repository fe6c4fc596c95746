// Generated from the back end's records and handlers by the build; do not edit.
// The records that command arguments and replies and event payloads carry, as the back end
// writes them; <Name>Input is the form it reads where that differs (fields it fills in when
// they are left out). Written as type literals, not interfaces, so that a record is also a
// Record<string, unknown> where a page reads its fields by name.
// The value sets that pages key their tables by: the names of a back-end enumeration.
export type BackupScheduleType = "interval" | "daily" | "cron";
export type CommandScheduleType = "one_time" | "interval" | "daily" | "cron" | "startup" | "shutdown";
export type LongWorkKind = "install" | "verify" | "update" | "steamcmd_install" | "framework_install" | "plugin_install" | "backup" | "restore" | "copy" | "sync" | "wipe";
export type PanelMode = "channel" | "forum_thread";
export type ScheduleType = "weekly" | "interval" | "daily" | "cron";
export type WipeScheduleType = "one_time" | "interval" | "daily" | "cron";
export type AdminPrivilegesInfo = {
  is_elevated: boolean;
  can_request_elevation: boolean;
  current_user: string;
};
export type AffiliatePartner = {
  name: string;
  description: string;
  url: string;
  image_url: string;
  promo_code: string;
  promo_link: string;
};
export type AffiliatePartnerInput = {
  name: string;
  description: string;
  url: string;
  image_468x60px: string;
  promo_code: string;
  promo_link: string;
};
export type AlertMessage = {
  id: number;
  alert_type: string;
  title: string;
  message: string;
  created_at: string;
  updated_at: string;
};
export type AlertSettings = {
  id: number;
  profile_uuid: string;
  discord_webhook_url: string | null;
  ifttt_webhook_key: string | null;
  ifttt_event_name: string | null;
  make_webhook_url: string | null;
  enabled: boolean;
  server_prefix: string | null;
  created_at: string;
  updated_at: string;
};
export type AlertSettingsInput = {
  id: number;
  profile_uuid: string;
  discord_webhook_url?: string | null;
  ifttt_webhook_key?: string | null;
  ifttt_event_name?: string | null;
  make_webhook_url?: string | null;
  enabled: boolean;
  server_prefix?: string | null;
  created_at: string;
  updated_at: string;
};
export type AppUpdateInfo = {
  available: boolean;
  current_version: string;
  latest_version: string | null;
  body: string | null;
  date: string | null;
  is_prerelease: boolean;
};
export type AppUpdateInfoInput = {
  available: boolean;
  current_version: string;
  latest_version?: string | null;
  body?: string | null;
  date?: string | null;
  is_prerelease: boolean;
};
export type AppWindowBehaviorSettings = {
  minimize_to_tray: boolean;
  close_to_tray_option: boolean;
  auto_start_servers_enabled: boolean;
  auto_start_excluded_profiles: string[];
  launch_on_windows_startup_enabled: boolean;
  opt_in_beta_updates: boolean;
  show_admin_badge: boolean;
  show_eos_badge: boolean;
  show_steamcmd_badge: boolean;
  show_plugin_update_badge: boolean;
  show_player_count_badge: boolean;
};
export type ArkApiPlugin = {
  name: string;
  full_name: string;
  description: string;
  version: string;
  min_api_version: string;
  has_config: boolean;
  folder_path: string;
};
export type ArkApiRelease = {
  tag_name: string;
  name: string;
  download_url: string;
};
export type ArkApiSettings = {
  id: number;
  profile_uuid: string;
  use_broadcast_command: boolean;
  created_at: string;
  updated_at: string;
};
export type ArkApiStatus = {
  is_installed: boolean;
  version: string | null;
  install_path: string | null;
};
export type ArkApiStatusInput = {
  is_installed: boolean;
  version?: string | null;
  install_path?: string | null;
};
export type AutoStartResult = {
  started: string[];
  skipped: string[];
  failed: string[];
};
export type AutoUpdateCompletedEvent = {
  error: string | null;
  profile_uuid: string;
  success: boolean;
};
export type AutoUpdateCompletedEventInput = {
  error?: string | null;
  profile_uuid: string;
  success: boolean;
};
export type AutoUpdateProgress = {
  session: AutoUpdateSession;
  current_message: string;
  progress_percentage: number;
  stage_description: string;
};
export type AutoUpdateProgressInput = {
  session: AutoUpdateSessionInput;
  current_message: string;
  progress_percentage: number;
  stage_description: string;
};
export type AutoUpdateSession = {
  id: number;
  profile_uuid: string;
  tracking_id: string;
  update_type: string;
  start_time: number;
  total_duration_seconds: number;
  is_active: boolean;
  current_stage: string;
  updated_mods: string | null;
  previous_build_id: string | null;
  new_build_id: string | null;
  error_message: string | null;
  trigger_source: string | null;
};
export type AutoUpdateSessionInput = {
  id: number;
  profile_uuid: string;
  tracking_id: string;
  update_type: string;
  start_time: number;
  total_duration_seconds: number;
  is_active: boolean;
  current_stage: string;
  updated_mods?: string | null;
  previous_build_id?: string | null;
  new_build_id?: string | null;
  error_message?: string | null;
  trigger_source?: string | null;
};
export type AutoUpdateSettings = {
  enabled: boolean;
  check_interval_minutes: number;
  game_updates_enabled: boolean;
  mod_updates_enabled: boolean;
  game_update_message: string;
  mod_update_message: string;
  combined_update_message: string;
  excluded_profile_uuids: string[];
};
export type AutomatedBackupCompletedEvent = {
  backup_info: BackupInfo;
  profile_name: string;
  profile_uuid: string;
};
export type AutomatedBackupCompletedEventInput = {
  backup_info: BackupInfoInput;
  profile_name: string;
  profile_uuid: string;
};
export type AutomatedBackupFailedEvent = {
  error: string;
  profile_name: string;
  profile_uuid: string;
  retry_count: number;
};
export type AutomatedBackupServiceStartedEvent = {
  interval_minutes: number;
  next_backup_timestamp: number;
  schedule_type: string;
};
export type AutomatedBackupSettings = {
  enabled: boolean;
  schedule_type: string;
  schedule_value: string;
  interval_minutes: number;
  is_running: boolean;
};
export type AutomatedBackupStartedEvent = {
  profile_name: string;
  profile_uuid: string;
};
export type AutomatedBackupTimingHeartbeatEvent = {
  current_timestamp: number;
  next_backup_timestamp: number;
  seconds_until_next: number;
};
export type AutomatedBackupTimingUpdateEvent = {
  next_backup_timestamp: number;
  schedule_type: string;
};
export type AutomatedRestart = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  schedule_type: ScheduleType;
  schedule_value: string;
  restart_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason: string | null;
  skip_if_offline: boolean;
  update_before_start: boolean;
  created_at: string;
  updated_at: string;
};
export type AutomatedRestartInput = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  schedule_type: ScheduleType;
  schedule_value: string;
  restart_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason?: string | null;
  skip_if_offline: boolean;
  update_before_start: boolean;
  created_at: string;
  updated_at: string;
};
export type AutomatedShutdown = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  schedule_type: ScheduleType;
  schedule_value: string;
  shutdown_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason: string | null;
  check_for_updates: boolean;
  created_at: string;
  updated_at: string;
};
export type AutomatedShutdownInput = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  schedule_type: ScheduleType;
  schedule_value: string;
  shutdown_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason?: string | null;
  check_for_updates: boolean;
  created_at: string;
  updated_at: string;
};
export type BackupCleanupCompletedEvent = {
  cleaned_count: number;
  cleaned_size_bytes: number;
  retention_days: number;
};
export type BackupCleanupSettings = {
  enabled: boolean;
  retention_days: number;
  max_backup_count_enabled: boolean;
  max_backup_count: number;
};
export type BackupInfo = {
  filename: string;
  display_name: string;
  created_at: string;
  size_bytes: number;
  size_formatted: string;
  file_path: string;
  description: string | null;
};
export type BackupInfoInput = {
  filename: string;
  display_name: string;
  created_at: string;
  size_bytes: number;
  size_formatted: string;
  file_path: string;
  description?: string | null;
};
export type BackupScopeSettings = {
  config_files: boolean;
  saved_arks: boolean;
  save_games: boolean;
};
export type BackupSettings = {
  id: number;
  backups_directory: string;
  automated_backups_enabled: boolean;
  automated_backups_interval_minutes: number;
  backup_cleanup_enabled: boolean;
  backup_cleanup_retention_days: number;
  backup_cleanup_max_backup_count_enabled: boolean;
  backup_cleanup_max_backup_count: number;
  excluded_profile_uuids: string[];
  compression_enabled: boolean;
  automated_backups_schedule_type: string;
  automated_backups_schedule_value: string;
  player_profile_backups_enabled: boolean;
  player_profile_backup_on_connect: boolean;
  player_profile_backup_on_disconnect: boolean;
  player_profile_backup_periodic: boolean;
  player_profile_backup_interval_minutes: number;
  player_profile_retention_days: number;
  player_profile_max_backups_per_player: number;
  player_profile_excluded_profile_uuids: string[];
  player_profile_cleanup_enabled: boolean;
  backup_config_files: boolean;
  backup_saved_arks: boolean;
  backup_save_games: boolean;
};
export type BackupTimingStatus = {
  is_running: boolean;
  enabled: boolean;
  schedule_type: string;
  schedule_value: string;
  interval_minutes: number;
  next_backup_timestamp: number | null;
  seconds_until_next: number | null;
};
export type BackupTimingStatusInput = {
  is_running: boolean;
  enabled: boolean;
  schedule_type: string;
  schedule_value: string;
  interval_minutes: number;
  next_backup_timestamp?: number | null;
  seconds_until_next?: number | null;
};
export type BanCommandExecutedEvent = {
  command: string;
  eosid: string;
  server_uuid: string;
  success: boolean;
};
export type BanPlayerRequest = {
  player_name: string;
  eosid: string;
  ban_reason: string | null;
  ban_duration: number | null;
  is_permanent: boolean;
  server_uuids: string[];
};
export type BanPlayerRequestInput = {
  player_name: string;
  eosid: string;
  ban_reason?: string | null;
  ban_duration?: number | null;
  is_permanent: boolean;
  server_uuids: string[];
};
export type BanQueueEntry = {
  id: number;
  eosid: string;
  server_uuid: string;
  command_type: string;
  queued_at: number;
  status: string;
  error_message: string | null;
  retry_count: number;
};
export type BanQueueEntryInput = {
  id: number;
  eosid: string;
  server_uuid: string;
  command_type: string;
  queued_at: number;
  status: string;
  error_message?: string | null;
  retry_count: number;
};
export type BannedPlayer = {
  id: number;
  player_name: string;
  eosid: string;
  ban_reason: string | null;
  banned_at: number;
  banned_until: number | null;
  is_permanent: boolean;
  banned_by: string;
  server_uuids: string;
  is_active: boolean;
};
export type BannedPlayerInput = {
  id: number;
  player_name: string;
  eosid: string;
  ban_reason?: string | null;
  banned_at: number;
  banned_until?: number | null;
  is_permanent: boolean;
  banned_by: string;
  server_uuids: string;
  is_active: boolean;
};
export type BannedPlayerKickedEvent = {
  ban_reason: string | null;
  eosid: string;
  player_name: string;
  server_uuid: string;
};
export type BannedPlayerKickedEventInput = {
  ban_reason?: string | null;
  eosid: string;
  player_name: string;
  server_uuid: string;
};
export type BetaTester = {
  discord_username: string;
  display_name: string;
};
export type BindableIp = {
  ip: string;
  label: string;
};
export type BulkProgress = {
  total: number;
  completed: number;
  currentProfileUuid: string | null;
  currentProfileName: string | null;
  currentStatus: string;
};
export type BulkProgressInput = {
  total: number;
  completed: number;
  currentProfileUuid?: string | null;
  currentProfileName?: string | null;
  currentStatus: string;
};
export type BulkShutdownOptions = {
  profileUuids: string[];
  mode: string;
  restartAfterShutdown: boolean;
  checkForUpdates: boolean;
  reason: string | null;
};
export type BulkShutdownOptionsInput = {
  profileUuids: string[];
  mode: string;
  restartAfterShutdown: boolean;
  checkForUpdates: boolean;
  reason?: string | null;
};
export type BulkShutdownResult = {
  stopped: number;
  skipped: number;
  failed: number;
  errors: string[];
};
export type BulkShutdownStartedEvent = {
  mode: string;
  restartAfterShutdown: boolean;
  total: number;
};
export type BulkStartOptions = {
  profileUuids: string[];
};
export type BulkStartResult = {
  started: number;
  skipped: number;
  failed: number;
  errors: string[];
};
export type BulkStartStartedEvent = {
  total: number;
};
export type CachedModData = {
  mod_id: string;
  name: string;
  thumbnail_url: string;
  date_released: string;
  description: string | null;
  download_count: number | null;
  author: string | null;
  website_url: string | null;
  last_updated: string;
  file_size_on_disk: number | null;
};
export type CachedModDataInput = {
  mod_id: string;
  name: string;
  thumbnail_url: string;
  date_released: string;
  description?: string | null;
  download_count?: number | null;
  author?: string | null;
  website_url?: string | null;
  last_updated: string;
  file_size_on_disk?: number | null;
};
export type CachedServerPlayers = {
  profile_uuid: string;
  profile_name: string;
  players: OnlinePlayer[];
  player_count: number;
  max_players: number;
  last_updated: number;
  success: boolean;
  error_message: string | null;
};
export type CachedServerPlayersInput = {
  profile_uuid: string;
  profile_name: string;
  players: OnlinePlayerInput[];
  player_count: number;
  max_players: number;
  last_updated: number;
  success: boolean;
  error_message?: string | null;
};
export type CertificateInstallResult = {
  installed_to_machine_store: boolean;
  installed_to_user_store: boolean;
  message: string | null;
};
export type CertificateInstallResultInput = {
  installed_to_machine_store: boolean;
  installed_to_user_store: boolean;
  message?: string | null;
};
export type CertificateStatus = {
  certificate_present: boolean;
  tls_success: boolean;
  host_reachable: boolean;
  message: string | null;
  timestamp: string;
};
export type CertificateStatusInput = {
  certificate_present: boolean;
  tls_success: boolean;
  host_reachable: boolean;
  message?: string | null;
  timestamp: string;
};
export type CommandHistoryEntry = {
  id: number;
  profile_uuid: string | null;
  command: string;
  response: string;
  success: boolean;
  timestamp: number;
  execution_type: string;
};
export type CommandHistoryEntryInput = {
  id: number;
  profile_uuid?: string | null;
  command: string;
  response: string;
  success: boolean;
  timestamp: number;
  execution_type: string;
};
export type CommandLineArgument = {
  name: string;
  enabled: boolean;
  value: string | null;
  description: string;
  arg_type: "dash" | "question";
  has_value: boolean;
  needs_quotes: boolean;
  default_value: string | null;
  default_enabled: boolean;
};
export type CommandLineArgumentInput = {
  name: string;
  enabled: boolean;
  value?: string | null;
  description: string;
  arg_type: "dash" | "question";
  has_value: boolean;
  needs_quotes: boolean;
  default_value?: string | null;
  default_enabled: boolean;
};
export type CommandLineConfig = {
  map_argument: string | null;
  arguments: CommandLineArgument[];
  custom_arguments: CustomArguments;
};
export type CommandLineConfigInput = {
  map_argument?: string | null;
  arguments: CommandLineArgumentInput[];
  custom_arguments: CustomArguments;
};
export type CommandPool = {
  id: number;
  name: string;
  description: string | null;
  min_commands: number;
  max_commands: number;
  grace_period_ms: number;
  created_at: number;
  items: CommandPoolItem[];
};
export type CommandPoolInput = {
  id: number;
  name: string;
  description?: string | null;
  min_commands: number;
  max_commands: number;
  grace_period_ms: number;
  created_at: number;
  items: CommandPoolItem[];
};
export type CommandPoolItem = {
  id: number;
  pool_id: number;
  command: string;
  weight: number;
};
export type CommandPoolItemInput = {
  command: string;
  weight: number;
};
export type ConfigChangeEvent = {
  change_id: number;
  change_name: string;
  profile_uuid: string;
  action: string;
  config_type: string;
  key: string;
  old_value: string | null;
  new_value: string | null;
  error_message: string | null;
};
export type ConfigChangeEventInput = {
  change_id: number;
  change_name: string;
  profile_uuid: string;
  action: string;
  config_type: string;
  key: string;
  old_value?: string | null;
  new_value?: string | null;
  error_message?: string | null;
};
export type ConfigEntry = {
  section: string | null;
  key: string;
  value: string;
  is_multikey: boolean;
};
export type ConfigEntryInput = {
  section?: string | null;
  key: string;
  value: string;
  is_multikey?: boolean;
};
export type ConfigScheduledChange = {
  id: number;
  name: string;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  global_group_name: string | null;
  config_type: string;
  section: string | null;
  key: string;
  value: string;
  is_multikey: boolean;
  config_entries: ConfigEntry[] | null;
  schedule_type: string;
  schedule_value: string;
  apply_immediately: boolean;
  auto_revert: boolean;
  revert_schedule_type: string | null;
  revert_schedule_value: string | null;
  original_values: string | null;
  original_values_captured: boolean;
  is_active: boolean;
  is_currently_applied: boolean;
  created_at: number;
  updated_at: number;
  last_applied_at: number | null;
  last_reverted_at: number | null;
  next_apply_at: number | null;
  next_revert_at: number | null;
};
export type ConfigScheduledChangeInput = {
  id: number;
  name: string;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  global_group_name?: string | null;
  config_type: string;
  section?: string | null;
  key: string;
  value: string;
  is_multikey: boolean;
  config_entries?: ConfigEntryInput[] | null;
  schedule_type: string;
  schedule_value: string;
  apply_immediately: boolean;
  auto_revert: boolean;
  revert_schedule_type?: string | null;
  revert_schedule_value?: string | null;
  original_values?: string | null;
  original_values_captured: boolean;
  is_active: boolean;
  is_currently_applied: boolean;
  created_at: number;
  updated_at: number;
  last_applied_at?: number | null;
  last_reverted_at?: number | null;
  next_apply_at?: number | null;
  next_revert_at?: number | null;
};
export type ConfigSchedulerHistoryEntry = {
  id: number;
  scheduled_change_id: number;
  scheduled_change_name: string;
  profile_uuid: string;
  action: string;
  config_type: string;
  section: string | null;
  key: string;
  old_value: string | null;
  new_value: string | null;
  error_message: string | null;
  timestamp: number;
};
export type ConfigSchedulerHistoryEntryInput = {
  id: number;
  scheduled_change_id: number;
  scheduled_change_name: string;
  profile_uuid: string;
  action: string;
  config_type: string;
  section?: string | null;
  key: string;
  old_value?: string | null;
  new_value?: string | null;
  error_message?: string | null;
  timestamp: number;
};
export type CosmeticEntry = {
  mod_id: string;
  enable_dynamic_download: boolean;
  allow_non_data_only: boolean;
};
export type CosmeticImportPreview = {
  entries_to_add: CosmeticEntry[];
  official_total: number;
  current_total: number;
  skipped_count: number;
};
export type CpuInfo = {
  coreCount: number;
  threadCount: number;
  brand: string;
};
export type CrashDetectionSettings = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  discord_webhook_url: string | null;
  check_interval_secs: number;
  auto_restart_enabled: boolean;
  max_restart_attempts: number;
  restart_window_minutes: number;
  grace_period_secs: number;
  ping_everyone: boolean;
  ping_role_ids: string | null;
  detect_terminated: boolean;
  detect_hung: boolean;
  offline_restart_enabled: boolean;
  auto_restart_hung_enabled: boolean;
  created_at: string;
  updated_at: string;
};
export type CrashDetectionSettingsInput = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  discord_webhook_url?: string | null;
  check_interval_secs: number;
  auto_restart_enabled: boolean;
  max_restart_attempts: number;
  restart_window_minutes: number;
  grace_period_secs: number;
  ping_everyone: boolean;
  ping_role_ids?: string | null;
  detect_terminated: boolean;
  detect_hung: boolean;
  offline_restart_enabled: boolean;
  auto_restart_hung_enabled: boolean;
  created_at: string;
  updated_at: string;
};
export type CrashEvent = {
  id: number;
  profile_uuid: string;
  tracking_id: string;
  crash_type: string;
  crashstack_file: string | null;
  auto_restarted: boolean;
  restart_attempt: number;
  created_at: string;
};
export type CrashEventInput = {
  id: number;
  profile_uuid: string;
  tracking_id: string;
  crash_type: string;
  crashstack_file?: string | null;
  auto_restarted: boolean;
  restart_attempt: number;
  created_at: string;
};
export type CreateAlertMessageRequest = {
  title: string;
  message: string;
  alert_type: string;
};
export type CreateAlertSettingsRequest = {
  profile_uuid: string;
  discord_webhook_url: string | null;
  ifttt_webhook_key: string | null;
  ifttt_event_name: string | null;
  make_webhook_url: string | null;
  enabled: boolean;
  server_prefix: string | null;
};
export type CreateAlertSettingsRequestInput = {
  profile_uuid: string;
  discord_webhook_url?: string | null;
  ifttt_webhook_key?: string | null;
  ifttt_event_name?: string | null;
  make_webhook_url?: string | null;
  enabled: boolean;
  server_prefix?: string | null;
};
export type CreateArkApiSettingsRequest = {
  profile_uuid: string;
  use_broadcast_command: boolean;
};
export type CreateAutomatedRestartRequest = {
  profile_uuid: string;
  enabled: boolean;
  schedule_type: ScheduleType;
  schedule_value: string;
  restart_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason: string | null;
  skip_if_offline: boolean;
  update_before_start: boolean;
};
export type CreateAutomatedRestartRequestInput = {
  profile_uuid: string;
  enabled: boolean;
  schedule_type?: ScheduleType;
  schedule_value?: string;
  restart_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason?: string | null;
  skip_if_offline: boolean;
  update_before_start?: boolean;
};
export type CreateAutomatedShutdownRequest = {
  profile_uuid: string;
  enabled: boolean;
  schedule_type: ScheduleType;
  schedule_value: string;
  shutdown_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason: string | null;
  check_for_updates: boolean;
};
export type CreateAutomatedShutdownRequestInput = {
  profile_uuid: string;
  enabled: boolean;
  schedule_type?: ScheduleType;
  schedule_value?: string;
  shutdown_time: string;
  monday: boolean;
  tuesday: boolean;
  wednesday: boolean;
  thursday: boolean;
  friday: boolean;
  saturday: boolean;
  sunday: boolean;
  reason?: string | null;
  check_for_updates?: boolean;
};
export type CreateBackupRequest = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  description: string | null;
};
export type CreateBackupRequestInput = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  description?: string | null;
};
export type CreateCommandPoolRequest = {
  name: string;
  description: string | null;
  min_commands: number;
  max_commands: number;
  grace_period_ms: number;
  items: CommandPoolItemInput[];
};
export type CreateCommandPoolRequestInput = {
  name: string;
  description?: string | null;
  min_commands: number;
  max_commands: number;
  grace_period_ms?: number;
  items: CommandPoolItemInput[];
};
export type CreateConfigScheduledChangeRequest = {
  name: string;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  global_group_name: string | null;
  config_type: string;
  section: string | null;
  key: string | null;
  value: string | null;
  is_multikey: boolean | null;
  config_entries: ConfigEntry[] | null;
  schedule_type: string;
  schedule_value: string;
  apply_immediately: boolean | null;
  auto_revert: boolean | null;
  revert_schedule_type: string | null;
  revert_schedule_value: string | null;
};
export type CreateConfigScheduledChangeRequestInput = {
  name: string;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  global_group_name?: string | null;
  config_type: string;
  section?: string | null;
  key?: string | null;
  value?: string | null;
  is_multikey?: boolean | null;
  config_entries?: ConfigEntryInput[] | null;
  schedule_type: string;
  schedule_value: string;
  apply_immediately?: boolean | null;
  auto_revert?: boolean | null;
  revert_schedule_type?: string | null;
  revert_schedule_value?: string | null;
};
export type CreateCrashDetectionSettingsRequest = {
  profile_uuid: string;
  enabled: boolean;
  discord_webhook_url: string | null;
  check_interval_secs: number;
  auto_restart_enabled: boolean;
  max_restart_attempts: number;
  restart_window_minutes: number;
  grace_period_secs: number;
  ping_everyone: boolean;
  ping_role_ids: string | null;
  detect_terminated: boolean;
  detect_hung: boolean;
  offline_restart_enabled: boolean;
  auto_restart_hung_enabled: boolean;
};
export type CreateCrashDetectionSettingsRequestInput = {
  profile_uuid: string;
  enabled: boolean;
  discord_webhook_url?: string | null;
  check_interval_secs: number;
  auto_restart_enabled: boolean;
  max_restart_attempts: number;
  restart_window_minutes: number;
  grace_period_secs: number;
  ping_everyone: boolean;
  ping_role_ids?: string | null;
  detect_terminated: boolean;
  detect_hung: boolean;
  offline_restart_enabled: boolean;
  auto_restart_hung_enabled: boolean;
};
export type CreateFirewallRequest = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  protocol: string;
  enabled: boolean;
};
export type CreatePlayerBackupRequest = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  player_eosid: string;
  player_name: string;
  backup_type: string;
};
export type CreatePresetRequest = {
  name: string;
  command: string;
  description: string | null;
};
export type CreatePresetRequestInput = {
  name: string;
  command: string;
  description?: string | null;
};
export type CreateScheduledEventRequest = {
  name: string;
  mod_ids: string[];
  profile_uuids: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start: boolean | null;
  restart_after_start: boolean | null;
  shutdown_reason_on_start: string | null;
  graceful_shutdown_on_end: boolean | null;
  restart_after_end: boolean | null;
  shutdown_reason_on_end: string | null;
};
export type CreateScheduledEventRequestInput = {
  name: string;
  mod_ids: string[];
  profile_uuids?: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start?: boolean | null;
  restart_after_start?: boolean | null;
  shutdown_reason_on_start?: string | null;
  graceful_shutdown_on_end?: boolean | null;
  restart_after_end?: boolean | null;
  shutdown_reason_on_end?: string | null;
};
export type CreateServerGroupRequest = {
  name: string;
  description: string | null;
  color: string | null;
  member_uuids: string[];
};
export type CreateServerGroupRequestInput = {
  name: string;
  description?: string | null;
  color?: string | null;
  member_uuids: string[];
};
export type CreateSettingRequest = {
  key: string;
  value: string;
};
export type CustomArguments = {
  question_mark_commands: string[];
  dash_commands: string[];
};
export type DatabaseWipeConfig = {
  enabled: boolean;
  host: string;
  user: string;
  password: string;
  database: string;
  port: number;
  tables: string[];
  drop_entire_database: boolean;
  name: string | null;
};
export type DatabaseWipeConfigInput = {
  enabled: boolean;
  host: string;
  user: string;
  password: string;
  database: string;
  port: number;
  tables: string[];
  drop_entire_database?: boolean;
  name?: string | null;
};
export type DiscordAppearanceSettings = {
  id: number;
  custom_appearance_enabled: boolean;
  format_mode: string;
  embed_settings: string | null;
  plain_text_settings: string | null;
  embed_color: string | null;
  embed_author_name: string | null;
  embed_author_url: string | null;
  embed_author_icon_url: string | null;
  embed_thumbnail_url: string | null;
  embed_image_url: string | null;
  embed_footer_text: string | null;
  embed_footer_icon_url: string | null;
  embed_include_timestamp: boolean;
  embed_fields: string | null;
  plain_text_template: string | null;
  webhook_username: string | null;
  webhook_avatar_url: string | null;
  placeholder_game_update_active: string | null;
  placeholder_game_update_none: string | null;
  placeholder_mod_update_active: string | null;
  placeholder_mod_update_none: string | null;
  placeholder_mod_update_list_prefix: string | null;
  placeholder_reason_label: string | null;
  placeholder_update_context_startup: string | null;
  placeholder_update_context_shutdown: string | null;
  created_at: string;
  updated_at: string;
};
export type DiscordAppearanceSettingsInput = {
  id: number;
  custom_appearance_enabled: boolean;
  format_mode: string;
  embed_settings?: string | null;
  plain_text_settings?: string | null;
  embed_color?: string | null;
  embed_author_name?: string | null;
  embed_author_url?: string | null;
  embed_author_icon_url?: string | null;
  embed_thumbnail_url?: string | null;
  embed_image_url?: string | null;
  embed_footer_text?: string | null;
  embed_footer_icon_url?: string | null;
  embed_include_timestamp: boolean;
  embed_fields?: string | null;
  plain_text_template?: string | null;
  webhook_username?: string | null;
  webhook_avatar_url?: string | null;
  placeholder_game_update_active?: string | null;
  placeholder_game_update_none?: string | null;
  placeholder_mod_update_active?: string | null;
  placeholder_mod_update_none?: string | null;
  placeholder_mod_update_list_prefix?: string | null;
  placeholder_reason_label?: string | null;
  placeholder_update_context_startup?: string | null;
  placeholder_update_context_shutdown?: string | null;
  created_at: string;
  updated_at: string;
};
export type DiscordButtonPermission = {
  id: number;
  button_id: string;
  label: string;
  enabled: boolean;
  allowed_role_ids: string | null;
  allowed_user_ids: string | null;
  created_at: string;
  updated_at: string;
};
export type DiscordButtonPermissionInput = {
  id: number;
  button_id: string;
  label: string;
  enabled: boolean;
  allowed_role_ids?: string | null;
  allowed_user_ids?: string | null;
  created_at: string;
  updated_at: string;
};
export type DiscordSettings = {
  id: number;
  enabled: boolean;
  bot_token: string | null;
  channel_id: string | null;
  allowed_role_id: string | null;
  use_slash_commands: boolean;
  panel_message_id: string | null;
  panel_update_interval_secs: number;
  panel_nickname: string | null;
  sticky_panel: boolean;
  show_eos_status: boolean;
  panel_mode: PanelMode;
  forum_thread_id: string | null;
  show_uptime: boolean;
  show_player_count: boolean;
  show_server_version: boolean;
  created_at: string;
  updated_at: string;
};
export type DiscordSettingsInput = {
  id: number;
  enabled: boolean;
  bot_token?: string | null;
  channel_id?: string | null;
  allowed_role_id?: string | null;
  use_slash_commands: boolean;
  panel_message_id?: string | null;
  panel_update_interval_secs: number;
  panel_nickname?: string | null;
  sticky_panel: boolean;
  show_eos_status: boolean;
  panel_mode: string;
  forum_thread_id?: string | null;
  show_uptime: boolean;
  show_player_count: boolean;
  show_server_version: boolean;
  created_at: string;
  updated_at: string;
};
export type DonatorSupporter = {
  from: string;
  message: string[];
};
export type ElevationResult = {
  success: boolean;
  error_message: string | null;
};
export type ElevationResultInput = {
  success: boolean;
  error_message?: string | null;
};
export type EventSchedulerActionPayload = {
  event_id: number;
  event_name: string;
  profile_uuid: string;
  action: string;
  error_message: string | null;
};
export type EventSchedulerActionPayloadInput = {
  event_id: number;
  event_name: string;
  profile_uuid: string;
  action: string;
  error_message?: string | null;
};
export type EventSchedulerHistoryEntry = {
  id: number;
  event_id: number;
  event_name: string;
  profile_uuid: string;
  action: string;
  mod_ids: string[] | null;
  error_message: string | null;
  timestamp: number;
};
export type EventSchedulerHistoryEntryInput = {
  id: number;
  event_id: number;
  event_name: string;
  profile_uuid: string;
  action: string;
  mod_ids?: string[] | null;
  error_message?: string | null;
  timestamp: number;
};
export type ExecuteCommandPoolRequest = {
  pool_id: number;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  save_world_before_execute: boolean;
};
export type ExecuteCommandPoolRequestInput = {
  pool_id: number;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  save_world_before_execute?: boolean;
};
export type ExecuteCommandRequest = {
  command: string;
  profile_uuids: string[] | null;
  execution_type: string | null;
  save_world_before_execute: boolean;
};
export type ExecuteCommandRequestInput = {
  command: string;
  profile_uuids?: string[] | null;
  execution_type?: string | null;
  save_world_before_execute?: boolean;
};
export type ExistingFirewallRule = {
  name: string;
  enabled: boolean;
  direction: string;
  action: string;
  protocol: string;
  local_port: string;
  program: string | null;
  profile: string;
};
export type ExistingFirewallRuleInput = {
  name: string;
  enabled: boolean;
  direction: string;
  action: string;
  protocol: string;
  local_port: string;
  program?: string | null;
  profile: string;
};
export type ExpiredBansCleanedEvent = {
  count: number;
};
export type ExportDataToFileRequest = {
  file_path: string;
  format: string;
  data: unknown;
  csv_headers: string[] | null;
  csv_fields: string[] | null;
};
export type ExportDataToFileRequestInput = {
  file_path: string;
  format: string;
  data: unknown;
  csv_headers?: string[] | null;
  csv_fields?: string[] | null;
};
export type ExportResult = {
  success: boolean;
  message: string;
  file_path: string | null;
  record_count: number | null;
};
export type ExportResultInput = {
  success: boolean;
  message: string;
  file_path?: string | null;
  record_count?: number | null;
};
export type ExportToFileRequest = {
  file_path: string;
  content: string;
};
export type ExtractedPluginFile = {
  name: string;
  relative_path: string;
  is_dll: boolean;
  size: number;
};
export type ExtractedPluginInfo = {
  full_name: string;
  description: string;
  version: string;
  min_api_version: string;
};
export type ExtractedPluginPackage = {
  temp_path: string;
  has_parent_folder: boolean;
  parent_folder_name: string | null;
  suggested_folder_name: string | null;
  files: ExtractedPluginFile[];
  plugin_info: ExtractedPluginInfo | null;
};
export type ExtractedPluginPackageInput = {
  temp_path: string;
  has_parent_folder: boolean;
  parent_folder_name?: string | null;
  suggested_folder_name?: string | null;
  files: ExtractedPluginFile[];
  plugin_info?: ExtractedPluginInfo | null;
};
export type FileContentResult = {
  content: string;
  exists: boolean;
};
export type FirewallSettings = {
  profile_uuid: string;
  enabled: boolean;
  profile_name: string;
  protocol: string;
  rule_name: string;
  created_at: string;
  updated_at: string;
};
export type GlobalGroupInfo = {
  name: string;
  path: string;
};
export type IniSyncResult = {
  success_count: number;
  failure_count: number;
  results: IniSyncTargetResult[];
};
export type IniSyncResultInput = {
  success_count: number;
  failure_count: number;
  results: IniSyncTargetResultInput[];
};
export type IniSyncTargetResult = {
  install_path: string;
  success: boolean;
  error: string | null;
  backup_created: string | null;
};
export type IniSyncTargetResultInput = {
  install_path: string;
  success: boolean;
  error?: string | null;
  backup_created?: string | null;
};
export type InstallationProgressEvent = {
  installPath: string;
  message: string;
  progress: number | null;
  step: string;
};
export type InstallationStatus = {
  is_installed: boolean;
  has_executable: boolean;
  has_server_files: boolean;
  installation_path: string;
};
export type InterruptedWork = {
  id: number;
  kind: LongWorkKind | null;
  profile_uuid: string | null;
  label: string;
  reason: string;
  started_at: number;
  interrupted_at: number;
};
export type InterruptedWorkInput = {
  id: number;
  kind?: LongWorkKind | null;
  profile_uuid?: string | null;
  label: string;
  reason: string;
  started_at: number;
  interrupted_at: number;
};
export type JsonFileReadResult = {
  success: boolean;
  content: unknown;
  error: string | null;
};
export type JsonFileReadResultInput = {
  success: boolean;
  content: unknown;
  error?: string | null;
};
export type KeyValueUpdate = {
  key: string;
  values: string[];
};
export type LogCleanupCompletedEvent = {
  cleaned_count: number;
  retention_days: number;
};
export type LogCleanupSettings = {
  enabled: boolean;
  retention_days: number;
};
export type MapEntry = {
  id: number;
  map_id: string;
  label: string;
  mod_id: string | null;
  is_official: boolean;
  is_user_added: boolean;
};
export type MapEntryInput = {
  id: number;
  map_id: string;
  label: string;
  mod_id?: string | null;
  is_official: boolean;
  is_user_added: boolean;
};
export type MemoryInfo = {
  manufacturer: string;
  partNumber: string;
  memoryType: string;
  speedMHz: number;
  speedIsMixed: boolean;
  moduleCount: number;
};
export type ModUpdateInfo = {
  mod_id: number;
  name: string;
  current_version: string;
  last_updated: string;
  file_size_on_disk: number | null;
};
export type ModUpdateInfoInput = {
  mod_id: number;
  name: string;
  current_version: string;
  last_updated: string;
  file_size_on_disk?: number | null;
};
export type NetworkInfo = {
  adapterName: string;
  linkSpeedBps: number;
};
export type OnlinePlayer = {
  name: string;
  account_name: string | null;
  eosid: string;
  index: number;
};
export type OnlinePlayerInput = {
  name: string;
  account_name?: string | null;
  eosid: string;
  index: number;
};
export type PlayerBackupCreatedEvent = {
  backup_type: string;
  player_name: string;
  profile_uuid: string;
};
export type PlayerBackupErrorEvent = {
  backup_type: string;
  error: string;
  player_name: string;
};
export type PlayerCountResponse = {
  success: boolean;
  player_count: number;
  error_message: string | null;
};
export type PlayerCountResponseInput = {
  success: boolean;
  player_count: number;
  error_message?: string | null;
};
export type PlayerDataEvent = {
  profile_uuid: string;
  tracking_id: string;
  current_players: number;
  max_players: number;
  timestamp: number;
  success: boolean;
  error_message: string | null;
};
export type PlayerDataEventInput = {
  profile_uuid: string;
  tracking_id: string;
  current_players: number;
  max_players: number;
  timestamp: number;
  success: boolean;
  error_message?: string | null;
};
export type PlayerListEntry = {
  name: string;
  account_name: string | null;
  id: string;
  index: number;
};
export type PlayerListEntryInput = {
  name: string;
  account_name?: string | null;
  id: string;
  index: number;
};
export type PlayerListResponse = {
  success: boolean;
  player_count: number;
  players: PlayerListEntry[];
  raw_response: string;
  error_message: string | null;
};
export type PlayerListResponseInput = {
  success: boolean;
  player_count: number;
  players: PlayerListEntryInput[];
  raw_response: string;
  error_message?: string | null;
};
export type PlayerProfileBackup = {
  id: number;
  profile_uuid: string;
  player_eosid: string;
  player_name: string;
  backup_type: string;
  arkprofile_filename: string;
  backup_path: string;
  backup_size_bytes: number;
  map_name: string | null;
  created_at: number;
  restored_at: number | null;
  notes: string | null;
};
export type PlayerProfileBackupInput = {
  id: number;
  profile_uuid: string;
  player_eosid: string;
  player_name: string;
  backup_type: string;
  arkprofile_filename: string;
  backup_path: string;
  backup_size_bytes: number;
  map_name?: string | null;
  created_at: number;
  restored_at?: number | null;
  notes?: string | null;
};
export type PlayerServerData = {
  id: number;
  eosid: string;
  server_uuid: string;
  server_name: string;
  player_data_id: number | null;
  level: number | null;
  tribe_name: string | null;
  tribe_id: number | null;
  is_tribe_admin: boolean;
  is_tribe_owner: boolean;
  tribe_owner_data_id: number | null;
  tribe_member_count: number | null;
  tribe_members: string | null;
  total_engram_points: number | null;
  free_engram_points: number | null;
  is_admin: boolean;
  first_seen: number;
  last_seen: number;
};
export type PlayerServerDataInput = {
  id: number;
  eosid: string;
  server_uuid: string;
  server_name: string;
  player_data_id?: number | null;
  level?: number | null;
  tribe_name?: string | null;
  tribe_id?: number | null;
  is_tribe_admin: boolean;
  is_tribe_owner: boolean;
  tribe_owner_data_id?: number | null;
  tribe_member_count?: number | null;
  tribe_members?: string | null;
  total_engram_points?: number | null;
  free_engram_points?: number | null;
  is_admin: boolean;
  first_seen: number;
  last_seen: number;
};
export type PlayerSyncData = {
  name: string;
  account_name: string | null;
  eosid: string;
  server_uuid: string;
  server_name: string;
  last_seen: number;
};
export type PlayerSyncDataInput = {
  name: string;
  account_name?: string | null;
  eosid: string;
  server_uuid: string;
  server_name: string;
  last_seen: number;
};
export type PluginCopyResult = {
  profile_uuid: string;
  profile_name: string;
  success: boolean;
  error: string | null;
  files_copied: string[];
};
export type PluginCopyResultInput = {
  profile_uuid: string;
  profile_name: string;
  success: boolean;
  error?: string | null;
  files_copied: string[];
};
export type PluginFileConflict = {
  profile_uuid: string;
  profile_name: string;
  file_name: string;
  will_overwrite: boolean;
};
export type PluginInstallResult = {
  profile_uuid: string;
  profile_name: string;
  success: boolean;
  error: string | null;
  skipped: boolean;
};
export type PluginInstallResultInput = {
  profile_uuid: string;
  profile_name: string;
  success: boolean;
  error?: string | null;
  skipped: boolean;
};
export type PluginPresence = {
  profile_uuid: string;
  profile_name: string;
  exists: boolean;
  existing_version: string | null;
};
export type PluginPresenceInput = {
  profile_uuid: string;
  profile_name: string;
  exists: boolean;
  existing_version?: string | null;
};
export type PluginRemovalResult = {
  profile_uuid: string;
  profile_name: string;
  server_status: string;
  success: boolean;
  removed: boolean;
  skipped: boolean;
  save_world_attempted: boolean;
  unload_attempted: boolean;
  error: string | null;
};
export type PluginRemovalResultInput = {
  profile_uuid: string;
  profile_name: string;
  server_status: string;
  success: boolean;
  removed: boolean;
  skipped: boolean;
  save_world_attempted: boolean;
  unload_attempted: boolean;
  error?: string | null;
};
export type PluginSummary = {
  name: string;
  full_name: string;
  server_count: number;
};
export type PresetCommand = {
  id: number;
  name: string;
  command: string;
  description: string | null;
  is_system: boolean;
  created_at: number;
};
export type PresetCommandInput = {
  id: number;
  name: string;
  command: string;
  description?: string | null;
  is_system: boolean;
  created_at: number;
};
export type Profile = {
  uuid: string;
  name: string;
  install_path: string;
  tracking_id: string;
  cpu_affinity_cores?: string;
  process_priority?: string;
  copy_from_existing?: boolean;
  source_profile_path?: string;
  source_profile_uuid?: string;
  install_ark_api?: boolean;
  copy_plugins?: boolean;
};
export type ProfileInput = {
  uuid: string;
  name: string;
  install_path: string;
  tracking_id: string;
  cpu_affinity_cores?: string | null;
  process_priority?: string | null;
  copy_from_existing?: boolean | null;
  source_profile_path?: string | null;
  source_profile_uuid?: string | null;
  install_ark_api?: boolean | null;
  copy_plugins?: boolean | null;
};
export type ProfileCpuAffinity = {
  uuid: string;
  name: string;
  cpu_affinity_cores: number[];
};
export type ProfileInstallationCheck = {
  uuid: string;
  install_path: string;
};
export type ProfileInstallationResult = {
  uuid: string;
  is_installed: boolean;
};
export type ProfilePorts = {
  uuid: string;
  name: string;
  install_path: string;
  port: number;
  rcon_port: number;
  staging_rcon_port: number;
};
export type RconCommandResponse = {
  success: boolean;
  message: string;
  response_body: string;
};
export type RconConnectivityResponse = {
  success: boolean;
  is_connected: boolean;
  message: string;
};
export type RconGameLogEntry = {
  id: number;
  profile_uuid: string;
  log_content: string;
  log_type: string;
  source: string;
  timestamp: number;
  created_at: number;
};
export type RconGameLogEvent = {
  profile_uuid: string;
  profile_name: string;
  log_content: string;
  log_type: string;
  timestamp: number;
};
export type RconGameLogResponse = {
  success: boolean;
  data: RconGameLogEntry[] | null;
  message: string;
};
export type RconGameLogResponseInput = {
  success: boolean;
  data?: RconGameLogEntry[] | null;
  message: string;
};
export type RconManagerResponse<Data> = {
  success: boolean;
  message: string;
  data: Data | null;
};
export type RconManagerResponseInput<Data> = {
  success: boolean;
  message: string;
  data?: Data | null;
};
export type RconPlayerListResult = {
  success: boolean;
  player_count: number;
  players: string[];
};
export type RconSchedulerStatus = {
  is_running: boolean;
};
export type RconServerProfile = {
  uuid: string;
  name: string;
  install_path: string;
};
export type RconStatusEvent = {
  profile_uuid: string;
  tracking_id: string;
  is_connected: boolean;
  timestamp: number;
  error_message: string | null;
};
export type RconStatusEventInput = {
  profile_uuid: string;
  tracking_id: string;
  is_connected: boolean;
  timestamp: number;
  error_message?: string | null;
};
export type RestartConfigSummary = {
  restart: AutomatedRestart;
  profile_name: string;
  next_restart_time: number | null;
};
export type RestartConfigSummaryInput = {
  restart: AutomatedRestartInput;
  profile_name: string;
  next_restart_time?: number | null;
};
export type RestartQueueEntry = {
  profile_uuid: string;
  scheduled_time: number;
  is_manual: boolean;
};
export type RestorePlayerProfileRequest = {
  backup_id: number;
  install_path: string;
};
export type ScheduleCommandRequest = {
  command: string;
  target_type: string;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  schedule_type: string;
  schedule_value: unknown;
  save_world_before_execute: boolean;
  command_pool_id: number | null;
};
export type ScheduleCommandRequestInput = {
  command: string;
  target_type: string;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  schedule_type: string;
  schedule_value: unknown;
  save_world_before_execute?: boolean;
  command_pool_id?: number | null;
};
export type ScheduledCommand = {
  id: number;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  command: string;
  save_world_before_execute: boolean;
  schedule_type: string;
  schedule_value: string;
  is_active: boolean;
  created_at: number;
  last_run_at: number | null;
  next_run_at: number | null;
  startup_tracking: string | null;
  shutdown_tracking: string | null;
  command_pool_id: number | null;
};
export type ScheduledCommandInput = {
  id: number;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  command: string;
  save_world_before_execute: boolean;
  schedule_type: string;
  schedule_value: string;
  is_active: boolean;
  created_at: number;
  last_run_at?: number | null;
  next_run_at?: number | null;
  startup_tracking?: string | null;
  shutdown_tracking?: string | null;
  command_pool_id?: number | null;
};
export type ScheduledEvent = {
  id: number;
  name: string;
  mod_ids: string[];
  profile_uuids: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start: boolean;
  restart_after_start: boolean;
  shutdown_reason_on_start: string | null;
  graceful_shutdown_on_end: boolean;
  restart_after_end: boolean;
  shutdown_reason_on_end: string | null;
  is_preset: boolean;
  is_active: boolean;
  is_started: boolean;
  is_ended: boolean;
  created_at: number;
  updated_at: number;
  last_start_action_at: number | null;
  last_end_action_at: number | null;
};
export type ScheduledEventInput = {
  id: number;
  name: string;
  mod_ids: string[];
  profile_uuids?: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start: boolean;
  restart_after_start: boolean;
  shutdown_reason_on_start?: string | null;
  graceful_shutdown_on_end: boolean;
  restart_after_end: boolean;
  shutdown_reason_on_end?: string | null;
  is_preset: boolean;
  is_active: boolean;
  is_started: boolean;
  is_ended: boolean;
  created_at: number;
  updated_at: number;
  last_start_action_at?: number | null;
  last_end_action_at?: number | null;
};
export type ServerCacheInfo = {
  exists: boolean;
  version_timestamp: number | null;
  cache_path: string;
  size_mb: number | null;
  has_executable: boolean;
};
export type ServerCacheInfoInput = {
  exists: boolean;
  version_timestamp?: number | null;
  cache_path: string;
  size_mb?: number | null;
  has_executable: boolean;
};
export type ServerGroup = {
  id: number;
  name: string;
  description: string | null;
  color: string | null;
  created_at: number;
  members: string[];
};
export type ServerGroupInput = {
  id: number;
  name: string;
  description?: string | null;
  color?: string | null;
  created_at: number;
  members: string[];
};
export type ServerInstallationCompleteEvent = {
  installPath: string;
};
export type ServerProcessInfo = {
  pid: number;
  name: string;
  exe: string | null;
  cmd: string[];
  status: string;
};
export type ServerProcessInfoInput = {
  pid: number;
  name: string;
  exe?: string | null;
  cmd: string[];
  status: string;
};
export type ServerResourceUsage = {
  trackingId: string;
  cpuUsage: number;
  memoryUsage: number;
  memoryUsageMb: number;
  isRunning: boolean;
  timestamp: number;
};
export type ServerShutdownSettings = {
  check_players_online: boolean;
  timer_minutes: number;
  warning_message: string;
  final_minute_message: string;
  shutdown_now_message: string;
  world_save_message: string;
  cancel_message: string;
  warning_percentages: number[];
  time_label_minute: string;
  time_label_minutes: string;
  time_label_second: string;
  time_label_seconds: string;
  reason_label: string;
};
export type ServerStatusEvent = {
  tracking_id: string;
  old_status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  new_status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  profile_name: string;
};
export type ServerStatusInfo = {
  tracking_id: string;
  profile_name: string;
  status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  last_updated: number;
  install_path: string | null;
  process_start_time: number | null;
  pid: number | null;
};
export type ServerStatusInfoInput = {
  tracking_id: string;
  profile_name: string;
  status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  last_updated: number;
  install_path?: string | null;
  process_start_time?: number | null;
  pid?: number | null;
};
export type ServerStatusRegistration = {
  trackingId: string;
  profileName: string;
  installPath: string | null;
};
export type ServerStatusRegistrationInput = {
  trackingId: string;
  profileName: string;
  installPath?: string | null;
};
export type ServerVersionEvent = {
  tracking_id: string;
  profile_name: string;
  version: string | null;
};
export type ServerVersionEventInput = {
  tracking_id: string;
  profile_name: string;
  version?: string | null;
};
export type ServerWipeSchedule = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  schedule_type: string;
  schedule_value: string;
  wipe_options: string;
  shutdown_reason: string | null;
  auto_restart: boolean;
  backup_before_wipe: boolean;
  change_map_after_wipe: boolean;
  map_after_wipe: string | null;
  created_at: number;
  updated_at: number;
  last_run_at: number | null;
  next_run_at: number | null;
};
export type ServerWipeScheduleInput = {
  id: number;
  profile_uuid: string;
  enabled: boolean;
  schedule_type: string;
  schedule_value: string;
  wipe_options: string;
  shutdown_reason?: string | null;
  auto_restart: boolean;
  backup_before_wipe: boolean;
  change_map_after_wipe: boolean;
  map_after_wipe?: string | null;
  created_at: number;
  updated_at: number;
  last_run_at?: number | null;
  next_run_at?: number | null;
};
export type ServerWipeSession = {
  id: number;
  profile_uuid: string;
  schedule_id: number;
  schedule_name: string;
  wipe_id: string;
  current_stage: string;
  progress_percentage: number;
  current_message: string;
  wipe_options: string;
  auto_restart: boolean;
  started_at: number;
  completed_at: number | null;
  is_active: boolean;
  error_message: string | null;
};
export type ServerWipeSessionInput = {
  id: number;
  profile_uuid: string;
  schedule_id: number;
  schedule_name: string;
  wipe_id: string;
  current_stage: string;
  progress_percentage: number;
  current_message: string;
  wipe_options: string;
  auto_restart: boolean;
  started_at: number;
  completed_at?: number | null;
  is_active: boolean;
  error_message?: string | null;
};
export type ServerWithArkApi = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  server_status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  arkapi_version: string | null;
};
export type ServerWithArkApiInput = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  server_status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  arkapi_version?: string | null;
};
export type ServerWithPlugin = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  server_status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  plugin_version: string;
  plugin_dll_name: string | null;
};
export type ServerWithPluginInput = {
  profile_uuid: string;
  profile_name: string;
  install_path: string;
  server_status: "Offline" | "Starting" | "Online" | "Stopping" | "Updating" | "CheckingUpdates" | "Verifying";
  plugin_version: string;
  plugin_dll_name?: string | null;
};
export type ServiceErrorEvent = {
  error: string;
};
export type Setting = {
  id: number;
  key: string;
  value: string;
};
export type ShutdownConfigSummary = {
  shutdown: AutomatedShutdown;
  profile_name: string;
  next_shutdown_time: number | null;
};
export type ShutdownConfigSummaryInput = {
  shutdown: AutomatedShutdownInput;
  profile_name: string;
  next_shutdown_time?: number | null;
};
export type ShutdownProgress = {
  session: ShutdownSession;
  current_message: string;
  players_online: number;
  progress_percentage: number;
};
export type ShutdownProgressInput = {
  session: ShutdownSessionInput;
  current_message: string;
  players_online: number;
  progress_percentage: number;
};
export type ShutdownQueueEntry = {
  profile_uuid: string;
  scheduled_time: number;
  is_manual: boolean;
};
export type ShutdownSession = {
  profile_uuid: string;
  tracking_id: string;
  mode: "Graceful" | "Immediate" | "Kill";
  start_time: number;
  total_duration_seconds: number;
  remaining_seconds: number;
  is_active: boolean;
  players_checked: boolean;
  last_player_count: number;
  messages_sent: string[];
  shutdown_status: "Countdown" | "Shutting" | "Completed" | "Cancelled";
  install_path: string;
  is_update_related: boolean;
  restart_on_complete: boolean;
  check_for_updates: boolean;
  reason: string | null;
  cancel_reason: string | null;
  force_immediate_shutdown: boolean;
};
export type ShutdownSessionInput = {
  profile_uuid: string;
  tracking_id: string;
  mode: "Graceful" | "Immediate" | "Kill";
  start_time: number;
  total_duration_seconds: number;
  remaining_seconds: number;
  is_active: boolean;
  players_checked: boolean;
  last_player_count: number;
  messages_sent: string[];
  shutdown_status: "Countdown" | "Shutting" | "Completed" | "Cancelled";
  install_path: string;
  is_update_related: boolean;
  restart_on_complete: boolean;
  check_for_updates: boolean;
  reason?: string | null;
  cancel_reason?: string | null;
  force_immediate_shutdown: boolean;
};
export type Sponsor = {
  name: string;
  description: string;
  url: string;
  promo_code: string;
  image_url: string;
  expires_at: string;
};
export type SponsorInput = {
  name: string;
  description: string;
  url: string;
  promo_code: string;
  image_468x60px: string;
  expires_at: string;
};
export type SponsorPartnerData = {
  sponsors: Sponsor[];
  affiliates_partners: AffiliatePartner[];
};
export type SponsorPartnerDataInput = {
  sponorships: SponsorInput[];
  affiliates_partners: AffiliatePartnerInput[];
};
export type StartupSettings = {
  profile_uuid: string;
  enabled: boolean;
  delete_mods_before_start: boolean;
  update_before_start: boolean;
  created_at: string;
  updated_at: string;
};
export type SteamCmdInfo = {
  exists: boolean;
  version: string | null;
  last_updated: number | null;
  cache_path: string | null;
  install_path: string | null;
};
export type SteamCmdInfoInput = {
  exists: boolean;
  version?: string | null;
  last_updated?: number | null;
  cache_path?: string | null;
  install_path?: string | null;
};
export type SteamCmdInstallStatus = {
  is_installed: boolean;
  is_installing: boolean;
};
export type SteamCmdLogLineEvent = {
  installPath: string;
  line: string;
  source: string;
};
export type StoredPlayer = {
  id: number;
  name: string;
  account_name: string | null;
  eosid: string;
  server_uuid: string | null;
  server_name: string | null;
  first_seen: number;
  last_seen: number;
  audit_notes: string | null;
};
export type StoredPlayerInput = {
  id: number;
  name: string;
  account_name?: string | null;
  eosid: string;
  server_uuid?: string | null;
  server_name?: string | null;
  first_seen: number;
  last_seen: number;
  audit_notes?: string | null;
};
export type SupportersData = {
  VERSION: string;
  BETA_TESTERS: BetaTester[];
  DONATOR_SUPPORTERS: DonatorSupporter[];
};
export type SystemStats = {
  cpuUsage: number;
  memoryUsed: number;
  memoryTotal: number;
  networkUp: number;
  networkDown: number;
  timestamp: number;
};
export type UnbanPlayerRequest = {
  eosid: string;
  server_uuids: string;
};
export type UpdateAlertMessageRequest = {
  title: string;
  message: string;
};
export type UpdateAlertSettingsRequest = {
  discord_webhook_url: string | null;
  ifttt_webhook_key: string | null;
  ifttt_event_name: string | null;
  make_webhook_url: string | null;
  enabled: boolean;
  server_prefix: string | null;
};
export type UpdateAlertSettingsRequestInput = {
  discord_webhook_url?: string | null;
  ifttt_webhook_key?: string | null;
  ifttt_event_name?: string | null;
  make_webhook_url?: string | null;
  enabled: boolean;
  server_prefix?: string | null;
};
export type UpdateArkApiSettingsRequest = {
  use_broadcast_command: boolean;
};
export type UpdateAutomatedRestartRequest = {
  enabled: boolean | null;
  schedule_type: ScheduleType | null;
  schedule_value: string | null;
  restart_time: string | null;
  monday: boolean | null;
  tuesday: boolean | null;
  wednesday: boolean | null;
  thursday: boolean | null;
  friday: boolean | null;
  saturday: boolean | null;
  sunday: boolean | null;
  reason: string | null;
  skip_if_offline: boolean | null;
  update_before_start: boolean | null;
};
export type UpdateAutomatedRestartRequestInput = {
  enabled?: boolean | null;
  schedule_type?: ScheduleType | null;
  schedule_value?: string | null;
  restart_time?: string | null;
  monday?: boolean | null;
  tuesday?: boolean | null;
  wednesday?: boolean | null;
  thursday?: boolean | null;
  friday?: boolean | null;
  saturday?: boolean | null;
  sunday?: boolean | null;
  reason?: string | null;
  skip_if_offline?: boolean | null;
  update_before_start?: boolean | null;
};
export type UpdateAutomatedShutdownRequest = {
  enabled: boolean | null;
  schedule_type: ScheduleType | null;
  schedule_value: string | null;
  shutdown_time: string | null;
  monday: boolean | null;
  tuesday: boolean | null;
  wednesday: boolean | null;
  thursday: boolean | null;
  friday: boolean | null;
  saturday: boolean | null;
  sunday: boolean | null;
  reason: string | null;
  check_for_updates: boolean | null;
};
export type UpdateAutomatedShutdownRequestInput = {
  enabled?: boolean | null;
  schedule_type?: ScheduleType | null;
  schedule_value?: string | null;
  shutdown_time?: string | null;
  monday?: boolean | null;
  tuesday?: boolean | null;
  wednesday?: boolean | null;
  thursday?: boolean | null;
  friday?: boolean | null;
  saturday?: boolean | null;
  sunday?: boolean | null;
  reason?: string | null;
  check_for_updates?: boolean | null;
};
export type UpdateButtonPermissionRequest = {
  button_id: string;
  enabled: boolean;
  allowed_role_ids: string | null;
  allowed_user_ids: string | null;
};
export type UpdateButtonPermissionRequestInput = {
  button_id: string;
  enabled: boolean;
  allowed_role_ids?: string | null;
  allowed_user_ids?: string | null;
};
export type UpdateCheckProgress = {
  profile_uuid: string;
  is_active: boolean;
  stage: string;
  progress_percentage: number;
  message: string;
};
export type UpdateCheckResult = {
  has_game_update: boolean;
  has_mod_updates: boolean;
  updated_mods: ModUpdateInfo[];
  current_build_id: string | null;
  new_build_id: string | null;
};
export type UpdateCheckResultInput = {
  has_game_update: boolean;
  has_mod_updates: boolean;
  updated_mods: ModUpdateInfoInput[];
  current_build_id?: string | null;
  new_build_id?: string | null;
};
export type UpdateCommandPoolRequest = {
  id: number;
  name: string;
  description: string | null;
  min_commands: number;
  max_commands: number;
  grace_period_ms: number;
  items: CommandPoolItemInput[];
};
export type UpdateCommandPoolRequestInput = {
  id: number;
  name: string;
  description?: string | null;
  min_commands: number;
  max_commands: number;
  grace_period_ms?: number;
  items: CommandPoolItemInput[];
};
export type UpdateConfigScheduledChangeRequest = {
  id: number;
  name: string;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  global_group_name: string | null;
  config_type: string;
  section: string | null;
  key: string | null;
  value: string | null;
  is_multikey: boolean | null;
  config_entries: ConfigEntry[] | null;
  schedule_type: string;
  schedule_value: string;
  apply_immediately: boolean | null;
  auto_revert: boolean | null;
  revert_schedule_type: string | null;
  revert_schedule_value: string | null;
};
export type UpdateConfigScheduledChangeRequestInput = {
  id: number;
  name: string;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  global_group_name?: string | null;
  config_type: string;
  section?: string | null;
  key?: string | null;
  value?: string | null;
  is_multikey?: boolean | null;
  config_entries?: ConfigEntryInput[] | null;
  schedule_type: string;
  schedule_value: string;
  apply_immediately?: boolean | null;
  auto_revert?: boolean | null;
  revert_schedule_type?: string | null;
  revert_schedule_value?: string | null;
};
export type UpdateCrashDetectionSettingsRequest = {
  enabled: boolean;
  discord_webhook_url: string | null;
  check_interval_secs: number;
  auto_restart_enabled: boolean;
  max_restart_attempts: number;
  restart_window_minutes: number;
  grace_period_secs: number;
  ping_everyone: boolean;
  ping_role_ids: string | null;
  detect_terminated: boolean;
  detect_hung: boolean;
  offline_restart_enabled: boolean;
  auto_restart_hung_enabled: boolean;
};
export type UpdateCrashDetectionSettingsRequestInput = {
  enabled: boolean;
  discord_webhook_url?: string | null;
  check_interval_secs: number;
  auto_restart_enabled: boolean;
  max_restart_attempts: number;
  restart_window_minutes: number;
  grace_period_secs: number;
  ping_everyone: boolean;
  ping_role_ids?: string | null;
  detect_terminated: boolean;
  detect_hung: boolean;
  offline_restart_enabled: boolean;
  auto_restart_hung_enabled: boolean;
};
export type UpdateDiscordAppearanceRequest = {
  custom_appearance_enabled: boolean;
  format_mode: string;
  embed_settings: string | null;
  plain_text_settings: string | null;
  embed_color: string | null;
  embed_author_name: string | null;
  embed_author_url: string | null;
  embed_author_icon_url: string | null;
  embed_thumbnail_url: string | null;
  embed_image_url: string | null;
  embed_footer_text: string | null;
  embed_footer_icon_url: string | null;
  embed_include_timestamp: boolean;
  embed_fields: string | null;
  plain_text_template: string | null;
  webhook_username: string | null;
  webhook_avatar_url: string | null;
  placeholder_game_update_active: string | null;
  placeholder_game_update_none: string | null;
  placeholder_mod_update_active: string | null;
  placeholder_mod_update_none: string | null;
  placeholder_mod_update_list_prefix: string | null;
  placeholder_reason_label: string | null;
  placeholder_update_context_startup: string | null;
  placeholder_update_context_shutdown: string | null;
};
export type UpdateDiscordAppearanceRequestInput = {
  custom_appearance_enabled: boolean;
  format_mode: string;
  embed_settings?: string | null;
  plain_text_settings?: string | null;
  embed_color?: string | null;
  embed_author_name?: string | null;
  embed_author_url?: string | null;
  embed_author_icon_url?: string | null;
  embed_thumbnail_url?: string | null;
  embed_image_url?: string | null;
  embed_footer_text?: string | null;
  embed_footer_icon_url?: string | null;
  embed_include_timestamp: boolean;
  embed_fields?: string | null;
  plain_text_template?: string | null;
  webhook_username?: string | null;
  webhook_avatar_url?: string | null;
  placeholder_game_update_active?: string | null;
  placeholder_game_update_none?: string | null;
  placeholder_mod_update_active?: string | null;
  placeholder_mod_update_none?: string | null;
  placeholder_mod_update_list_prefix?: string | null;
  placeholder_reason_label?: string | null;
  placeholder_update_context_startup?: string | null;
  placeholder_update_context_shutdown?: string | null;
};
export type UpdateDiscordSettingsRequest = {
  enabled: boolean;
  bot_token: string | null;
  channel_id: string | null;
  allowed_role_id: string | null;
  use_slash_commands: boolean;
  panel_update_interval_secs: number;
  panel_nickname: string | null;
  sticky_panel: boolean;
  show_eos_status: boolean;
  panel_mode: PanelMode;
  forum_thread_id: string | null;
  show_uptime: boolean;
  show_player_count: boolean;
  show_server_version: boolean;
};
export type UpdateDiscordSettingsRequestInput = {
  enabled: boolean;
  bot_token?: string | null;
  channel_id?: string | null;
  allowed_role_id?: string | null;
  use_slash_commands: boolean;
  panel_update_interval_secs: number;
  panel_nickname?: string | null;
  sticky_panel: boolean;
  show_eos_status: boolean;
  panel_mode: string;
  forum_thread_id?: string | null;
  show_uptime: boolean;
  show_player_count: boolean;
  show_server_version: boolean;
};
export type UpdateScheduleCommandRequest = {
  id: number;
  command: string;
  target_type: string;
  profile_uuids: string[] | null;
  server_group_id: number | null;
  schedule_type: string;
  schedule_value: unknown;
  save_world_before_execute: boolean;
  command_pool_id: number | null;
};
export type UpdateScheduleCommandRequestInput = {
  id: number;
  command: string;
  target_type: string;
  profile_uuids?: string[] | null;
  server_group_id?: number | null;
  schedule_type: string;
  schedule_value: unknown;
  save_world_before_execute?: boolean;
  command_pool_id?: number | null;
};
export type UpdateScheduledEventRequest = {
  id: number;
  name: string;
  mod_ids: string[];
  profile_uuids: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start: boolean | null;
  restart_after_start: boolean | null;
  shutdown_reason_on_start: string | null;
  graceful_shutdown_on_end: boolean | null;
  restart_after_end: boolean | null;
  shutdown_reason_on_end: string | null;
};
export type UpdateScheduledEventRequestInput = {
  id: number;
  name: string;
  mod_ids: string[];
  profile_uuids?: string[] | null;
  start_datetime: number;
  end_datetime: number;
  graceful_shutdown_on_start?: boolean | null;
  restart_after_start?: boolean | null;
  shutdown_reason_on_start?: string | null;
  graceful_shutdown_on_end?: boolean | null;
  restart_after_end?: boolean | null;
  shutdown_reason_on_end?: string | null;
};
export type UpdateServerGroupRequest = {
  id: number;
  name: string;
  description: string | null;
  color: string | null;
  member_uuids: string[];
};
export type UpdateServerGroupRequestInput = {
  id: number;
  name: string;
  description?: string | null;
  color?: string | null;
  member_uuids: string[];
};
export type UpdateSettingRequest = {
  value: string;
};
export type UpdateStartupSettingsRequest = {
  enabled: boolean;
  delete_mods_before_start: boolean;
  update_before_start: boolean;
};
export type UpdateStartupSettingsRequestInput = {
  enabled: boolean;
  delete_mods_before_start: boolean;
  update_before_start?: boolean;
};
export type VerificationProgressEvent = {
  message: string;
  profileUuid: string;
  progress: number | null;
  step: string;
};
export type WhitelistData = {
  allowed_cheaters: string[];
  players_no_check_win64: string[];
  players_exclusive_join_win64: string[];
  allowed_cheaters_exists: boolean;
  players_no_check_win64_exists: boolean;
  players_exclusive_join_win64_exists: boolean;
};
export type WhitelistSaveRequest = {
  allowed_cheaters: string[];
  players_no_check_win64: string[];
  players_no_check_platform: string[];
  players_exclusive_join_win64: string[];
};
export type WhitelistSaveRequestInput = {
  allowed_cheaters: string[];
  players_no_check_win64: string[];
  players_no_check_platform?: string[];
  players_exclusive_join_win64?: string[];
};
export type WindowResizedEvent = {
  label: string;
};
export type WipeOptions = {
  wipe_logs: boolean;
  wipe_saved_arks: boolean;
  wipe_cluster: boolean;
  wipe_save_games: boolean;
  wipe_crashes: boolean;
  database_wipes: DatabaseWipeConfig[];
};
export type WipeOptionsInput = {
  wipe_logs: boolean;
  wipe_saved_arks: boolean;
  wipe_cluster: boolean;
  wipe_save_games?: boolean;
  wipe_crashes?: boolean;
  database_wipes?: DatabaseWipeConfigInput[];
};
export type WipeProgressEvent = {
  profile_uuid: string;
  progress_percentage: number;
  current_message: string;
  current_stage: string;
};
export type WipeSchedulerStatus = {
  is_running: boolean;
  total_schedules: number;
  enabled_schedules: number;
};
