#pragma once
// One console command into a running game server: save the world, exit, or a text to the players.
// The companion plugin's local bridge is tried first when the plugin is installed and configured for
// the profile; the server's RCON console otherwise, or when the bridge attempt fails. Each call opens
// and closes its own connections; nothing is kept between calls.
#include <chrono>
#include <memory>
#include <string>

#include "database/db_manager.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::server_management {

// How long a bridge exchange may take: the pipe exchange itself waits for the plugin without end,
// and a plugin that took the request and hangs must not hold a shutdown.
inline constexpr std::chrono::seconds kBridgeExchangeLimit{15};

[[nodiscard]] awaitable<Status> send_save_world(
    std::string install_path, std::string profile_uuid,
    std::chrono::steady_clock::duration bridge_limit = kBridgeExchangeLimit);
[[nodiscard]] awaitable<Status> send_do_exit(
    std::string install_path, std::string profile_uuid,
    std::chrono::steady_clock::duration bridge_limit = kBridgeExchangeLimit);
// "Message sent via Local Bridge", or the console's reply text.
[[nodiscard]] awaitable<Result<std::string>> broadcast_to_players(
    std::string install_path, std::string profile_uuid, std::string message,
    std::shared_ptr<database::DatabaseManager> db,
    std::chrono::steady_clock::duration bridge_limit = kBridgeExchangeLimit);

}  // namespace vam::commands::server_management
