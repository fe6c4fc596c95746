#pragma once
// The table of player profile backup archives, one row per archive.
#include "database/sqlite.hpp"

namespace vam::database {

// Creates `player_profile_backups` and its four indexes.
Status init_player_profile_backups_table(Connection& conn);

}  // namespace vam::database
