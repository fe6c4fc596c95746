#pragma once
// The rows of `rcon_game_logs`: the lines read from a server's console and its game log, written by
// the console and the game-log poller and read, counted and pruned by the log commands and the
// cleanup service. Times are Unix seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/result_bodies.hpp"

namespace vam::database {

// The row as the pages receive it; its record is in the model.
using RconGameLogRow = ipc::RconGameLogEntry;

// What a listing keeps: each condition that holds a value, a page of `limit` rows after `offset`.
struct RconGameLogQuery {
    std::optional<std::string> profile_uuid;
    std::optional<std::string> log_type;
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;
    std::optional<std::int64_t> start_timestamp;  // inclusive
    std::optional<std::int64_t> end_timestamp;    // inclusive
};

// Inserts one row stamped `timestamp` with created_at = now; the new row's id.
Result<std::int64_t> insert_rcon_game_log(Connection& conn, const std::string& profile_uuid,
                                          const std::string& log_content, const std::string& log_type,
                                          const std::string& source, std::int64_t timestamp);
// The rows that match, newest `timestamp` first.
Result<std::vector<RconGameLogRow>> list_rcon_game_logs(Connection& conn, const RconGameLogQuery& query);
// The profile's rows, or only those older than `before` when it holds a value.
Result<std::int64_t> count_rcon_game_logs(Connection& conn, const std::string& profile_uuid,
                                          std::optional<std::int64_t> before);
// Deletes the profile's rows, or only those older than `before`; the number deleted.
Result<int> delete_rcon_game_logs_of_profile(Connection& conn, const std::string& profile_uuid,
                                             std::optional<std::int64_t> before);
// Deletes every profile's rows older than `before`; the number deleted.
Result<int> delete_rcon_game_logs_before(Connection& conn, std::int64_t before);

}  // namespace vam::database
