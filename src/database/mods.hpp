#pragma once
// The tables of mods and server plugins: the cache of mod details fetched from the mod web service
// (`mod_storage`) and the per-profile plugin settings (`arkapi_settings`).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/sqlite.hpp"
#include "model/arkapi.hpp"
#include "model/mod_cache.hpp"
#include "model/requests.hpp"

namespace vam::database {

using vam::CachedModData;

// The mod's row, or none; the database error's own text on failure.
Result<std::optional<CachedModData>> get_cached_mod(Connection& conn, const std::string& mod_id);
// INSERT OR REPLACE of all ten columns; failure: "Failed to store mod data: " and the cause.
Status store_mod_data(Connection& conn, const CachedModData& mod);
// Every row, ordered by name in byte order; the database error's own text on failure.
Result<std::vector<CachedModData>> get_all_cached_mods(Connection& conn);
// Deletes the mod's row; the number of rows deleted (0 or 1).
Result<std::int64_t> delete_cached_mod(Connection& conn, const std::string& mod_id);

// The name of the profile with that uuid for a log line; "Unknown" when there is none or when the
// profiles cannot be read. Takes the connection's lock itself and never fails.
std::string lookup_profile_by_uuid(DbConn& db, const std::string& profile_uuid);

// Creates `mod_storage` and adds `file_size_on_disk` to a table that lacks it.
Status init_mod_storage_table(Connection& conn);
// Creates `arkapi_settings` and its update trigger.
Status init_arkapi_settings_table(Connection& conn);
// The profile's row, or none; the database error's own text on failure.
Result<std::optional<ArkApiSettings>> get_arkapi_settings_by_profile(Connection& conn,
                                                                     const std::string& profile_uuid);
// The profile's use_broadcast_command alone, or none when it has no row.
Result<std::optional<bool>> get_use_broadcast_command(Connection& conn, const std::string& profile_uuid);
// Inserts the row and reads it back by the connection's last row id.
Result<ArkApiSettings> insert_arkapi_settings(Connection& conn, const CreateArkApiSettingsRequest& request);
// Sets the flag of the profile's row, whether or not there is one.
Status update_arkapi_settings_flag(Connection& conn, const std::string& profile_uuid,
                                   bool use_broadcast_command);
// Deletes the profile's row; none is no error.
Status delete_arkapi_settings_row(Connection& conn, const std::string& profile_uuid);

}  // namespace vam::database
