#pragma once
// Per-profile start-up options: the table and its row operations (the row record is the model's).
#include <optional>
#include <string>

#include "database/sqlite.hpp"
#include "model/startup_settings.hpp"

namespace vam::database {

using vam::StartupSettings;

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
