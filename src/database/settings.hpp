#pragma once
// The key/value settings of the application: table access, typed getters and setters with built-in
// defaults, and the server shutdown settings kept under the "shutdown_" keys. Getters keep nothing
// in memory, so a changed value takes effect at the next read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"
#include "model/requests.hpp"

namespace vam::database {

// One row of `settings`.
struct Setting {
    std::int32_t id = 0;
    std::string key;
    std::string value;

    bool operator==(const Setting&) const = default;
};

// ---- Table operations. The value of a secret key ("curseforge_api_key") is sealed by the secret
// store when written and opened when read, so callers only ever see it clear.
Result<std::optional<Setting>> read_setting(Connection& conn, std::string_view key);
// Failure: "Failed to insert setting: " and the database error (a duplicate key fails here).
Result<Setting> insert_setting(Connection& conn, std::string_view key, std::string_view value);
// Updates the key, or inserts it when no row has it; the row as stored afterwards.
Result<Setting> update_setting(Connection& conn, std::string_view key, std::string_view value);
// Writes only when the value differs from the stored one (an absent key counts as the empty text).
Status set_setting_if_changed(Connection& conn, std::string_view key, std::string_view value);
Status delete_setting(Connection& conn, std::string_view key);
// Every row, ordered by key.
Result<std::vector<Setting>> list_settings(Connection& conn);

// ---- Encodings: a boolean is true only for exactly "true".
inline bool setting_bool(std::string_view v) {
    return v == "true";
}
inline const char* setting_bool_text(bool b) {
    return b ? "true" : "false";
}

// ---- Typed getters
// The cache folder; empty when the key is absent.
Result<std::string> read_cache_directory(Connection& conn);

struct LogCleanupSettings {
    bool enabled = false;
    std::uint32_t retention_days = 30;
};
// Failure for unreadable retention: "Invalid retention days value".
Result<LogCleanupSettings> read_log_cleanup_settings(Connection& conn);

struct BackupCleanupSettings {
    bool enabled = false;
    std::uint32_t retention_days = 30;
    bool max_backup_count_enabled = false;
    std::uint32_t max_backup_count = 50;
};
// The two keys, then the two count columns of row 1 of `backup_settings`.
Result<BackupCleanupSettings> read_backup_cleanup_settings(Connection& conn);

Result<bool> read_minimize_to_tray(Connection& conn);
Result<bool> read_close_to_tray_option(Connection& conn);

// The eleven "ui_" keys; the four badge flags default to true, the rest to false, the excluded
// profiles to an empty list (also when the stored text is not a JSON array of strings).
Result<AppWindowBehaviorSettings> read_window_behavior_settings(Connection& conn);
// Stores the eleven keys together: one transaction, so a failure leaves all of them as they were.
Status write_window_behavior_settings(Connection& conn, const AppWindowBehaviorSettings& s);

// ---- Server shutdown settings
struct ServerShutdownSettings {
    bool check_players_online = true;
    std::int32_t timer_minutes = 10;
    std::string warning_message;
    std::string final_minute_message;
    std::string shutdown_now_message;
    std::string world_save_message;
    std::string cancel_message;
    std::vector<std::int32_t> warning_percentages;
    std::string time_label_minute;
    std::string time_label_minutes;
    std::string time_label_second;
    std::string time_label_seconds;
    std::string reason_label;

    bool operator==(const ServerShutdownSettings&) const = default;
};

// The built-in values used for an absent key (one line feed before "{reason}", unlike the seeds).
ServerShutdownSettings default_server_shutdown_settings();
// Each absent or unusable key falls back to its own default; only a failed read fails.
Result<ServerShutdownSettings> read_server_shutdown_settings(Connection& conn);
// Stores the thirteen keys with set_setting_if_changed, in field order; keys written before a
// failure keep their new values.
Status write_server_shutdown_settings(Connection& conn, const ServerShutdownSettings& s);
// A JSON array of signed 32-bit integers, or nothing.
std::optional<std::vector<std::int32_t>> parse_warning_percentages(std::string_view text);

}  // namespace vam::database

VAM_RECORD(vam::database::Setting, "Setting", vam::field("id", &vam::database::Setting::id),
           vam::field("key", &vam::database::Setting::key),
           vam::field("value", &vam::database::Setting::value));

VAM_RECORD(vam::database::ServerShutdownSettings, "ServerShutdownSettings",
           vam::field("check_players_online", &vam::database::ServerShutdownSettings::check_players_online),
           vam::field("timer_minutes", &vam::database::ServerShutdownSettings::timer_minutes),
           vam::field("warning_message", &vam::database::ServerShutdownSettings::warning_message),
           vam::field("final_minute_message", &vam::database::ServerShutdownSettings::final_minute_message),
           vam::field("shutdown_now_message", &vam::database::ServerShutdownSettings::shutdown_now_message),
           vam::field("world_save_message", &vam::database::ServerShutdownSettings::world_save_message),
           vam::field("cancel_message", &vam::database::ServerShutdownSettings::cancel_message),
           vam::field("warning_percentages", &vam::database::ServerShutdownSettings::warning_percentages),
           vam::field("time_label_minute", &vam::database::ServerShutdownSettings::time_label_minute),
           vam::field("time_label_minutes", &vam::database::ServerShutdownSettings::time_label_minutes),
           vam::field("time_label_second", &vam::database::ServerShutdownSettings::time_label_second),
           vam::field("time_label_seconds", &vam::database::ServerShutdownSettings::time_label_seconds),
           vam::field("reason_label", &vam::database::ServerShutdownSettings::reason_label));
