#pragma once
// What a console command gave: one server's outcome in a run over several servers, and the
// player list read from a server's reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

struct ServerCommandResult {
    bool success = false;
    std::string response;  // the reply unchanged on success, else empty
    std::optional<std::string> error;
    std::string profile_name;
    bool operator==(const ServerCommandResult&) const = default;
};

struct RconPlayerListResult {
    bool success = false;
    std::uint32_t player_count = 0;
    std::vector<std::string> players;
    bool operator==(const RconPlayerListResult&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ServerCommandResult, "ServerCommandResult", VAM_FIELD(success), VAM_FIELD(response),
           VAM_FIELD(error), VAM_FIELD(profile_name));
VAM_RECORD(vam::RconPlayerListResult, "RconPlayerListResult", VAM_FIELD(success), VAM_FIELD(player_count),
           VAM_FIELD(players));

// The records of this file; their codecs are compiled once, in rcon_results.cpp.
// clang-format off
#define VAM_RCON_RESULT_RECORDS(X) \
    X(vam::ServerCommandResult) \
    X(vam::RconPlayerListResult)
// clang-format on
VAM_RCON_RESULT_RECORDS(VAM_RECORD_EXTERN)
