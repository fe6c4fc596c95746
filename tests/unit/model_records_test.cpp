// Every record of the shared model through its description, one fixture each in its exact
// written shape (see model_check.hpp for what each check covers).
#include <gtest/gtest.h>

#include "model/alert_discord_player_backup_requests.hpp"
#include "model/pipe_events.hpp"
#include "model/profile.hpp"
#include "model/rcon_manager_requests.hpp"
#include "model/requests.hpp"
#include "model/schedule_requests.hpp"
#include "model/server_files.hpp"
#include "model/server_status.hpp"
#include "model/stored_json.hpp"
#include "model/web_services.hpp"
#include "model_check.hpp"

namespace vam::test {
namespace {

TEST(ModelRecords, CommandRequests) {
    check_record<Profile>(
        R"({"uuid":"u","name":"Island","install_path":"D:\\srv","tracking_id":"t","cpu_affinity_cores":"0,1","process_priority":"high","copy_from_existing":true,"source_profile_path":"p","source_profile_uuid":"s","install_ark_api":false,"copy_plugins":true})");
    check_record<ProfileInstallationCheck>(R"({"uuid":"u","install_path":"p"})");
    check_record<CreateSettingRequest>(R"({"key":"k","value":""})");
    check_record<UpdateSettingRequest>(R"({"value":"v"})");
    check_record<AppWindowBehaviorSettings>(
        R"({"minimize_to_tray":true,"close_to_tray_option":false,"auto_start_servers_enabled":true,"auto_start_excluded_profiles":["a","b"],"launch_on_windows_startup_enabled":false,"opt_in_beta_updates":false,"show_admin_badge":true,"show_eos_badge":true,"show_steamcmd_badge":false,"show_plugin_update_badge":true,"show_player_count_badge":false})");
    check_record<UpdateStartupSettingsRequest>(
        R"({"enabled":true,"delete_mods_before_start":false,"update_before_start":true})");
    check_record<AutoUpdateSettings>(
        R"({"enabled":true,"check_interval_minutes":60,"game_updates_enabled":true,"mod_updates_enabled":false,"game_update_message":"g","mod_update_message":"m","combined_update_message":"c","excluded_profile_uuids":[]})");
    check_record<BulkStartOptions>(R"({"profileUuids":["a"]})");
    check_record<BulkShutdownOptions>(
        R"({"profileUuids":["a","b"],"mode":"graceful","restartAfterShutdown":true,"checkForUpdates":false,"reason":null})");
    check_record<ExportToFileRequest>(R"({"file_path":"out.txt","content":"x"})");
    check_record<ExportDataToFileRequest>(
        R"({"file_path":"out.csv","format":"csv","data":[{"a":1,"b":"x"}],"csv_headers":["A"],"csv_fields":null})");
    check_record<KeyValueUpdate>(R"({"key":"ActiveMods","values":["1","2"]})");
    check_record<CreateFirewallRequest>(
        R"({"profile_uuid":"u","profile_name":"n","install_path":"p","protocol":"UDP","enabled":true})");
    check_record<CreateArkApiSettingsRequest>(R"({"profile_uuid":"u","use_broadcast_command":true})");
    check_record<UpdateArkApiSettingsRequest>(R"({"use_broadcast_command":false})");
}

TEST(ModelRecords, StoredJson) {
    check_record<DatabaseWipeConfig>(
        R"({"enabled":true,"host":"127.0.0.1","user":"root","password":"pw","database":"game","port":3306,"tables":["a"],"drop_entire_database":false,"name":null})");
    check_record<WipeOptions>(
        R"({"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":true,"wipe_save_games":false,"wipe_crashes":true,"database_wipes":[{"enabled":false,"host":"h","user":"u","password":"","database":"d","port":0,"tables":[],"drop_entire_database":true,"name":"main"}]})");
    check_record<ModUpdateInfo>(
        R"({"mod_id":928708,"name":"Mod","current_version":"","last_updated":"2024-01-02T03:04:05Z","file_size_on_disk":null})");
    check_record<TribeMemberInfo>(R"({"name":"Rex","player_data_id":18446744073709551615})");
    check_record<DiscordEmbedField>(R"({"name":"Players","value":"3","inline":true})");
    check_record<AlertTypeEmbedSettings>(
        R"({"color":"#ff0000","author_name":null,"author_url":null,"author_icon_url":null,"thumbnail_url":"t","image_url":null,"footer_text":"f","footer_icon_url":null,"include_timestamp":true,"fields":[{"name":"a","value":"b","inline":false}]})");
    check_record<AlertTypePlainTextSettings>(R"({"template":"{title}: {message}"})");
    check_record<ConfigEntry>(R"({"section":null,"key":"MaxPlayers","value":"70","is_multikey":false})");
    check_record<MultikeyPair>(R"({"match":"","value":"x"})");
    check_record<ShutdownExecutionRecord>(R"({"session_id":"s1","executed_at":-5})");
}

TEST(ModelRecords, ServerFiles) {
    check_record<CustomArguments>(R"({"question_mark_commands":["A=1"],"dash_commands":[]})");
    check_record<UserCommandLineConfig>(
        R"({"map_argument":null,"arguments":{"ServerPVE":true,"SessionName":"My Server","n":5},"custom_arguments":{"question_mark_commands":[],"dash_commands":["-NoBattlEye"]}})");
    check_record<LegacyCommandLineArgument>(
        R"({"name":"Port","enabled":true,"value":"7777","description":null,"arg_type":"question","needs_quotes":false})");
    check_record<LegacyCommandLineConfig>(
        R"({"map_argument":"TheIsland_WP","arguments":[],"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
    check_record<PluginConfig>(R"({"server_uuid":"u","token":"t","log_level":"info"})");
}

TEST(ModelRecords, PipeAndEvents) {
    check_record<PipeRequest>(R"({"token":"t","op":"players","request_id":"r","message":"m"})");
    check_record<PlayerInfo>(
        R"({"character_name":"Rex","account_name":"acc","eosid":"e","is_admin":false,"in_world":true,"tribe_name":null,"player_data_id":1,"level":12,"tribe_id":-3,"is_tribe_admin":null,"total_engram_points":5,"free_engram_points":0,"tribe_owner_data_id":2,"tribe_member_count":1,"tribe_members":[{"name":"Rex","player_data_id":null}],"tribe_member_names":["Rex"]})");
    check_record<PipeResponse>(
        R"({"ok":true,"request_id":"r","error":null,"server_uuid":"u","plugin":"p","proto":2,"players":[],"event":null,"gc_recent":false,"gc_duration_ms":18446744073709551615,"starting":false,"server_ready":true})");
    check_record<ServerStatusEvent>(
        R"({"tracking_id":"t","old_status":"Verifying","new_status":"Online","profile_name":"Island"})");
}

TEST(ModelRecords, WebServices) {
    check_record<CurseForgeLogo>(R"({"thumbnailUrl":"t","url":"u"})");
    check_record<CurseForgeAuthor>(R"({"name":"a"})");
    check_record<CurseForgeLinks>(R"({"websiteUrl":"w"})");
    check_record<CurseForgeFile>(R"({"fileSizeOnDisk":9223372036854775807})");
    const std::string mod =
        R"({"id":1,"name":"n","summary":"s","downloadCount":-2,"dateCreated":"c","dateModified":"m","dateReleased":"r","logo":null,"authors":[{"name":"a"}],"links":{"websiteUrl":"w"},"latestFiles":[{"fileSizeOnDisk":null}]})";
    check_record<CurseForgeModData>(mod);
    check_record<CurseForgeModResponse>(R"({"data":)" + mod + "}");
    check_record<BatchModsResponse>(R"({"data":[)" + mod + "]}");
    check_record<BatchModsRequest>(R"({"modIds":[1,-2]})");
    check_record<GitHubAsset>(R"({"name":"setup.exe","browser_download_url":"https://x/y"})");
    check_record<GitHubRelease>(
        R"({"tag_name":"v1.2.3","name":null,"body":"notes","prerelease":false,"draft":false,"published_at":"2024-01-01T00:00:00Z","assets":[]})");
    check_record<BetaTester>(R"({"discord_username":"d","display_name":"D"})");
    check_record<DonatorSupporter>(R"({"from":"f","message":["thanks","!"]})");
    check_record<SupportersData>(
        R"({"VERSION":"3","BETA_TESTERS":[{"discord_username":"d","display_name":"D"}],"DONATOR_SUPPORTERS":[]})");
    check_record<StatusComponent>(
        R"({"id":"i","name":"Login","status":"partial_outage","description":null,"updated_at":"2024","group_id":null})");
    check_record<ComponentsResponse>(
        R"({"components":[{"id":"i","name":"n","status":"operational","description":"d","updated_at":null,"group_id":"g"}]})");
}

TEST(ModelRecords, ScheduleRequests) {
    const std::string days =
        R"("monday":true,"tuesday":false,"wednesday":false,"thursday":false,"friday":true,"saturday":false,"sunday":false)";
    check_record<CreateAutomatedRestartRequest>(
        R"({"profile_uuid":"u","enabled":true,"schedule_type":"cron","schedule_value":"{\"cron\":\"0 4 * * *\"}","restart_time":"04:00",)" +
        days + R"(,"reason":null,"skip_if_offline":true,"update_before_start":false})");
    check_record<CreateAutomatedShutdownRequest>(
        R"({"profile_uuid":"u","enabled":false,"schedule_type":"weekly","schedule_value":"","shutdown_time":"23:00",)" +
        days + R"(,"reason":"night","check_for_updates":true})");
    check_record<UpdateAutomatedRestartRequest>(
        R"({"enabled":null,"schedule_type":"daily","schedule_value":null,"restart_time":null,"monday":true,"tuesday":null,"wednesday":null,"thursday":null,"friday":null,"saturday":null,"sunday":null,"reason":null,"skip_if_offline":false,"update_before_start":null})");
    check_record<UpdateAutomatedShutdownRequest>(
        R"({"enabled":true,"schedule_type":null,"schedule_value":"{}","shutdown_time":"01:00","monday":null,"tuesday":null,"wednesday":null,"thursday":null,"friday":null,"saturday":null,"sunday":false,"reason":null,"check_for_updates":null})");
    const std::string crash =
        R"("enabled":true,"discord_webhook_url":null,"check_interval_secs":30,"auto_restart_enabled":true,"max_restart_attempts":3,"restart_window_minutes":60,"grace_period_secs":120,"ping_everyone":false,"ping_role_ids":"1,2","detect_terminated":true,"detect_hung":false,"offline_restart_enabled":false,"auto_restart_hung_enabled":true)";
    check_record<UpdateCrashDetectionSettingsRequest>("{" + crash + "}");
    check_record<CreateCrashDetectionSettingsRequest>(R"({"profile_uuid":"u",)" + crash + "}");
    const std::string event =
        R"("name":"Event","mod_ids":["1"],"profile_uuids":null,"start_datetime":1700000000,"end_datetime":1700003600,"graceful_shutdown_on_start":true,"restart_after_start":null,"shutdown_reason_on_start":"event","graceful_shutdown_on_end":null,"restart_after_end":false,"shutdown_reason_on_end":null)";
    check_record<CreateScheduledEventRequest>("{" + event + "}");
    check_record<UpdateScheduledEventRequest>(R"({"id":7,)" + event + "}");
    const std::string change =
        R"("name":"c","profile_uuids":["u"],"server_group_id":null,"global_group_name":null,"config_type":"GameUserSettings","section":"ServerSettings","key":"XPMultiplier","value":"2","is_multikey":false,"config_entries":[{"section":"S","key":"k","value":"v","is_multikey":true}],"schedule_type":"once","schedule_value":"2024-01-01","apply_immediately":null,"auto_revert":true,"revert_schedule_type":"once","revert_schedule_value":null)";
    check_record<CreateConfigScheduledChangeRequest>("{" + change + "}");
    check_record<UpdateConfigScheduledChangeRequest>(R"({"id":3,)" + change + "}");
}

TEST(ModelRecords, RconManagerRequests) {
    check_record<CreatePresetRequest>(R"({"name":"Save","command":"SaveWorld","description":null})");
    check_record<CommandPoolItemInput>(R"({"command":"Broadcast hi","weight":-1})");
    const std::string pool =
        R"("name":"p","description":"d","min_commands":1,"max_commands":2,"grace_period_ms":0,"items":[{"command":"c","weight":3}])";
    check_record<CreateCommandPoolRequest>("{" + pool + "}");
    check_record<UpdateCommandPoolRequest>(R"({"id":4,)" + pool + "}");
    check_record<ExecuteCommandPoolRequest>(
        R"({"pool_id":1,"profile_uuids":null,"server_group_id":2,"save_world_before_execute":true})");
    check_record<ExecuteCommandRequest>(
        R"({"command":"ListPlayers","profile_uuids":["a"],"execution_type":null,"save_world_before_execute":false})");
    const std::string schedule =
        R"("command":"SaveWorld","target_type":"group","profile_uuids":null,"server_group_id":5,"schedule_type":"interval","schedule_value":{"minutes":30},"save_world_before_execute":false,"command_pool_id":null)";
    check_record<ScheduleCommandRequest>("{" + schedule + "}");
    check_record<UpdateScheduleCommandRequest>(R"({"id":9,)" + schedule + "}");
    const std::string group = R"("name":"EU","description":null,"color":"#00ff00","member_uuids":["a","b"])";
    check_record<CreateServerGroupRequest>("{" + group + "}");
    check_record<UpdateServerGroupRequest>(R"({"id":2,)" + group + "}");
    check_record<PlayerSyncData>(
        R"({"name":"Rex","account_name":null,"eosid":"e","server_uuid":"u","server_name":"Island","last_seen":1700000000})");
}

TEST(ModelRecords, AlertDiscordPlayerBackupRequests) {
    const std::string alert =
        R"("discord_webhook_url":"https://d/w","ifttt_webhook_key":null,"ifttt_event_name":null,"make_webhook_url":null,"enabled":true,"server_prefix":"[EU]")";
    check_record<CreateAlertSettingsRequest>(R"({"profile_uuid":"u",)" + alert + "}");
    check_record<UpdateAlertSettingsRequest>("{" + alert + "}");
    check_record<CreateAlertMessageRequest>(R"({"title":"t","message":"m","alert_type":"server_online"})");
    check_record<UpdateAlertMessageRequest>(R"({"title":"t","message":"m"})");
    check_record<UpdateDiscordAppearanceRequest>(
        R"({"custom_appearance_enabled":true,"format_mode":"embed","embed_settings":"{\"server_online\":{}}","plain_text_settings":null,"embed_color":"#123456","embed_author_name":null,"embed_author_url":null,"embed_author_icon_url":null,"embed_thumbnail_url":null,"embed_image_url":null,"embed_footer_text":"f","embed_footer_icon_url":null,"embed_include_timestamp":false,"embed_fields":"[]","plain_text_template":null,"webhook_username":"bot","webhook_avatar_url":null,"placeholder_game_update_active":null,"placeholder_game_update_none":null,"placeholder_mod_update_active":null,"placeholder_mod_update_none":null,"placeholder_mod_update_list_prefix":null,"placeholder_reason_label":"Why: ","placeholder_update_context_startup":null,"placeholder_update_context_shutdown":null})");
    check_record<UpdateDiscordSettingsRequest>(
        R"({"enabled":true,"bot_token":null,"channel_id":"123456789012345678","allowed_role_id":null,"use_slash_commands":true,"panel_update_interval_secs":60,"panel_nickname":null,"sticky_panel":false,"show_eos_status":true,"panel_mode":"forum_thread","forum_thread_id":"9","show_uptime":true,"show_player_count":true,"show_server_version":false})");
    check_record<UpdateButtonPermissionRequest>(
        R"({"button_id":"restart","enabled":true,"allowed_role_ids":"1,2","allowed_user_ids":null})");
    check_record<BanPlayerRequest>(
        R"({"player_name":"Rex","eosid":"e","ban_reason":null,"ban_duration":3600,"is_permanent":false,"server_uuids":[]})");
    check_record<UnbanPlayerRequest>(R"({"eosid":"e","server_uuids":"[\"a\"]"})");
    check_record<WhitelistSaveRequest>(
        R"({"allowed_cheaters":["a"],"players_no_check_win64":[],"players_no_check_platform":["b"],"players_exclusive_join_win64":[]})");
    check_record<CosmeticEntry>(
        R"({"mod_id":"123","enable_dynamic_download":true,"allow_non_data_only":false})");
    check_record<CreateBackupRequest>(
        R"({"profile_uuid":"u","profile_name":"n","install_path":"p","description":null})");
    check_record<CreatePlayerBackupRequest>(
        R"({"profile_uuid":"u","profile_name":"n","install_path":"p","player_eosid":"e","player_name":"Rex","backup_type":"manual"})");
    check_record<RestorePlayerProfileRequest>(R"({"backup_id":12,"install_path":"p"})");
}

}  // namespace
}  // namespace vam::test
