#pragma once
// Request records of profiles, application settings, bulk process control, files, INI edits, the
// firewall and the plugin framework: the structured argument a page sends with these commands.
// (The profile record is model/profile.hpp; the shutdown countdown settings are the settings
// layer's own record, database/settings.hpp.)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// One element of the `profiles` argument of the installation check.
struct ProfileInstallationCheck {
    std::string uuid;
    std::string install_path;
    bool operator==(const ProfileInstallationCheck&) const = default;
};

struct CreateSettingRequest {
    std::string key;
    std::string value;
    bool operator==(const CreateSettingRequest&) const = default;
};

struct UpdateSettingRequest {
    std::string value;
    bool operator==(const UpdateSettingRequest&) const = default;
};

struct AppWindowBehaviorSettings {
    bool minimize_to_tray = false;
    bool close_to_tray_option = false;
    bool auto_start_servers_enabled = false;
    std::vector<std::string> auto_start_excluded_profiles;
    bool launch_on_windows_startup_enabled = false;
    bool opt_in_beta_updates = false;
    bool show_admin_badge = false;
    bool show_eos_badge = false;
    bool show_steamcmd_badge = false;
    bool show_plugin_update_badge = false;
    bool show_player_count_badge = false;
    bool operator==(const AppWindowBehaviorSettings&) const = default;
};

struct UpdateStartupSettingsRequest {
    bool enabled = false;
    bool delete_mods_before_start = false;
    bool update_before_start = false;
    bool operator==(const UpdateStartupSettingsRequest&) const = default;
};

struct AutoUpdateSettings {
    bool enabled = false;
    std::int32_t check_interval_minutes = 0;
    bool game_updates_enabled = false;
    bool mod_updates_enabled = false;
    std::string game_update_message;
    std::string mod_update_message;
    std::string combined_update_message;
    std::vector<std::string> excluded_profile_uuids;
    bool operator==(const AutoUpdateSettings&) const = default;
};

struct BulkStartOptions {
    std::vector<std::string> profile_uuids;
    bool operator==(const BulkStartOptions&) const = default;
};

struct BulkShutdownOptions {
    std::vector<std::string> profile_uuids;
    std::string mode;  // "graceful", "immediate" or "kill"; checked by the command
    bool restart_after_shutdown = false;
    bool check_for_updates = false;
    std::optional<std::string> reason;
    bool operator==(const BulkShutdownOptions&) const = default;
};

struct ExportToFileRequest {
    std::string file_path;
    std::string content;
    bool operator==(const ExportToFileRequest&) const = default;
};

struct ExportDataToFileRequest {
    std::string file_path;
    std::string format;  // "json", "csv" or "txt"; checked by the command
    Json data;           // any value, null included
    std::optional<std::vector<std::string>> csv_headers;
    std::optional<std::vector<std::string>> csv_fields;
    bool operator==(const ExportDataToFileRequest&) const = default;
};

// All values of one key that may occur several times in an INI section.
struct KeyValueUpdate {
    std::string key;
    std::vector<std::string> values;
    bool operator==(const KeyValueUpdate&) const = default;
};

struct CreateFirewallRequest {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    std::string protocol;
    bool enabled = false;
    bool operator==(const CreateFirewallRequest&) const = default;
};

struct CreateArkApiSettingsRequest {
    std::string profile_uuid;
    bool use_broadcast_command = false;
    bool operator==(const CreateArkApiSettingsRequest&) const = default;
};

struct UpdateArkApiSettingsRequest {
    bool use_broadcast_command = false;
    bool operator==(const UpdateArkApiSettingsRequest&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ProfileInstallationCheck, "ProfileInstallationCheck", VAM_FIELD(uuid),
           VAM_FIELD(install_path));
VAM_RECORD(vam::CreateSettingRequest, "CreateSettingRequest", VAM_FIELD(key), VAM_FIELD(value));
VAM_RECORD(vam::UpdateSettingRequest, "UpdateSettingRequest", VAM_FIELD(value));
VAM_RECORD(vam::AppWindowBehaviorSettings, "AppWindowBehaviorSettings", VAM_FIELD(minimize_to_tray),
           VAM_FIELD(close_to_tray_option), VAM_FIELD(auto_start_servers_enabled),
           VAM_FIELD(auto_start_excluded_profiles), VAM_FIELD(launch_on_windows_startup_enabled),
           VAM_FIELD(opt_in_beta_updates), VAM_FIELD(show_admin_badge), VAM_FIELD(show_eos_badge),
           VAM_FIELD(show_steamcmd_badge), VAM_FIELD(show_plugin_update_badge),
           VAM_FIELD(show_player_count_badge));
VAM_RECORD(vam::UpdateStartupSettingsRequest, "UpdateStartupSettingsRequest", VAM_FIELD(enabled),
           VAM_FIELD(delete_mods_before_start), VAM_FIELD(update_before_start, vam::kDefault));
VAM_RECORD(vam::AutoUpdateSettings, "AutoUpdateSettings", VAM_FIELD(enabled),
           VAM_FIELD(check_interval_minutes), VAM_FIELD(game_updates_enabled), VAM_FIELD(mod_updates_enabled),
           VAM_FIELD(game_update_message), VAM_FIELD(mod_update_message), VAM_FIELD(combined_update_message),
           VAM_FIELD(excluded_profile_uuids));
VAM_RECORD(vam::BulkStartOptions, "BulkStartOptions", vam::field("profileUuids", &Self::profile_uuids));
VAM_RECORD(vam::BulkShutdownOptions, "BulkShutdownOptions", vam::field("profileUuids", &Self::profile_uuids),
           vam::field("mode", &Self::mode), vam::field("restartAfterShutdown", &Self::restart_after_shutdown),
           vam::field("checkForUpdates", &Self::check_for_updates), vam::field("reason", &Self::reason));
VAM_RECORD(vam::ExportToFileRequest, "ExportToFileRequest", VAM_FIELD(file_path), VAM_FIELD(content));
VAM_RECORD(vam::ExportDataToFileRequest, "ExportDataToFileRequest", VAM_FIELD(file_path), VAM_FIELD(format),
           VAM_FIELD(data), VAM_FIELD(csv_headers), VAM_FIELD(csv_fields));
VAM_RECORD(vam::KeyValueUpdate, "KeyValueUpdate", VAM_FIELD(key), VAM_FIELD(values));
VAM_RECORD(vam::CreateFirewallRequest, "CreateFirewallRequest", VAM_FIELD(profile_uuid),
           VAM_FIELD(profile_name), VAM_FIELD(install_path), VAM_FIELD(protocol), VAM_FIELD(enabled));
VAM_RECORD(vam::CreateArkApiSettingsRequest, "CreateArkApiSettingsRequest", VAM_FIELD(profile_uuid),
           VAM_FIELD(use_broadcast_command));
VAM_RECORD(vam::UpdateArkApiSettingsRequest, "UpdateArkApiSettingsRequest", VAM_FIELD(use_broadcast_command));

// The records of this file; their codecs are compiled once, in requests.cpp.
#define VAM_REQUEST_RECORDS(X)           \
    X(vam::ProfileInstallationCheck)     \
    X(vam::CreateSettingRequest)         \
    X(vam::UpdateSettingRequest)         \
    X(vam::AppWindowBehaviorSettings)    \
    X(vam::UpdateStartupSettingsRequest) \
    X(vam::AutoUpdateSettings)           \
    X(vam::BulkStartOptions)             \
    X(vam::BulkShutdownOptions)          \
    X(vam::ExportToFileRequest)          \
    X(vam::ExportDataToFileRequest)      \
    X(vam::KeyValueUpdate)               \
    X(vam::CreateFirewallRequest)        \
    X(vam::CreateArkApiSettingsRequest)  \
    X(vam::UpdateArkApiSettingsRequest)
VAM_REQUEST_RECORDS(VAM_RECORD_EXTERN)
