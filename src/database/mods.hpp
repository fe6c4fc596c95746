#pragma once
// The tables of mods and server plugins: the cache of mod details fetched from the mod web service
// (`mod_storage`) and the per-profile plugin settings (`arkapi_settings`).
#include <cstdint>
#include <optional>
#include <string>

#include "database/sqlite.hpp"

namespace vam::database {

// One profile's plugin-framework settings.
struct ArkApiSettings {
    std::int64_t id = 0;
    std::string profile_uuid;
    bool use_broadcast_command = false;
    std::string created_at;
    std::string updated_at;
};

// Creates `mod_storage` and adds `file_size_on_disk` to a table that lacks it.
Status init_mod_storage_table(Connection& conn);
// Creates `arkapi_settings` and its update trigger.
Status init_arkapi_settings_table(Connection& conn);
// The profile's row, or none; the database error's own text on failure.
Result<std::optional<ArkApiSettings>> get_arkapi_settings_by_profile(Connection& conn,
                                                                     const std::string& profile_uuid);
// The profile's use_broadcast_command alone, or none when it has no row.
Result<std::optional<bool>> get_use_broadcast_command(Connection& conn, const std::string& profile_uuid);

}  // namespace vam::database
