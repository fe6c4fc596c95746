// Every record of the shared model through its description: one fixture each, in its exact
// written shape, run through the checks of model_check.cpp. The list of records comes from the
// model itself, so a record without a fixture fails here.
#include <gtest/gtest.h>

#include <map>

#include "model/all_records.hpp"
#include "model_check.hpp"

namespace vam::test {
namespace {

struct Fixture {
    std::string written;
    std::string read_shape;  // when the record reads some key under another name
};
using Fixtures = std::map<std::string, Fixture>;

Fixtures make_fixtures() {
    Fixtures fixtures;
    auto add = [&](const std::string& name, const std::string& written, const std::string& read_shape = "") {
        EXPECT_TRUE(fixtures.emplace(name, Fixture{written, read_shape}).second) << name << " twice";
    };
    // Command requests
    {
        add("Profile",
            R"({"uuid":"u","name":"Island","install_path":"D:\\srv","tracking_id":"t","cpu_affinity_cores":"0,1","process_priority":"high","copy_from_existing":true,"source_profile_path":"p","source_profile_uuid":"s","install_ark_api":false,"copy_plugins":true})");
        add("ProfileInstallationCheck", R"({"uuid":"u","install_path":"p"})");
        add("CreateSettingRequest", R"({"key":"k","value":""})");
        add("UpdateSettingRequest", R"({"value":"v"})");
        add("AppWindowBehaviorSettings",
            R"({"minimize_to_tray":true,"close_to_tray_option":false,"auto_start_servers_enabled":true,"auto_start_excluded_profiles":["a","b"],"launch_on_windows_startup_enabled":false,"opt_in_beta_updates":false,"show_admin_badge":true,"show_eos_badge":true,"show_steamcmd_badge":false,"show_plugin_update_badge":true,"show_player_count_badge":false})");
        add("UpdateStartupSettingsRequest",
            R"({"enabled":true,"delete_mods_before_start":false,"update_before_start":true})");
        add("AutoUpdateSettings",
            R"({"enabled":true,"check_interval_minutes":60,"game_updates_enabled":true,"mod_updates_enabled":false,"game_update_message":"g","mod_update_message":"m","combined_update_message":"c","excluded_profile_uuids":[]})");
        add("BulkStartOptions", R"({"profileUuids":["a"]})");
        add("BulkShutdownOptions",
            R"({"profileUuids":["a","b"],"mode":"graceful","restartAfterShutdown":true,"checkForUpdates":false,"reason":null})");
        add("ExportToFileRequest", R"({"file_path":"out.txt","content":"x"})");
        add("ExportDataToFileRequest",
            R"({"file_path":"out.csv","format":"csv","data":[{"a":1,"b":"x"}],"csv_headers":["A"],"csv_fields":null})");
        add("KeyValueUpdate", R"({"key":"ActiveMods","values":["1","2"]})");
        add("CreateFirewallRequest",
            R"({"profile_uuid":"u","profile_name":"n","install_path":"p","protocol":"UDP","enabled":true})");
        add("CreateArkApiSettingsRequest", R"({"profile_uuid":"u","use_broadcast_command":true})");
        add("FirewallSettings",
            R"({"profile_uuid":"u","enabled":true,"profile_name":"Island","protocol":"Both","rule_name":"ARK Server - Island","created_at":"2024-01-02T03:04:05+00:00","updated_at":"2024-01-02T03:04:05.5+00:00"})");
        add("ExistingFirewallRule",
            R"({"name":"ARK Server - File Hosting Server - TCP","enabled":true,"direction":"In","action":"Allow","protocol":"TCP","local_port":"8080","program":null,"profile":"Domain,Private,Public"})");
        add("ProfilePorts",
            R"({"uuid":"u","name":"Island","install_path":"D:\\srv","port":7777,"rcon_port":27020,"staging_rcon_port":65535})");
        add("UpdateArkApiSettingsRequest", R"({"use_broadcast_command":false})");
        add("ArkApiSettings",
            R"({"id":3,"profile_uuid":"u","use_broadcast_command":true,"created_at":"2026-01-02 03:04:05","updated_at":"2026-01-02 03:04:06"})");
        add("ArkApiStatus", R"({"is_installed":true,"version":"1.19","install_path":"D:\\srv\\Win64"})");
        add("ArkApiRelease", R"({"tag_name":"v1.19","name":"AsaApi 1.19","download_url":"https://x/a.zip"})");
        add("ArkApiPlugin",
            R"({"name":"Shop","full_name":"Shop Plugin","description":"d","version":"2.1","min_api_version":"Unknown","has_config":true,"folder_path":"D:\\srv\\Shop"})");
        add("ServerWithArkApi",
            R"({"profile_uuid":"u","profile_name":"Island","install_path":"D:\\srv","server_status":"Online","arkapi_version":null})");
        add("PluginPresence",
            R"({"profile_uuid":"u","profile_name":"Island","exists":true,"existing_version":"2"})");
        add("PluginSummary", R"({"name":"Shop","full_name":"Shop Plugin","server_count":2})");
        add("ServerWithPlugin",
            R"({"profile_uuid":"u","profile_name":"Island","install_path":"p","server_status":"Offline","plugin_version":"Unknown","plugin_dll_name":"Shop"})");
        add("PluginFileConflict",
            R"({"profile_uuid":"u","profile_name":"Island","file_name":"Shop.dll","will_overwrite":false})");
        add("PluginServerResult",
            R"({"profile_uuid":"u","profile_name":"Unknown","success":false,"error":"e"})");
        add("PluginCopyResult",
            R"({"profile_uuid":"u","profile_name":"Island","success":true,"error":null,"files_copied":["Shop.dll.arkapi"]})");
        add("ExtractedPluginFile",
            R"({"name":"Shop.dll","relative_path":"Shop/Shop.dll","is_dll":true,"size":5})");
        add("ExtractedPluginInfo",
            R"({"full_name":"Shop","description":"d","version":"2","min_api_version":"Unknown"})");
        add("ExtractedPluginPackage",
            R"({"temp_path":"t","has_parent_folder":true,"parent_folder_name":"Shop","suggested_folder_name":null,"files":[],"plugin_info":null})");
        add("PluginInstallResult",
            R"({"profile_uuid":"u","profile_name":"Island","success":true,"error":null,"skipped":true})");
        add("PluginRemovalResult",
            R"({"profile_uuid":"u","profile_name":"Island","server_status":"Online","success":false,"removed":false,"skipped":false,"save_world_attempted":true,"unload_attempted":false,"error":"e"})");
        add("CachedModData",
            R"({"mod_id":"928102","name":"Structures","thumbnail_url":"","date_released":"2023-01-02T03:04:05Z","description":null,"download_count":12,"author":"Ann","website_url":null,"last_updated":"2024-05-06T07:08:09Z","file_size_on_disk":4096})");
    }

    // Stored in database columns
    {
        add("DatabaseWipeConfig",
            R"({"enabled":true,"host":"127.0.0.1","user":"root","password":"pw","database":"game","port":3306,"tables":["a"],"drop_entire_database":false,"name":null})");
        add("WipeOptions",
            R"({"wipe_logs":true,"wipe_saved_arks":false,"wipe_cluster":true,"wipe_save_games":false,"wipe_crashes":true,"database_wipes":[{"enabled":false,"host":"h","user":"u","password":"","database":"d","port":0,"tables":[],"drop_entire_database":true,"name":"main"}]})");
        add("ModUpdateInfo",
            R"({"mod_id":928708,"name":"Mod","current_version":"","last_updated":"2024-01-02T03:04:05Z","file_size_on_disk":null})");
        add("TribeMemberInfo", R"({"name":"Rex","player_data_id":18446744073709551615})");
        add("DiscordEmbedField", R"({"name":"Players","value":"3","inline":true})");
        add("AlertTypeEmbedSettings",
            R"({"color":"#ff0000","author_name":null,"author_url":null,"author_icon_url":null,"thumbnail_url":"t","image_url":null,"footer_text":"f","footer_icon_url":null,"include_timestamp":true,"fields":[{"name":"a","value":"b","inline":false}]})");
        add("AlertTypePlainTextSettings", R"({"template":"{title}: {message}"})");
        add("ConfigEntry", R"({"section":null,"key":"MaxPlayers","value":"70","is_multikey":false})");
        add("MultikeyPair", R"({"match":"","value":"x"})");
        add("ShutdownExecutionRecord", R"({"session_id":"s1","executed_at":-5})");
    }

    // Automatic updates
    {
        const std::string session =
            R"({"id":42,"profile_uuid":"u","tracking_id":"t","update_type":"combined","start_time":1700000000,"total_duration_seconds":0,"is_active":true,"current_stage":"shutting_down","updated_mods":"[{\"mod_id\":1}]","previous_build_id":"100","new_build_id":null,"error_message":null,"trigger_source":"auto_update"})";
        add("AutoUpdateSession", session);
        add("UpdateCheckResult",
            R"({"has_game_update":true,"has_mod_updates":false,"updated_mods":[],"current_build_id":"100","new_build_id":null})");
        add("UpdateCheckProgress",
            R"({"profile_uuid":"u","is_active":false,"stage":"checking_updates","progress_percentage":12.5,"message":"m"})");
        add("AutoUpdateProgress",
            R"({"session":)" + session +
                R"(,"current_message":"m","progress_percentage":25.0,"stage_description":"d"})");
    }

    // Server files
    {
        add("CustomArguments", R"({"question_mark_commands":["A=1"],"dash_commands":[]})");
        add("UserCommandLineConfig",
            R"({"map_argument":null,"arguments":{"ServerPVE":true,"SessionName":"My Server","n":5},"custom_arguments":{"question_mark_commands":[],"dash_commands":["-NoBattlEye"]}})");
        add("LegacyCommandLineArgument",
            R"({"name":"Port","enabled":true,"value":"7777","description":null,"arg_type":"question","needs_quotes":false})");
        add("LegacyCommandLineConfig",
            R"({"map_argument":"TheIsland_WP","arguments":[],"custom_arguments":{"question_mark_commands":[],"dash_commands":[]}})");
        add("PluginConfig", R"({"server_uuid":"u","token":"t","log_level":"info"})");
    }

    // Pipe and events
    {
        add("PipeRequest", R"({"token":"t","op":"players","request_id":"r","message":"m"})");
        add("PlayerInfo",
            R"({"character_name":"Rex","account_name":"acc","eosid":"e","is_admin":false,"in_world":true,"tribe_name":null,"player_data_id":1,"level":12,"tribe_id":-3,"is_tribe_admin":null,"total_engram_points":5,"free_engram_points":0,"tribe_owner_data_id":2,"tribe_member_count":1,"tribe_members":[{"name":"Rex","player_data_id":null}],"tribe_member_names":["Rex"]})");
        add("PipeResponse",
            R"({"ok":true,"request_id":"r","error":null,"server_uuid":"u","plugin":"p","proto":2,"players":[],"event":null,"gc_recent":false,"gc_duration_ms":18446744073709551615,"starting":false,"server_ready":true})");
        add("ServerStatusEvent",
            R"({"tracking_id":"t","old_status":"Verifying","new_status":"Online","profile_name":"Island"})");
        add("ServerStatusRegistration",
            R"({"trackingId":"t","profileName":"Island","installPath":"/srv/a"})");
    }

    // Web services
    {
        add("CurseForgeLogo", R"({"thumbnailUrl":"t","url":"u"})");
        add("CurseForgeAuthor", R"({"name":"a"})");
        add("CurseForgeLinks", R"({"websiteUrl":"w"})");
        add("CurseForgeFile", R"({"fileSizeOnDisk":9223372036854775807})");
        const std::string mod =
            R"({"id":1,"name":"n","summary":"s","downloadCount":-2,"dateCreated":"c","dateModified":"m","dateReleased":"r","logo":null,"authors":[{"name":"a"}],"links":{"websiteUrl":"w"},"latestFiles":[{"fileSizeOnDisk":null}]})";
        add("CurseForgeModData", mod);
        add("CurseForgeModResponse", R"({"data":)" + mod + "}");
        add("BatchModsResponse", R"({"data":[)" + mod + "]}");
        add("BatchModsRequest", R"({"modIds":[1,-2]})");
        add("GitHubAsset", R"({"name":"setup.exe","browser_download_url":"https://x/y"})");
        add("GitHubRelease",
            R"({"tag_name":"v1.2.3","name":null,"body":"notes","prerelease":false,"draft":false,"published_at":"2024-01-01T00:00:00Z","assets":[]})");
        add("AppUpdateInfo",
            R"({"available":true,"current_version":"0.4.30","latest_version":"0.4.31","body":null,"date":"2024","is_prerelease":false})");
        add("BetaTester", R"({"discord_username":"d","display_name":"D"})");
        add("DonatorSupporter", R"({"from":"f","message":["thanks","!"]})");
        add("SupportersData",
            R"({"VERSION":"3","BETA_TESTERS":[{"discord_username":"d","display_name":"D"}],"DONATOR_SUPPORTERS":[]})");
        add("StatusComponent",
            R"({"id":"i","name":"Login","status":"partial_outage","description":null,"updated_at":"2024","group_id":null})");
        add("ComponentsResponse",
            R"({"components":[{"id":"i","name":"n","status":"operational","description":"d","updated_at":null,"group_id":"g"}]})");
    }

    // Schedule and automation requests
    {
        const std::string days =
            R"("monday":true,"tuesday":false,"wednesday":false,"thursday":false,"friday":true,"saturday":false,"sunday":false)";
        add("CreateAutomatedRestartRequest",
            R"({"profile_uuid":"u","enabled":true,"schedule_type":"cron","schedule_value":"{\"cron\":\"0 4 * * *\"}","restart_time":"04:00",)" +
                days + R"(,"reason":null,"skip_if_offline":true,"update_before_start":false})");
        add("CreateAutomatedShutdownRequest",
            R"({"profile_uuid":"u","enabled":false,"schedule_type":"weekly","schedule_value":"","shutdown_time":"23:00",)" +
                days + R"(,"reason":"night","check_for_updates":true})");
        add("UpdateAutomatedRestartRequest",
            R"({"enabled":null,"schedule_type":"daily","schedule_value":null,"restart_time":null,"monday":true,"tuesday":null,"wednesday":null,"thursday":null,"friday":null,"saturday":null,"sunday":null,"reason":null,"skip_if_offline":false,"update_before_start":null})");
        add("UpdateAutomatedShutdownRequest",
            R"({"enabled":true,"schedule_type":null,"schedule_value":"{}","shutdown_time":"01:00","monday":null,"tuesday":null,"wednesday":null,"thursday":null,"friday":null,"saturday":null,"sunday":false,"reason":null,"check_for_updates":null})");
        const std::string crash =
            R"("enabled":true,"discord_webhook_url":null,"check_interval_secs":30,"auto_restart_enabled":true,"max_restart_attempts":3,"restart_window_minutes":60,"grace_period_secs":120,"ping_everyone":false,"ping_role_ids":"1,2","detect_terminated":true,"detect_hung":false,"offline_restart_enabled":false,"auto_restart_hung_enabled":true)";
        add("UpdateCrashDetectionSettingsRequest", "{" + crash + "}");
        add("CreateCrashDetectionSettingsRequest", R"({"profile_uuid":"u",)" + crash + "}");
        const std::string event =
            R"("name":"Event","mod_ids":["1"],"profile_uuids":null,"start_datetime":1700000000,"end_datetime":1700003600,"graceful_shutdown_on_start":true,"restart_after_start":null,"shutdown_reason_on_start":"event","graceful_shutdown_on_end":null,"restart_after_end":false,"shutdown_reason_on_end":null)";
        add("CreateScheduledEventRequest", "{" + event + "}");
        add("UpdateScheduledEventRequest", R"({"id":7,)" + event + "}");
        const std::string change =
            R"("name":"c","profile_uuids":["u"],"server_group_id":null,"global_group_name":null,"config_type":"GameUserSettings","section":"ServerSettings","key":"XPMultiplier","value":"2","is_multikey":false,"config_entries":[{"section":"S","key":"k","value":"v","is_multikey":true}],"schedule_type":"once","schedule_value":"2024-01-01","apply_immediately":null,"auto_revert":true,"revert_schedule_type":"once","revert_schedule_value":null)";
        add("CreateConfigScheduledChangeRequest", "{" + change + "}");
        add("UpdateConfigScheduledChangeRequest", R"({"id":3,)" + change + "}");
        add("ConfigScheduledChange",
            R"({"id":3,"name":"c","profile_uuids":null,"server_group_id":2,"global_group_name":null,"config_type":"game_ini","section":null,"key":"K","value":"V","is_multikey":false,"config_entries":[{"section":null,"key":"k","value":"v","is_multikey":false}],"schedule_type":"interval","schedule_value":"{\"interval\":30}","apply_immediately":false,"auto_revert":true,"revert_schedule_type":"daily","revert_schedule_value":null,"original_values":"{}","original_values_captured":true,"is_active":true,"is_currently_applied":false,"created_at":1,"updated_at":2,"last_applied_at":null,"last_reverted_at":3,"next_apply_at":1801,"next_revert_at":null})");
        add("ConfigSchedulerHistoryEntry",
            R"({"id":5,"scheduled_change_id":3,"scheduled_change_name":"c","profile_uuid":"global:G","action":"applied","config_type":"dynamic_config","section":null,"key":"Rate","old_value":null,"new_value":"5","error_message":null,"timestamp":9})");
        add("ConfigChangeEvent",
            R"({"change_id":3,"change_name":"c","profile_uuid":"u","action":"failed","config_type":"game_ini","key":"K","old_value":"1","new_value":null,"error_message":"e"})");
    }

    // RCON manager requests
    {
        add("CreatePresetRequest", R"({"name":"Save","command":"SaveWorld","description":null})");
        add("CommandPoolItemInput", R"({"command":"Broadcast hi","weight":-1})");
        const std::string pool =
            R"("name":"p","description":"d","min_commands":1,"max_commands":2,"grace_period_ms":0,"items":[{"command":"c","weight":3}])";
        add("CreateCommandPoolRequest", "{" + pool + "}");
        add("UpdateCommandPoolRequest", R"({"id":4,)" + pool + "}");
        add("ExecuteCommandPoolRequest",
            R"({"pool_id":1,"profile_uuids":null,"server_group_id":2,"save_world_before_execute":true})");
        add("ExecuteCommandRequest",
            R"({"command":"ListPlayers","profile_uuids":["a"],"execution_type":null,"save_world_before_execute":false})");
        const std::string schedule =
            R"("command":"SaveWorld","target_type":"group","profile_uuids":null,"server_group_id":5,"schedule_type":"interval","schedule_value":{"minutes":30},"save_world_before_execute":false,"command_pool_id":null)";
        add("ScheduleCommandRequest", "{" + schedule + "}");
        add("UpdateScheduleCommandRequest", R"({"id":9,)" + schedule + "}");
        const std::string group =
            R"("name":"EU","description":null,"color":"#00ff00","member_uuids":["a","b"])";
        add("CreateServerGroupRequest", "{" + group + "}");
        add("UpdateServerGroupRequest", R"({"id":2,)" + group + "}");
        add("PlayerSyncData",
            R"({"name":"Rex","account_name":null,"eosid":"e","server_uuid":"u","server_name":"Island","last_seen":1700000000})");
    }

    // Alert, Discord, player and backup requests
    {
        const std::string alert =
            R"("discord_webhook_url":"https://d/w","ifttt_webhook_key":null,"ifttt_event_name":null,"make_webhook_url":null,"enabled":true,"server_prefix":"[EU]")";
        add("CreateAlertSettingsRequest", R"({"profile_uuid":"u",)" + alert + "}");
        add("UpdateAlertSettingsRequest", "{" + alert + "}");
        add("CreateAlertMessageRequest", R"({"title":"t","message":"m","alert_type":"server_online"})");
        add("UpdateAlertMessageRequest", R"({"title":"t","message":"m"})");
        add("UpdateDiscordAppearanceRequest",
            R"({"custom_appearance_enabled":true,"format_mode":"embed","embed_settings":"{\"server_online\":{}}","plain_text_settings":null,"embed_color":"#123456","embed_author_name":null,"embed_author_url":null,"embed_author_icon_url":null,"embed_thumbnail_url":null,"embed_image_url":null,"embed_footer_text":"f","embed_footer_icon_url":null,"embed_include_timestamp":false,"embed_fields":"[]","plain_text_template":null,"webhook_username":"bot","webhook_avatar_url":null,"placeholder_game_update_active":null,"placeholder_game_update_none":null,"placeholder_mod_update_active":null,"placeholder_mod_update_none":null,"placeholder_mod_update_list_prefix":null,"placeholder_reason_label":"Why: ","placeholder_update_context_startup":null,"placeholder_update_context_shutdown":null})");
        add("UpdateDiscordSettingsRequest",
            R"({"enabled":true,"bot_token":null,"channel_id":"123456789012345678","allowed_role_id":null,"use_slash_commands":true,"panel_update_interval_secs":60,"panel_nickname":null,"sticky_panel":false,"show_eos_status":true,"panel_mode":"forum_thread","forum_thread_id":"9","show_uptime":true,"show_player_count":true,"show_server_version":false})");
        add("UpdateButtonPermissionRequest",
            R"({"button_id":"restart","enabled":true,"allowed_role_ids":"1,2","allowed_user_ids":null})");
        add("BanPlayerRequest",
            R"({"player_name":"Rex","eosid":"e","ban_reason":null,"ban_duration":3600,"is_permanent":false,"server_uuids":[]})");
        add("UnbanPlayerRequest", R"({"eosid":"e","server_uuids":"[\"a\"]"})");
        add("WhitelistSaveRequest",
            R"({"allowed_cheaters":["a"],"players_no_check_win64":[],"players_no_check_platform":["b"],"players_exclusive_join_win64":[]})");
        add("CosmeticEntry",
            R"({"mod_id":"123","enable_dynamic_download":true,"allow_non_data_only":false})");
        add("CreateBackupRequest",
            R"({"profile_uuid":"u","profile_name":"n","install_path":"p","description":null})");
        add("CreatePlayerBackupRequest",
            R"({"profile_uuid":"u","profile_name":"n","install_path":"p","player_eosid":"e","player_name":"Rex","backup_type":"manual"})");
        add("RestorePlayerProfileRequest", R"({"backup_id":12,"install_path":"p"})");
    }

    // The sponsors document: its banner and sponsor list keys are read under the document's names
    // and written under their own.
    {
        const std::string read_sponsor =
            R"({"name":"n","description":"d","url":"u","promo_code":"p","image_468x60px":"i","expires_at":"e"})";
        const std::string sponsor =
            R"({"name":"n","description":"d","url":"u","promo_code":"p","image_url":"i","expires_at":"e"})";
        add("Sponsor", sponsor, read_sponsor);
        add("AffiliatePartner",
            R"({"name":"n","description":"d","url":"u","image_url":"i","promo_code":"p","promo_link":"l"})",
            R"({"name":"n","description":"d","url":"u","image_468x60px":"i","promo_code":"p","promo_link":"l"})");
        add("SponsorPartnerData", R"({"sponsors":[)" + sponsor + R"(],"affiliates_partners":[]})",
            R"({"sponorships":[)" + read_sponsor + R"(],"affiliates_partners":[]})");
    }

    // Event payloads
    add("BulkProgress",
        R"({"total":2,"completed":1,"currentProfileUuid":"u","currentProfileName":null,"currentStatus":"starting"})");
    add("BulkStartResult", R"({"started":1,"skipped":0,"failed":1,"errors":["e"]})");
    add("BulkShutdownResult", R"({"stopped":1,"skipped":0,"failed":1,"errors":["e"]})");
    add("ProfileCpuAffinity", R"({"uuid":"u","name":"n","cpu_affinity_cores":[3,1,3]})");
    add("CertificateStatus", R"({"certificate_present":true,"tls_success":false,"host_reachable":true,)"
                             R"("message":null,"timestamp":"2026-01-02T03:04:05+00:00"})");
    add("CertificateInstallResult",
        R"({"installed_to_machine_store":false,"installed_to_user_store":true,"message":"a | b"})");
    add("SystemStats",
        R"({"cpuUsage":12.5,"memoryUsed":1,"memoryTotal":2,"networkUp":3,"networkDown":4,"timestamp":5})");
    add("ServerResourceUsage",
        R"({"trackingId":"t","cpuUsage":1.5,"memoryUsage":1048576,"memoryUsageMb":1.5,"isRunning":true,"timestamp":5})");
    add("SteamCmdInstallStatus", R"({"is_installed":true,"is_installing":false})");
    add("WipeProgressEvent",
        R"({"profile_uuid":"u","progress_percentage":50,"current_message":"m","current_stage":"s"})");
    add("PlayerDataEvent",
        R"({"profile_uuid":"u","tracking_id":"t","current_players":1,"max_players":70,"timestamp":5,"success":true,"error_message":null})");
    add("RconStatusEvent",
        R"({"profile_uuid":"u","tracking_id":"t","is_connected":true,"timestamp":5,"error_message":null})");
    add("RconGameLogEvent",
        R"({"profile_uuid":"u","profile_name":"n","log_content":"c","log_type":"chat","timestamp":-5})");
    add("ServerVersionEvent", R"({"tracking_id":"t","profile_name":"n","version":null})");
    // The events' generic objects, keys in ascending order
    add("AutoUpdateCompletedEvent", R"({"error":null,"profile_uuid":"u","success":false})");
    add("ServiceErrorEvent", R"({"error":"e"})");
    add("AutomatedBackupStartedEvent", R"({"profile_name":"n","profile_uuid":"u"})");
    add("AutomatedBackupCompletedEvent",
        R"({"backup_info":{"filename":"f.zip","display_name":"d","created_at":"c","size_bytes":5,"size_formatted":"5 B","file_path":"p","description":null},"profile_name":"n","profile_uuid":"u"})");
    add("AutomatedBackupFailedEvent",
        R"({"error":"e","profile_name":"n","profile_uuid":"u","retry_count":2})");
    add("AutomatedBackupServiceStartedEvent",
        R"({"interval_minutes":60,"next_backup_timestamp":1700000000,"schedule_type":"interval"})");
    add("AutomatedBackupTimingHeartbeatEvent",
        R"({"current_timestamp":1,"next_backup_timestamp":6,"seconds_until_next":5})");
    add("AutomatedBackupTimingUpdateEvent", R"({"next_backup_timestamp":6,"schedule_type":"daily"})");
    add("BackupCleanupCompletedEvent",
        R"({"cleaned_count":2,"cleaned_size_bytes":2048,"retention_days":30})");
    add("BanCommandExecutedEvent",
        R"({"command":"BanPlayer e","eosid":"e","server_uuid":"u","success":true})");
    add("BannedPlayerKickedEvent", R"({"ban_reason":null,"eosid":"e","player_name":"p","server_uuid":"u"})");
    add("BulkShutdownStartedEvent", R"({"mode":"graceful","restartAfterShutdown":true,"total":2})");
    add("BulkStartStartedEvent", R"({"total":2})");
    add("ExpiredBansCleanedEvent", R"({"count":3})");
    add("InstallationProgressEvent",
        R"({"installPath":"D:\\srv","message":"m","progress":45.5,"step":"Copying"})");
    add("LogCleanupCompletedEvent", R"({"cleaned_count":4,"retention_days":7})");
    add("PlayerBackupCreatedEvent", R"({"backup_type":"login","player_name":"p","profile_uuid":"u"})");
    add("PlayerBackupErrorEvent", R"({"backup_type":"login","error":"e","player_name":"p"})");
    add("ServerInstallationCompleteEvent", R"({"installPath":"D:\\srv"})");
    add("SteamCmdLogLineEvent", R"({"installPath":"D:\\srv","line":"l","source":"stdout"})");
    add("VerificationProgressEvent", R"({"message":"m","profileUuid":"u","progress":100,"step":"Complete"})");
    add("WindowResizedEvent", R"({"label":"main"})");
    // Wipe schedules and sessions
    add("ServerWipeSchedule",
        R"({"id":1,"profile_uuid":"u","enabled":true,"schedule_type":"interval","schedule_value":"{\"interval\":6}","wipe_options":"{}","shutdown_reason":null,"auto_restart":false,"backup_before_wipe":true,"change_map_after_wipe":false,"map_after_wipe":"m","created_at":5,"updated_at":6,"last_run_at":null,"next_run_at":-7})");
    add("ServerWipeSession",
        R"({"id":1,"profile_uuid":"u","schedule_id":2,"schedule_name":"Daily Wipe","wipe_id":"abcd1234","current_stage":"deleting","progress_percentage":10,"current_message":"m","wipe_options":"{}","auto_restart":true,"started_at":5,"completed_at":null,"is_active":true,"error_message":"e"})");
    add("WipeSchedulerStatus", R"({"is_running":false,"total_schedules":2,"enabled_schedules":1})");
    // Replies shared by several command modules
    {
        const std::string entry =
            R"({"id":1,"profile_uuid":"p","log_content":"c","log_type":"chat","source":"rcon","timestamp":-5,"created_at":9})";
        add("RconCommandResponse", R"({"success":true,"message":"m","response_body":"b"})");
        add("RconConnectivityResponse", R"({"success":true,"is_connected":false,"message":"m"})");
        add("RconGameLogEntry", entry);
        add("RconGameLogResponse", R"({"success":true,"data":[)" + entry + R"(],"message":"m"})");
        add("RconManagerResponse", R"({"success":true,"message":"m","data":{"k":1}})");
        add("RconSchedulerStatus", R"({"is_running":true})");
        add("RconServerProfile", R"({"uuid":"u","name":"n","install_path":"/srv/a"})");
        add("ExportResult", R"({"success":true,"message":"m","file_path":null,"record_count":3})");
        add("FileContentResult", R"({"content":"c","exists":true})");
        add("AffectedComponent", R"({"name":"n","status":"partial_outage"})");
        add("EosServiceStatus",
            R"({"status":"operational","updated_at":null,"last_checked":"l","fetch_error":null,"affected_components":[{"name":"n","status":"unknown"}]})");
    }

    // The event scheduler's events and history
    add("ScheduledEvent",
        R"({"id":1,"name":"Fear","mod_ids":["877752"],"profile_uuids":null,"start_datetime":-5,"end_datetime":9,"graceful_shutdown_on_start":true,"restart_after_start":true,"shutdown_reason_on_start":null,"graceful_shutdown_on_end":false,"restart_after_end":false,"shutdown_reason_on_end":"","is_preset":true,"is_active":false,"is_started":true,"is_ended":false,"created_at":1,"updated_at":2,"last_start_action_at":2,"last_end_action_at":null})");
    add("EventSchedulerHistoryEntry",
        R"({"id":3,"event_id":1,"event_name":"Fear","profile_uuid":"u","action":"failed","mod_ids":null,"error_message":"e","timestamp":7})");
    add("EventSchedulerActionPayload",
        R"({"event_id":1,"event_name":"Fear","profile_uuid":"u","action":"mods_added","error_message":null})");

    // The Discord bot's rows
    add("DiscordSettings",
        R"({"id":1,"enabled":false,"bot_token":null,"channel_id":"+12","allowed_role_id":"1, 2","use_slash_commands":true,"panel_message_id":null,"panel_update_interval_secs":-5,"panel_nickname":null,"sticky_panel":false,"show_eos_status":true,"panel_mode":"channel","forum_thread_id":null,"show_uptime":false,"show_player_count":true,"show_server_version":false,"created_at":"c","updated_at":"u"})");
    add("DiscordButtonPermission",
        R"({"id":4,"button_id":"bulk_kill","label":"Bulk Kill","enabled":true,"allowed_role_ids":null,"allowed_user_ids":"9","created_at":"c","updated_at":"u"})");

    // The shutdown countdown settings, described with the settings they are stored as.
    add("ServerShutdownSettings",
        R"({"check_players_online":true,"timer_minutes":10,"warning_message":"in {time}","final_minute_message":"f","shutdown_now_message":"n","world_save_message":"s","cancel_message":"c","warning_percentages":[50,-1],"time_label_minute":"minute","time_label_minutes":"minutes","time_label_second":"second","time_label_seconds":"seconds","reason_label":"Reason: "})");
    add("Setting", R"({"id":3,"key":"k","value":""})");
    // Backup settings and the automated backups' replies
    add("BackupSettings",
        R"({"id":1,"backups_directory":"D:\\b","automated_backups_enabled":true,"automated_backups_interval_minutes":60,"backup_cleanup_enabled":false,"backup_cleanup_retention_days":30,"backup_cleanup_max_backup_count_enabled":true,"backup_cleanup_max_backup_count":50,"excluded_profile_uuids":["u"],"compression_enabled":false,"automated_backups_schedule_type":"interval","automated_backups_schedule_value":"{}","player_profile_backups_enabled":true,"player_profile_backup_on_connect":true,"player_profile_backup_on_disconnect":false,"player_profile_backup_periodic":false,"player_profile_backup_interval_minutes":30,"player_profile_retention_days":7,"player_profile_max_backups_per_player":50,"player_profile_excluded_profile_uuids":[],"player_profile_cleanup_enabled":true,"backup_config_files":true,"backup_saved_arks":false,"backup_save_games":true})");
    add("LogCleanupSettings", R"({"enabled":true,"retention_days":30})");
    add("BackupCleanupSettings",
        R"({"enabled":false,"retention_days":7,"max_backup_count_enabled":true,"max_backup_count":50})");
    add("AutomatedBackupSettings",
        R"({"enabled":true,"schedule_type":"daily","schedule_value":"03:00","interval_minutes":60,"is_running":false})");
    add("BackupTimingStatus",
        R"({"is_running":true,"enabled":true,"schedule_type":"interval","schedule_value":"{}","interval_minutes":60,"next_backup_timestamp":5,"seconds_until_next":null})");
    // Command replies: file imports, list files and groups, elevation, players, installations
    {
        const std::string target =
            R"({"install_path":"D:\\srv","success":false,"error":"e","backup_created":null})";
        const std::string player = R"({"name":"Rex","account_name":null,"id":"e","index":0})";
        add("IniSyncTargetResult", target);
        add("IniSyncResult", R"({"success_count":0,"failure_count":1,"results":[)" + target + "]}");
        add("JsonFileReadResult", R"({"success":true,"content":{"a":"x","b":[1,null]},"error":null})");
        add("WhitelistData",
            R"({"allowed_cheaters":["1"],"players_no_check_win64":[],"players_exclusive_join_win64":["2","3"],"allowed_cheaters_exists":true,"players_no_check_win64_exists":false,"players_exclusive_join_win64_exists":true})");
        add("CosmeticImportPreview",
            R"({"entries_to_add":[{"mod_id":"m","enable_dynamic_download":true,"allow_non_data_only":false}],"official_total":3,"current_total":2,"skipped_count":1})");
        add("GlobalGroupInfo", R"({"name":"g","path":"file_hosting_global/g"})");
        add("AdminPrivilegesInfo",
            R"({"is_elevated":false,"can_request_elevation":true,"current_user":"u"})");
        add("ElevationResult", R"({"success":false,"error_message":"e"})");
        add("PlayerListEntry", player);
        add("PlayerListResponse", R"({"success":true,"player_count":1,"players":[)" + player +
                                      R"(],"raw_response":"r","error_message":null})");
        add("PlayerCountResponse", R"({"success":false,"player_count":0,"error_message":"e"})");
        add("InstallationStatus",
            R"({"is_installed":true,"has_executable":true,"has_server_files":false,"installation_path":"p"})");
        add("ProfileInstallationResult", R"({"uuid":"u","is_installed":false})");
        add("ServerCacheInfo",
            R"({"exists":true,"version_timestamp":5,"cache_path":"c","size_mb":1.5,"has_executable":false})");
        add("SteamCmdInfo",
            R"({"exists":true,"version":null,"last_updated":5,"cache_path":"c","install_path":null})");
        add("ServerProcessInfo", R"({"pid":42,"name":"n","exe":null,"cmd":["a","b"],"status":"Run"})");
    }
    // The system panel, the player service's lists and the server backups
    {
        const std::string player = R"({"name":"Rex","account_name":"a","eosid":"e","index":1})";
        add("CpuInfo", R"({"coreCount":8,"threadCount":16,"brand":"b"})");
        add("MemoryInfo",
            R"({"manufacturer":"m","partNumber":"p","memoryType":"DDR5","speedMHz":4800,"speedIsMixed":false,"moduleCount":2})");
        add("NetworkInfo", R"({"adapterName":"eth0","linkSpeedBps":1000000000})");
        add("OnlinePlayer", player);
        add("CachedServerPlayers",
            R"({"profile_uuid":"u","profile_name":"n","players":[)" + player +
                R"(],"player_count":1,"max_players":70,"last_updated":5,"success":true,"error_message":null})");
        add("BackupInfo",
            R"({"filename":"backup_2026-01-02_03-04-05.zip","display_name":"d","created_at":"c","size_bytes":2048,"size_formatted":"2.0 KB","file_path":"p","description":"before the wipe"})");
        add("BackupScopeSettings", R"({"config_files":true,"saved_arks":false,"save_games":true})");
    }
    // Launch options, console results, the status service's entries and the auto start
    {
        const std::string argument =
            R"({"name":"Port","enabled":true,"value":"7777","description":"d","arg_type":"question","has_value":true,"needs_quotes":false,"default_value":null,"default_enabled":true})";
        add("CommandLineArgument", argument);
        add("CommandLineConfig",
            R"({"map_argument":null,"arguments":[)" + argument +
                R"(],"custom_arguments":{"question_mark_commands":[],"dash_commands":["X"]}})");
        add("BindableIp", R"({"ip":"0.0.0.0","label":"All"})");
        add("ServerCommandResult", R"({"success":false,"response":"","error":"e","profile_name":"n"})");
        add("RconPlayerListResult", R"({"success":true,"player_count":1,"players":["Rex"]})");
        add("ServerStatusInfo",
            R"({"tracking_id":"t","profile_name":"n","status":"CheckingUpdates","last_updated":5,"install_path":null,"process_start_time":7,"pid":42})");
        add("AutoStartResult", R"({"started":["a"],"skipped":[],"failed":["b","c"]})");
    }
    // The rows of the database modules and the automated schedules
    {
        const std::string item = R"({"id":4,"pool_id":1,"command":"Broadcast hi","weight":-1})";
        add("CommandHistoryEntry",
            R"({"id":1,"profile_uuid":null,"command":"SaveWorld","response":"ok","success":true,"timestamp":1700000000,"execution_type":"manual"})");
        add("PresetCommand",
            R"({"id":2,"name":"Save","command":"SaveWorld","description":null,"is_system":true,"created_at":5})");
        add("ServerGroup",
            R"({"id":3,"name":"EU","description":"d","color":null,"created_at":5,"members":["a","b"]})");
        add("CommandPoolItem", item);
        add("CommandPool",
            R"({"id":1,"name":"p","description":null,"min_commands":1,"max_commands":2,"grace_period_ms":500,"created_at":5,"items":[)" +
                item + "]}");
        add("ScheduledCommand",
            R"({"id":9,"profile_uuids":["a"],"server_group_id":null,"command":"SaveWorld","save_world_before_execute":false,"schedule_type":"interval","schedule_value":"{\"interval\":30,\"unit\":\"minutes\"}","is_active":true,"created_at":5,"last_run_at":null,"next_run_at":1805,"startup_tracking":null,"shutdown_tracking":"{}","command_pool_id":2})");
        add("AlertSettings",
            R"({"id":1,"profile_uuid":"u","discord_webhook_url":"https://d/w","ifttt_webhook_key":null,"ifttt_event_name":"e","make_webhook_url":null,"enabled":true,"server_prefix":null,"created_at":"2026-01-02 03:04:05","updated_at":"2026-01-02 03:04:06"})");
        add("AlertMessage",
            R"({"id":2,"alert_type":"server_online","title":"t","message":"m","created_at":"c","updated_at":"u"})");
        add("DiscordAppearanceSettings",
            R"({"id":1,"custom_appearance_enabled":false,"format_mode":"plain_text","embed_settings":null,"plain_text_settings":"{}","embed_color":"#5865F2","embed_author_name":"a","embed_author_url":null,"embed_author_icon_url":null,"embed_thumbnail_url":null,"embed_image_url":null,"embed_footer_text":null,"embed_footer_icon_url":null,"embed_include_timestamp":true,"embed_fields":null,"plain_text_template":"{message}","webhook_username":null,"webhook_avatar_url":null,"placeholder_game_update_active":"g","placeholder_game_update_none":null,"placeholder_mod_update_active":null,"placeholder_mod_update_none":null,"placeholder_mod_update_list_prefix":null,"placeholder_reason_label":null,"placeholder_update_context_startup":null,"placeholder_update_context_shutdown":"s","created_at":"c","updated_at":"u"})");
        add("CrashDetectionSettings",
            R"({"id":1,"profile_uuid":"u","enabled":true,"discord_webhook_url":null,"check_interval_secs":30,"auto_restart_enabled":true,"max_restart_attempts":3,"restart_window_minutes":60,"grace_period_secs":120,"ping_everyone":false,"ping_role_ids":"1,2","detect_terminated":true,"detect_hung":false,"offline_restart_enabled":false,"auto_restart_hung_enabled":true,"created_at":"c","updated_at":"u"})");
        add("CrashEvent",
            R"({"id":7,"profile_uuid":"u","tracking_id":"t","crash_type":"terminated_with_crashstack","crashstack_file":"C:\\crash","auto_restarted":true,"restart_attempt":2,"created_at":"c"})");
        add("InterruptedWork",
            R"({"id":3,"kind":"install","profile_uuid":null,"label":"the server installation","reason":"The Server Manager restarted","started_at":1700000000,"interrupted_at":1700000060})");
        add("BannedPlayer",
            R"({"id":1,"player_name":"Rex","eosid":"e","ban_reason":null,"banned_at":1700000000,"banned_until":1700003600,"is_permanent":false,"banned_by":"admin","server_uuids":"[\"u\"]","is_active":true})");
        add("BanQueueEntry",
            R"({"id":2,"eosid":"e","server_uuid":"u","command_type":"ban","queued_at":5,"status":"pending","error_message":null,"retry_count":0})");
        add("StoredPlayer",
            R"({"id":1,"name":"Rex","account_name":null,"eosid":"e","server_uuid":"u","server_name":null,"first_seen":1,"last_seen":2,"audit_notes":"n"})");
        add("PlayerServerData",
            R"({"id":3,"eosid":"e","server_uuid":"u","server_name":"Island","player_data_id":123,"level":null,"tribe_name":"T","tribe_id":null,"is_tribe_admin":true,"is_tribe_owner":false,"tribe_owner_data_id":null,"tribe_member_count":2,"tribe_members":"[]","total_engram_points":null,"free_engram_points":5,"is_admin":false,"first_seen":1,"last_seen":2})");
        add("StartupSettings",
            R"({"profile_uuid":"u","enabled":true,"delete_mods_before_start":false,"update_before_start":true,"created_at":"c","updated_at":"u"})");
        add("MapEntry",
            R"({"id":1,"map_id":"TheIsland_WP","label":"The Island","mod_id":null,"is_official":true,"is_user_added":false})");
        add("PlayerProfileBackup",
            R"({"id":1,"profile_uuid":"u","player_eosid":"e","player_name":"Rex","backup_type":"manual","arkprofile_filename":"e.arkprofile","backup_path":"D:\\b\\e.zip","backup_size_bytes":2048,"map_name":null,"created_at":5,"restored_at":6,"notes":null})");
        const std::string days =
            R"("monday":true,"tuesday":false,"wednesday":false,"thursday":false,"friday":true,"saturday":false,"sunday":true)";
        const std::string restart =
            R"({"id":1,"profile_uuid":"u","enabled":true,"schedule_type":"cron","schedule_value":"{\"cron\":\"0 4 * * *\"}","restart_time":"04:00",)" +
            days +
            R"(,"reason":null,"skip_if_offline":true,"update_before_start":false,"created_at":"2026-01-02 03:04:05","updated_at":"2026-01-02 03:04:05"})";
        const std::string shutdown =
            R"({"id":2,"profile_uuid":"u","enabled":false,"schedule_type":"weekly","schedule_value":"","shutdown_time":"23:00",)" +
            days + R"(,"reason":"night","check_for_updates":true,"created_at":"c","updated_at":"u"})";
        add("AutomatedRestart", restart);
        add("AutomatedShutdown", shutdown);
        add("RestartQueueEntry", R"({"profile_uuid":"u","scheduled_time":1700000000,"is_manual":false})");
        add("ShutdownQueueEntry", R"({"profile_uuid":"u","scheduled_time":5,"is_manual":true})");
        add("RestartConfigSummary",
            R"({"restart":)" + restart + R"(,"profile_name":"Island","next_restart_time":1700003600})");
        add("ShutdownConfigSummary",
            R"({"shutdown":)" + shutdown + R"(,"profile_name":"Unknown Profile","next_shutdown_time":null})");
    }
    return fixtures;
}

const std::vector<RecordEntry>& every_record() {
    static const std::vector<RecordEntry> all = record_entries(AllModelRecords{});
    return all;
}

const Fixtures& every_fixture() {
    static const Fixtures all = make_fixtures();
    return all;
}

// The kind of every field, in field order, as the records' tables give them: r required, o
// optional, O optional that an array may leave off at its end, d defaulted.
const std::map<std::string, std::string>& every_kind_list() {
    static const std::map<std::string, std::string> kinds{
        // Command requests
        {"Profile", "rrrrooooooo"},
        {"ProfileInstallationCheck", "rr"},
        {"CreateSettingRequest", "rr"},
        {"UpdateSettingRequest", "r"},
        {"AppWindowBehaviorSettings", "rrrrrrrrrrr"},
        {"UpdateStartupSettingsRequest", "rrd"},
        {"AutoUpdateSettings", "rrrrrrrr"},
        {"BulkStartOptions", "r"},
        {"BulkShutdownOptions", "rrrro"},
        {"ExportToFileRequest", "rr"},
        {"ExportDataToFileRequest", "rrroo"},
        {"KeyValueUpdate", "rr"},
        {"CreateFirewallRequest", "rrrrr"},
        {"CreateArkApiSettingsRequest", "rr"},
        {"FirewallSettings", "rrrrrrr"},
        {"ExistingFirewallRule", "rrrrrror"},
        {"ProfilePorts", "rrrrrr"},
        {"UpdateArkApiSettingsRequest", "r"},
        {"ArkApiSettings", "rrrrr"},
        {"ArkApiStatus", "roo"},
        {"CachedModData", "rrrrooooro"},
        {"ArkApiRelease", "rrr"},
        {"ArkApiPlugin", "rrrrrrr"},
        {"ServerWithArkApi", "rrrro"},
        {"PluginPresence", "rrro"},
        {"PluginSummary", "rrr"},
        {"ServerWithPlugin", "rrrrro"},
        {"PluginFileConflict", "rrrr"},
        {"PluginServerResult", "rrro"},
        {"PluginCopyResult", "rrror"},
        {"ExtractedPluginFile", "rrrr"},
        {"ExtractedPluginInfo", "rrrr"},
        {"ExtractedPluginPackage", "rrooro"},
        {"PluginInstallResult", "rrror"},
        {"PluginRemovalResult", "rrrrrrrro"},
        {"ServerShutdownSettings", "rrrrrrrrrrrrr"},
        // Stored in database columns
        {"DatabaseWipeConfig", "rrrrrrrdo"},
        {"WipeOptions", "rrrddd"},
        {"ModUpdateInfo", "rrrro"},
        {"TribeMemberInfo", "rO"},
        {"DiscordEmbedField", "rrr"},
        {"AlertTypeEmbedSettings", "oooooooooo"},
        {"AlertTypePlainTextSettings", "o"},
        {"ConfigEntry", "orrd"},
        {"MultikeyPair", "dr"},
        {"ShutdownExecutionRecord", "rr"},
        // Automatic updates
        {"AutoUpdateSession", "rrrrrrrrooooo"},
        {"UpdateCheckResult", "rrroo"},
        {"UpdateCheckProgress", "rrrrr"},
        {"AutoUpdateProgress", "rrrr"},
        // Server files
        {"CustomArguments", "rr"},
        {"UserCommandLineConfig", "orr"},
        {"LegacyCommandLineArgument", "rroOOO"},
        {"LegacyCommandLineConfig", "orr"},
        {"PluginConfig", "rro"},
        // Pipe and events
        {"PipeRequest", "rrro"},
        {"PlayerInfo", "rrrOOOOOOOOOOOOO"},
        {"PipeResponse", "roOOOOOOOOOO"},
        {"ServerStatusEvent", "rrrr"},
        {"ServerStatusRegistration", "rrO"},
        // Wipe schedules and sessions
        {"ServerWipeSchedule", "rrrrrrorrrorroo"},
        {"ServerWipeSession", "rrrrrrrrrrroro"},
        {"WipeSchedulerStatus", "rrr"},
        // Event payloads
        {"BulkProgress", "rroor"},
        {"BulkStartResult", "rrrr"},
        {"BulkShutdownResult", "rrrr"},
        {"ProfileCpuAffinity", "rrr"},
        {"CertificateStatus", "rrror"},
        {"CertificateInstallResult", "rro"},
        {"SystemStats", "rrrrrr"},
        {"ServerResourceUsage", "rrrrrr"},
        {"SteamCmdInstallStatus", "rr"},
        {"WipeProgressEvent", "rrrr"},
        {"PlayerDataEvent", "rrrrrro"},
        {"RconStatusEvent", "rrrro"},
        {"RconGameLogEvent", "rrrrr"},
        {"ServerVersionEvent", "rro"},
        {"AutoUpdateCompletedEvent", "orr"},
        {"ServiceErrorEvent", "r"},
        {"AutomatedBackupStartedEvent", "rr"},
        {"AutomatedBackupCompletedEvent", "rrr"},
        {"AutomatedBackupFailedEvent", "rrrr"},
        {"AutomatedBackupServiceStartedEvent", "rrr"},
        {"AutomatedBackupTimingHeartbeatEvent", "rrr"},
        {"AutomatedBackupTimingUpdateEvent", "rr"},
        {"BackupCleanupCompletedEvent", "rrr"},
        {"BanCommandExecutedEvent", "rrrr"},
        {"BannedPlayerKickedEvent", "orrr"},
        {"BulkShutdownStartedEvent", "rrr"},
        {"BulkStartStartedEvent", "r"},
        {"ExpiredBansCleanedEvent", "r"},
        {"InstallationProgressEvent", "rrrr"},
        {"LogCleanupCompletedEvent", "rr"},
        {"PlayerBackupCreatedEvent", "rrr"},
        {"PlayerBackupErrorEvent", "rrr"},
        {"ServerInstallationCompleteEvent", "r"},
        {"SteamCmdLogLineEvent", "rrr"},
        {"VerificationProgressEvent", "rrrr"},
        {"WindowResizedEvent", "r"},
        // Replies shared by several command modules
        {"RconCommandResponse", "rrr"},
        {"RconConnectivityResponse", "rrr"},
        {"RconGameLogEntry", "rrrrrrr"},
        {"RconGameLogResponse", "ror"},
        {"RconManagerResponse", "rro"},
        {"RconSchedulerStatus", "r"},
        {"RconServerProfile", "rrr"},
        {"ExportResult", "rroo"},
        {"FileContentResult", "rr"},
        {"AffectedComponent", "rr"},
        {"EosServiceStatus", "roror"},
        // The event scheduler's events and history
        {"ScheduledEvent", "rrrorrrrorrorrrrrroo"},
        {"EventSchedulerHistoryEntry", "rrrrroor"},
        {"EventSchedulerActionPayload", "rrrro"},
        // Web services
        {"CurseForgeLogo", "rr"},
        {"CurseForgeAuthor", "r"},
        {"CurseForgeLinks", "r"},
        {"CurseForgeFile", "o"},
        {"CurseForgeModData", "rrrrrrrorro"},
        {"CurseForgeModResponse", "r"},
        {"BatchModsResponse", "r"},
        {"BatchModsRequest", "r"},
        {"GitHubAsset", "rr"},
        {"GitHubRelease", "roorror"},
        {"AppUpdateInfo", "rrooor"},
        {"BetaTester", "rr"},
        {"DonatorSupporter", "rr"},
        {"SupportersData", "rrr"},
        {"Sponsor", "rrrrrr"},
        {"AffiliatePartner", "rrrrrr"},
        {"SponsorPartnerData", "rr"},
        {"StatusComponent", "rrrooO"},
        {"ComponentsResponse", "r"},
        // Schedule and automation requests
        {"CreateAutomatedRestartRequest", "rrddrrrrrrrrord"},
        {"CreateAutomatedShutdownRequest", "rrddrrrrrrrrod"},
        {"UpdateAutomatedRestartRequest", "oooooooooooooo"},
        {"UpdateAutomatedShutdownRequest", "ooooooooooooo"},
        {"UpdateCrashDetectionSettingsRequest", "rorrrrrrorrrr"},
        {"CreateCrashDetectionSettingsRequest", "rrorrrrrrorrrr"},
        {"CreateScheduledEventRequest", "rrorroooooo"},
        {"UpdateScheduledEventRequest", "rrrorroooooo"},
        {"CreateConfigScheduledChangeRequest", "rooorooooorroooo"},
        {"ConfigScheduledChange", "rrooororrrorrrrooorrrrroooo"},
        {"UpdateConfigScheduledChangeRequest", "rrooorooooorroooo"},
        {"ConfigSchedulerHistoryEntry", "rrrrrrorooor"},
        {"ConfigChangeEvent", "rrrrrrooo"},
        // RCON manager requests
        {"CreatePresetRequest", "rro"},
        {"CommandPoolItemInput", "rr"},
        {"CreateCommandPoolRequest", "rorrdr"},
        {"UpdateCommandPoolRequest", "rrorrdr"},
        {"ExecuteCommandPoolRequest", "rood"},
        {"ExecuteCommandRequest", "rood"},
        {"ScheduleCommandRequest", "rroorrdO"},
        {"UpdateScheduleCommandRequest", "rrroorrdo"},
        {"CreateServerGroupRequest", "roor"},
        {"UpdateServerGroupRequest", "rroor"},
        {"PlayerSyncData", "rorrrr"},
        // Alert, Discord, player and backup requests
        {"CreateAlertSettingsRequest", "rooooro"},
        {"UpdateAlertSettingsRequest", "ooooro"},
        {"CreateAlertMessageRequest", "rrr"},
        {"UpdateAlertMessageRequest", "rr"},
        {"UpdateDiscordAppearanceRequest", "rrooooooooooroooooooooooo"},
        {"UpdateDiscordSettingsRequest", "rooorrorrrorrr"},
        {"UpdateButtonPermissionRequest", "rroo"},
        {"BanPlayerRequest", "rroorr"},
        {"UnbanPlayerRequest", "rr"},
        {"WhitelistSaveRequest", "rrdd"},
        {"CosmeticEntry", "rrr"},
        {"CreateBackupRequest", "rrro"},
        {"CreatePlayerBackupRequest", "rrrrrr"},
        {"RestorePlayerProfileRequest", "rr"},
        // The Discord bot's rows
        {"DiscordSettings", "rrooorororrrorrrrr"},
        {"DiscordButtonPermission", "rrrroorr"},
        // Settings and backup settings
        {"Setting", "rrr"},
        {"BackupSettings", "rrrrrrrrrrrrrrrrrrrrrrrr"},
        {"LogCleanupSettings", "rr"},
        {"BackupCleanupSettings", "rrrr"},
        {"AutomatedBackupSettings", "rrrrr"},
        {"BackupTimingStatus", "rrrrroo"},
        // Command replies
        {"IniSyncTargetResult", "rroo"},
        {"IniSyncResult", "rrr"},
        {"JsonFileReadResult", "rro"},
        {"WhitelistData", "rrrrrr"},
        {"CosmeticImportPreview", "rrrr"},
        {"GlobalGroupInfo", "rr"},
        {"AdminPrivilegesInfo", "rrr"},
        {"ElevationResult", "ro"},
        {"PlayerListEntry", "rorr"},
        {"PlayerListResponse", "rrrro"},
        {"PlayerCountResponse", "rro"},
        {"InstallationStatus", "rrrr"},
        {"ProfileInstallationResult", "rr"},
        {"ServerCacheInfo", "roror"},
        {"SteamCmdInfo", "roooo"},
        {"ServerProcessInfo", "rrorr"},
        {"CpuInfo", "rrr"},
        {"MemoryInfo", "rrrrrr"},
        {"NetworkInfo", "rr"},
        {"OnlinePlayer", "rorr"},
        {"CachedServerPlayers", "rrrrrrro"},
        {"BackupInfo", "rrrrrro"},
        {"BackupScopeSettings", "rrr"},
        // Launch options, console results, status entries, auto start
        {"CommandLineArgument", "rrorrrror"},
        {"CommandLineConfig", "orr"},
        {"BindableIp", "rr"},
        {"ServerCommandResult", "rror"},
        {"RconPlayerListResult", "rrr"},
        {"ServerStatusInfo", "rrrrooo"},
        {"AutoStartResult", "rrr"},
        // The rows of the database modules and the automated schedules
        {"CommandHistoryEntry", "rorrrrr"},
        {"PresetCommand", "rrrorr"},
        {"ServerGroup", "rroorr"},
        {"CommandPoolItem", "rrrr"},
        {"CommandPool", "rrorrrrr"},
        {"ScheduledCommand", "roorrrrrrooooo"},
        {"AlertSettings", "rroooororr"},
        {"AlertMessage", "rrrrrr"},
        {"DiscordAppearanceSettings", "rrrooooooooooroooooooooooorr"},
        {"CrashDetectionSettings", "rrrorrrrrrorrrrrr"},
        {"CrashEvent", "rrrrorrr"},
        {"InterruptedWork", "roorrrr"},
        {"BannedPlayer", "rrrororrrr"},
        {"BanQueueEntry", "rrrrrror"},
        {"StoredPlayer", "rroroorro"},
        {"PlayerServerData", "rrrroooorrooooorrr"},
        {"StartupSettings", "rrrrrr"},
        {"MapEntry", "rrrorr"},
        {"PlayerProfileBackup", "rrrrrrrroroo"},
        {"AutomatedRestart", "rrrrrrrrrrrrrorrrr"},
        {"AutomatedShutdown", "rrrrrrrrrrrrrorrr"},
        {"RestartQueueEntry", "rrr"},
        {"ShutdownQueueEntry", "rrr"},
        {"RestartConfigSummary", "rro"},
        {"ShutdownConfigSummary", "rro"},
    };
    return kinds;
}

class ModelRecords : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ModelRecords, DescriptionHoldsItsRules) {
    const RecordProbe p = every_record()[GetParam()].make();
    auto it = every_fixture().find(p.name);
    ASSERT_NE(it, every_fixture().end()) << "no fixture for " << p.name;
    check_record(p, it->second.written, it->second.read_shape);
    auto kinds = every_kind_list().find(p.name);
    ASSERT_NE(kinds, every_kind_list().end()) << "no field kinds for " << p.name;
    EXPECT_EQ(kind_list(p), kinds->second);
}

INSTANTIATE_TEST_SUITE_P(Every, ModelRecords, ::testing::Range<std::size_t>(0, every_record().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(every_record()[info.param].name);
                         });

TEST(ModelRecordList, EveryFixtureNamesARecordOnce) {
    std::map<std::string, int> names;
    for (const auto& r : every_record()) {
        ++names[r.name];
        EXPECT_EQ(r.make().name, r.name) << "the probe is another record's";
    }
    for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
    for (const auto& [name, fixture] : every_fixture()) EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(every_fixture().size(), every_record().size());
    EXPECT_EQ(every_kind_list().size(), every_record().size());
}

}  // namespace
}  // namespace vam::test
