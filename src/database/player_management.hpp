#pragma once
// The player tables: one global row per player (`player_storage`) and one row per player and
// server (`player_server_data`).
#include "database/sqlite.hpp"

namespace vam::database {

// Creates both tables and their indexes and brings an older `player_storage` to the current form
// (added columns, one row per EOS id, nullable server fields).
Status init_player_tables(Connection& conn);

}  // namespace vam::database
