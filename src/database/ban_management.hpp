#pragma once
// The ban tables: bans of players by EOS id and the queue of ban and unban commands per server.
#include "database/sqlite.hpp"

namespace vam::database {

// Creates both tables and their indexes. An older `banned_players` whose `banned_until` is not an
// INTEGER column is rebuilt with its rows copied across (times held as text become numbers).
Status init_ban_tables(Connection& conn);

}  // namespace vam::database
