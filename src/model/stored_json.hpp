#pragma once
// Records kept as compact JSON text in one database column, read back with their positions
// (json_read_text) and written by their description:
//   wipe options of wipe schedules and sessions, the mod updates of an update session, a player's
//   tribe members, the Discord appearance's per-alert-type looks and embed fields, the entries of a
//   scheduled config change and its multikey values, and the shutdown tracking of scheduled RCON
//   commands.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.hpp"

namespace vam {

// One MySQL database wiped together with the server. `password` is carried as the page sends it.
struct DatabaseWipeConfig {
    bool enabled = false;
    std::string host;
    std::string user;
    std::string password;
    std::string database;
    std::uint16_t port = 0;
    std::vector<std::string> tables;
    bool drop_entire_database = false;
    std::optional<std::string> name;
    bool operator==(const DatabaseWipeConfig&) const = default;
};

// What one wipe of a server deletes.
struct WipeOptions {
    bool wipe_logs = false;
    bool wipe_saved_arks = false;
    bool wipe_cluster = false;
    bool wipe_save_games = false;
    bool wipe_crashes = false;
    std::vector<DatabaseWipeConfig> database_wipes;
    bool operator==(const WipeOptions&) const = default;
};

// One mod for which a newer file exists.
struct ModUpdateInfo {
    std::int32_t mod_id = 0;
    std::string name;
    std::string current_version;
    std::string last_updated;
    std::optional<std::int64_t> file_size_on_disk;
    bool operator==(const ModUpdateInfo&) const = default;
};

struct TribeMemberInfo {
    std::string name;
    std::optional<std::uint64_t> player_data_id;
    bool operator==(const TribeMemberInfo&) const = default;
};

struct DiscordEmbedField {
    std::string name;
    std::string value;
    bool inline_ = false;  // key "inline"
    bool operator==(const DiscordEmbedField&) const = default;
};

// The look of the Discord embed of one alert type; every part may be left to the defaults.
struct AlertTypeEmbedSettings {
    std::optional<std::string> color;
    std::optional<std::string> author_name;
    std::optional<std::string> author_url;
    std::optional<std::string> author_icon_url;
    std::optional<std::string> thumbnail_url;
    std::optional<std::string> image_url;
    std::optional<std::string> footer_text;
    std::optional<std::string> footer_icon_url;
    std::optional<bool> include_timestamp;
    std::optional<std::vector<DiscordEmbedField>> fields;
    bool operator==(const AlertTypeEmbedSettings&) const = default;
};

struct AlertTypePlainTextSettings {
    std::optional<std::string> template_;  // key "template"
    bool operator==(const AlertTypePlainTextSettings&) const = default;
};

// The appearance columns: objects keyed by alert type ("server_online", ...).
using AlertTypeEmbedSettingsMap = std::map<std::string, AlertTypeEmbedSettings>;
using AlertTypePlainTextSettingsMap = std::map<std::string, AlertTypePlainTextSettings>;

// One INI entry of a scheduled config change.
struct ConfigEntry {
    std::optional<std::string> section;
    std::string key;
    std::string value;  // a JSON array of MultikeyPair as text when is_multikey
    bool is_multikey = false;
    bool operator==(const ConfigEntry&) const = default;
};

// One line of a key that occurs on several lines: `match` picks the line, `value` replaces it.
struct MultikeyPair {
    std::string match;
    std::string value;
    bool operator==(const MultikeyPair&) const = default;
};

// One execution of a shutdown-triggered scheduled RCON command on one server.
struct ShutdownExecutionRecord {
    std::string session_id;
    std::int64_t executed_at = 0;  // seconds since 1970-01-01 UTC
    bool operator==(const ShutdownExecutionRecord&) const = default;
};

// The `shutdown_tracking` column: profile UUID -> last execution there.
using ShutdownTracking = std::map<std::string, ShutdownExecutionRecord>;

// ---- Named operations of the owning features.
std::string json_write_wipe_options(const WipeOptions& o);
// The `wipe_options` argument of `command`; failures are the command-argument error text.
Result<WipeOptions> command_arg_wipe_options(const Json& arg, std::string_view command);

Json json_write_mod_update_list(const std::vector<ModUpdateInfo>& mods);
Result<std::vector<ModUpdateInfo>> parse_mod_update_list(std::string_view text);

Json json_write_config_entry(const ConfigEntry& e);
// Sets the member "config_entries" of `object`: null when absent, else the array.
void json_field_config_entries(Json& object, const std::optional<std::vector<ConfigEntry>>& entries);
Result<std::vector<MultikeyPair>> parse_multikey_pairs(std::string_view text);

}  // namespace vam

VAM_RECORD(vam::DatabaseWipeConfig, "DatabaseWipeConfig", VAM_FIELD(enabled), VAM_FIELD(host),
           VAM_FIELD(user), VAM_FIELD(password), VAM_FIELD(database), VAM_FIELD(port), VAM_FIELD(tables),
           VAM_FIELD(drop_entire_database, vam::kDefault), VAM_FIELD(name));
VAM_RECORD(vam::WipeOptions, "WipeOptions", VAM_FIELD(wipe_logs), VAM_FIELD(wipe_saved_arks),
           VAM_FIELD(wipe_cluster), VAM_FIELD(wipe_save_games, vam::kDefault),
           VAM_FIELD(wipe_crashes, vam::kDefault), VAM_FIELD(database_wipes, vam::kDefault));
VAM_RECORD(vam::ModUpdateInfo, "ModUpdateInfo", VAM_FIELD(mod_id), VAM_FIELD(name),
           VAM_FIELD(current_version), VAM_FIELD(last_updated), VAM_FIELD(file_size_on_disk));
VAM_RECORD(vam::TribeMemberInfo, "TribeMemberInfo", VAM_FIELD(name),
           VAM_FIELD(player_data_id, vam::kDefault));
VAM_RECORD(vam::DiscordEmbedField, "DiscordEmbedField", VAM_FIELD(name), VAM_FIELD(value),
           vam::field("inline", &Self::inline_));
VAM_RECORD(vam::AlertTypeEmbedSettings, "AlertTypeEmbedSettings", VAM_FIELD(color), VAM_FIELD(author_name),
           VAM_FIELD(author_url), VAM_FIELD(author_icon_url), VAM_FIELD(thumbnail_url), VAM_FIELD(image_url),
           VAM_FIELD(footer_text), VAM_FIELD(footer_icon_url), VAM_FIELD(include_timestamp),
           VAM_FIELD(fields));
VAM_RECORD(vam::AlertTypePlainTextSettings, "AlertTypePlainTextSettings",
           vam::field("template", &Self::template_));
VAM_RECORD(vam::ConfigEntry, "ConfigEntry", VAM_FIELD(section), VAM_FIELD(key), VAM_FIELD(value),
           VAM_FIELD(is_multikey, vam::kDefault));
VAM_RECORD(vam::MultikeyPair, "MultikeyPair", VAM_FIELD(match, vam::kDefault), VAM_FIELD(value));
VAM_RECORD(vam::ShutdownExecutionRecord, "ShutdownExecutionRecord", VAM_FIELD(session_id),
           VAM_FIELD(executed_at));

// The records of this file; their codecs are compiled once, in stored_json.cpp.
#define VAM_STORED_JSON_RECORDS(X)     \
    X(vam::DatabaseWipeConfig)         \
    X(vam::WipeOptions)                \
    X(vam::ModUpdateInfo)              \
    X(vam::TribeMemberInfo)            \
    X(vam::DiscordEmbedField)          \
    X(vam::AlertTypeEmbedSettings)     \
    X(vam::AlertTypePlainTextSettings) \
    X(vam::ConfigEntry)                \
    X(vam::MultikeyPair)               \
    X(vam::ShutdownExecutionRecord)
VAM_STORED_JSON_RECORDS(VAM_RECORD_EXTERN)
