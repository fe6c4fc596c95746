#pragma once
// The tables of mods and server plugins: the cache of mod details fetched from the mod web service
// (`mod_storage`) and the per-profile plugin settings (`arkapi_settings`).
#include "database/sqlite.hpp"

namespace vam::database {

// Creates `mod_storage` and adds `file_size_on_disk` to a table that lacks it.
Status init_mod_storage_table(Connection& conn);
// Creates `arkapi_settings` and its update trigger.
Status init_arkapi_settings_table(Connection& conn);

}  // namespace vam::database
