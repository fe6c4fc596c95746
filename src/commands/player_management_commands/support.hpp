#pragma once
// The replies of the live player commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/player_management.hpp"
#include "ipc/command.hpp"
#include "model/player_lists.hpp"
#include "services/player_management_service.hpp"
#include "services/rcon_pool.hpp"

namespace vam::commands {

using vam::PlayerCountResponse;
using vam::PlayerListEntry;
using vam::PlayerListResponse;

}  // namespace vam::commands
