#pragma once
// Per-profile start-up options: the table, its row record and its row operations.
#include <optional>
#include <string>

#include "database/sqlite.hpp"
#include "model/record.hpp"

namespace vam::database {

struct StartupSettings {
    std::string profile_uuid;
    bool enabled = false;
    bool delete_mods_before_start = false;
    bool update_before_start = false;
    std::string created_at;
    std::string updated_at;

    bool operator==(const StartupSettings&) const = default;
};

// Creates `startup_settings` and adds `update_before_start` to a table that lacks it.
Status init_startup_settings_table(Connection& conn);

// The profile's row, or none; the database error's own text on failure.
Result<std::optional<StartupSettings>> read_startup_settings(Connection& conn,
                                                             const std::string& profile_uuid);
// Inserts the row, or updates the flags and `updated_at` of an existing one (its `created_at` stays).
// Failure: "Failed to upsert startup settings: " and the database error.
Status upsert_startup_settings(Connection& conn, const StartupSettings& row);
// Failure: "Failed to delete startup settings: " and the database error; no row is no error.
Status remove_startup_settings(Connection& conn, const std::string& profile_uuid);

}  // namespace vam::database

VAM_RECORD(vam::database::StartupSettings, "StartupSettings",
           vam::field("profile_uuid", &vam::database::StartupSettings::profile_uuid),
           vam::field("enabled", &vam::database::StartupSettings::enabled),
           vam::field("delete_mods_before_start", &vam::database::StartupSettings::delete_mods_before_start),
           vam::field("update_before_start", &vam::database::StartupSettings::update_before_start),
           vam::field("created_at", &vam::database::StartupSettings::created_at),
           vam::field("updated_at", &vam::database::StartupSettings::updated_at));
