#pragma once
// The replies of the live player commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/player_management.hpp"
#include "ipc/command.hpp"
#include "model/record.hpp"
#include "services/player_management_service.hpp"
#include "services/rcon_pool.hpp"

namespace vam::commands {

struct PlayerListEntry {
    std::string name;
    std::optional<std::string> account_name;
    std::string id;  // the EOS id
    std::uint32_t index = 0;
    bool operator==(const PlayerListEntry&) const = default;
};

struct PlayerListResponse {
    bool success = false;
    std::uint32_t player_count = 0;
    std::vector<PlayerListEntry> players;
    std::string raw_response;  // "LocalBridge", the RCON reply, or empty on failure
    std::optional<std::string> error_message;
};

struct PlayerCountResponse {
    bool success = false;
    std::uint32_t player_count = 0;
    std::optional<std::string> error_message;
};

}  // namespace vam::commands

VAM_RECORD(vam::commands::PlayerListEntry, "PlayerListEntry", VAM_FIELD(name), VAM_FIELD(account_name),
           VAM_FIELD(id), VAM_FIELD(index));
VAM_RECORD(vam::commands::PlayerListResponse, "PlayerListResponse", VAM_FIELD(success),
           VAM_FIELD(player_count), VAM_FIELD(players), VAM_FIELD(raw_response), VAM_FIELD(error_message));
VAM_RECORD(vam::commands::PlayerCountResponse, "PlayerCountResponse", VAM_FIELD(success),
           VAM_FIELD(player_count), VAM_FIELD(error_message));
