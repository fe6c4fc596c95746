#pragma once
// The tables of automatic game and mod updates: the one settings row and the history of sessions.
#include <string_view>

#include "database/sqlite.hpp"

namespace vam::database {

// Default restart warnings of the update settings ("{time}" and "{mod_names}" filled later).
inline constexpr std::string_view kDefaultGameUpdateMessage =
    "Server will restart in {time} for a Game Update. Please finish up and prepare to disconnect.";
inline constexpr std::string_view kDefaultModUpdateMessage =
    "Server will restart in {time} to update mods: {mod_names}. Please finish up and prepare to disconnect.";
inline constexpr std::string_view kDefaultCombinedUpdateMessage =
    "Server will restart in {time} for a Game Update and mod updates: {mod_names}. Please finish up and "
    "prepare "
    "to disconnect.";

// Creates both tables with their indexes, adds missing columns and inserts the settings row when
// the table is empty.
Status init_auto_update_tables(Connection& conn);
Result<std::int32_t> count_auto_update_settings_rows(Connection& conn);

}  // namespace vam::database
