#pragma once
// The RCON console: one console command to the server of a profile, with its reply, recorded in
// rcon_game_logs and pushed as "rcon-game-log"; plus the diagnostics of the endpoint.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/rcon_results.hpp"
#include "model/result_bodies.hpp"
#include "runtime/result.hpp"
#include "services/rcon_endpoint.hpp"
#include "services/server_control.hpp"

namespace vam::commands {

using RconCommandResult = ipc::RconCommandResponse;

using vam::RconPlayerListResult;

// The endpoint as the console uses it: the profile looked up, each step logged, the host from the
// first enabled MULTIHOME launch argument that holds a valid IPv4 address.
Result<RconConfig> resolve_rcon_config(const std::string& profile_uuid, DbConn& db);
// The MULTIHOME address of the installation's launch options, if one is enabled and valid.
std::optional<std::string> detect_multihome_ip(const std::string& install_path);
// The endpoint of a profile through the plain reader (no logging).
Result<RconConfig> get_rcon_config_for_profile(const std::string& profile_uuid, DbConn& db);

// One console command; with `log_to_database` the command and its outcome become rows and events.
// Blocks the calling thread for the exchange.
Result<RconCommandResult> execute_rcon_command_logged(const ipc::AppHandle& app, DbConn& db,
                                                      const std::string& profile_uuid,
                                                      const std::string& command, bool log_to_database);
Result<RconCommandResult> execute_rcon_for_profile(const ipc::AppHandle& app, DbConn& db,
                                                   const std::string& profile_uuid,
                                                   const std::string& command);

// The console for the services, on the registered database connection (registered as their
// ServerConsole).
class RconCommandConsole : public ServerConsole {
  public:
    explicit RconCommandConsole(ipc::AppHandle app) : app_(std::move(app)) {}
    Result<ipc::RconCommandResponse> send_for_profile(const std::string& profile_uuid,
                                                      const std::string& command) override;
    Result<ipc::RconCommandResponse> send_logged(const std::string& profile_uuid,
                                                 const std::string& command) override;

  private:
    ipc::AppHandle app_;
};

// Whether the profile's in-game messages go out as "Broadcast" (an arkapi_settings row with
// use_broadcast_command set); none when the profile has no row.
Result<std::optional<bool>> use_broadcast_command(database::Connection& conn,
                                                  const std::string& profile_uuid);

// The player-list reply of the console: both reply formats are counted and listed.
RconPlayerListResult player_list_from_reply(const std::string& reply);

}  // namespace vam::commands
