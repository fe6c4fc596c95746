#pragma once
// The writer of rcon_game_logs rows, shared by the console and the game-log poller.
#include <cstdint>
#include <string>

#include "database/sqlite.hpp"

namespace vam {

// Inserts one row stamped `timestamp` (Unix seconds) with created_at = now; the new row's id.
Result<std::int64_t> insert_rcon_game_log(database::Connection& conn, const std::string& profile_uuid,
                                          const std::string& log_content, const std::string& log_type,
                                          const std::string& source, std::int64_t timestamp);

}  // namespace vam
