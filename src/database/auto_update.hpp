#pragma once
// The tables of automatic game and mod updates: the one settings row and the history of sessions.
#include <optional>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/auto_update.hpp"
#include "model/requests.hpp"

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

// The values of a new settings row: disabled, every 60 minutes, game and mod updates on, the three
// default warnings, nobody excluded.
AutoUpdateSettings default_update_messages();

// ---- The settings row: never addressed by id. The load reads the first row the table yields
// ("Query returned no rows" when there is none); an exclusion text that is not a JSON array of
// strings reads as an empty list. The save writes every row, and stores nothing when there is none.
Result<AutoUpdateSettings> load_auto_update_settings(Connection& conn);
Status save_auto_update_settings(Connection& conn, const AutoUpdateSettings& settings);

// ---- Sessions. Every statement that changes a session touches only the profile's active rows, so
// a closed row never changes again; changing nothing is no failure.
// The new row id is not returned: a session is found again by its profile's active row.
Status insert_auto_update_session(Connection& conn, const AutoUpdateSession& session);
// Writes duration, active flag, stage, mods, build ids and error of the profile's active rows;
// trigger source, type, tracking id and start time stay as inserted.
Status update_active_auto_update_session(Connection& conn, const AutoUpdateSession& session);
Status cancel_active_auto_update_session(Connection& conn, const std::string& profile_uuid);
// Newest first; one row that cannot be read fails the whole list.
Result<std::vector<AutoUpdateSession>> list_active_auto_update_sessions(Connection& conn);
Result<std::vector<AutoUpdateSession>> list_all_auto_update_sessions(Connection& conn);
// The profile's newest active row, or none.
Result<std::optional<AutoUpdateSession>> find_active_auto_update_session(Connection& conn,
                                                                         const std::string& profile_uuid);

}  // namespace vam::database
