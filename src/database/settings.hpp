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
#include "model/backup_settings.hpp"
#include "model/requests.hpp"
#include "model/settings.hpp"

namespace vam::database {

using vam::BackupCleanupSettings;
using vam::LogCleanupSettings;
using vam::ServerShutdownSettings;
using vam::Setting;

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

// Failure for unreadable retention: "Invalid retention days value".
Result<LogCleanupSettings> read_log_cleanup_settings(Connection& conn);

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
