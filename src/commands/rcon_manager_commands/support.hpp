#pragma once
// The RCON manager's execution core, which every path that sends a console command to servers goes
// through (the console, pools, schedules, the config scheduler): it sends one command to the chosen
// servers, optionally saving each world first, and records the history and game-log rows with
// their "rcon-game-log" events. Also the cached player view that the profile backups read.
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/rcon_manager.hpp"
#include "ipc/command.hpp"
#include "model/rcon_results.hpp"
#include "model/result_bodies.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/server_control.hpp"

namespace vam {
class PlayerManagementService;
class ServerStatusService;
}  // namespace vam

namespace vam::commands {

// How many servers one run contacts at once: a few silent servers, each holding its exchange for
// the RCON time-out, must not hold a broadcast for minutes.
inline constexpr std::size_t kMaxParallelTargets = 8;

inline constexpr const char* kNoResponseText = "Server received. But no response!!";

using vam::ServerCommandResult;

struct CommandExecutionResult {
    bool success = false;                                // at least one server succeeded
    std::map<std::string, ServerCommandResult> results;  // by profile UUID
};

// Sends `command` to the profiles named in `profile_uuids` (every profile when absent, recorded
// with a summary row first), at most kMaxParallelTargets at a time; each server's own steps run in
// order. Fails as a whole only before any server is contacted. `execution_type` defaults to "manual".
[[nodiscard]] awaitable<Result<CommandExecutionResult>> execute_rcon_command_on_servers(
    ipc::AppHandle app, std::string command, std::optional<std::vector<std::string>> profile_uuids,
    std::optional<std::string> execution_type, bool save_world_before_execute, std::shared_ptr<DbConn> db);

// The commands drawn for one run of a pool, in the order drawn: between the pool's bounds (at least
// one, at most every item), each item at most once, with chances in proportion to the weights
// (a weight below 1 counts as 1). Empty only for a pool without items.
std::vector<std::string> select_pool_commands(const database::CommandPool& pool, std::mt19937_64& random);

// The scheduler service, sending through execute_rcon_command_on_servers with the managed DbConn
// and drawing pools with select_pool_commands.
std::shared_ptr<RconSchedulerService> make_rcon_scheduler_service(
    ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager, MarkerManager markers);

// Every profile's online players as the player service last saw them, with the reason where it
// has none; contacts no server.
[[nodiscard]] awaitable<Result<ipc::RconManagerResponse<>>> get_detailed_player_info_from_cache(
    std::shared_ptr<DbConn> db, std::shared_ptr<PlayerManagementService> players,
    std::shared_ptr<ServerStatusService> status);

// That view for the services, over the registered objects (registered as their OnlinePlayers).
class CachedOnlinePlayers : public OnlinePlayers {
  public:
    explicit CachedOnlinePlayers(ipc::AppHandle app) : app_(std::move(app)) {}
    [[nodiscard]] awaitable<Result<ipc::RconManagerResponse<>>> detailed_players() override;

  private:
    ipc::AppHandle app_;
};

}  // namespace vam::commands
