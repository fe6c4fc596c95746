#pragma once
// The ban service: every 15 s (the first pass at once) it sends the queued ban and unban commands to
// each Online server whose console answers, kicks banned players who are online, and switches off
// timed bans that ran out. Progress and failures go to standard output and standard error.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/result_bodies.hpp"
#include "runtime/clock.hpp"
#include "runtime/runtime.hpp"
#include "services/rcon_connectivity_service.hpp"
#include "services/server_control.hpp"
#include "services/server_status_lookup.hpp"
#include "services/setup_context.hpp"

namespace vam {

struct ListedPlayer {
    std::string name;
    std::string eosid;
    bool operator==(const ListedPlayer&) const = default;
};

// The players of a "ListPlayers" reply: "N. Name, EOSID" or "Name, EOSID" lines with an id of at
// least 32 bytes.
std::vector<ListedPlayer> parse_listed_players(std::string_view reply);

class BanService : public std::enable_shared_from_this<BanService> {
  public:
    static constexpr std::chrono::seconds kPassInterval{15};
    static constexpr std::int64_t kMinimumAge = 20;
    static constexpr std::int64_t kKickSpacing = 60;
    static constexpr std::int32_t kRetryLimit = 3;

    // Commands go out through the console as the commands send them by profile; the player list
    // through the plain logged command, so every exchange is in the server's game log.
    BanService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db_manager,
               MarkerManager markers, ServerStatusLookup status,
               std::shared_ptr<RconConnectivityService> connectivity, std::shared_ptr<ServerConsole> console);

    // Puts rows left "executing" by an earlier run back to "pending", sets ban_service_running,
    // announces the start and spawns the loop; refused while the flag is on.
    [[nodiscard]] awaitable<Status> start();
    [[nodiscard]] awaitable<void> run_monitor_loop();
    // One pass: the queue, the kicks, the expiry.
    [[nodiscard]] awaitable<void> run_pass();

    [[nodiscard]] awaitable<Status> process_ban_queue();
    [[nodiscard]] awaitable<Status> monitor_banned_players();
    [[nodiscard]] awaitable<Result<std::vector<ListedPlayer>>> list_online_players(
        const std::string& profile_uuid);
    [[nodiscard]] awaitable<Result<std::string>> execute_rcon_command(const std::string& profile_uuid,
                                                                      const std::string& command);

    // Injected by tests: the loop's period, the wall clock in whole seconds, the queue's minimum age,
    // the kick spacing, and where the progress lines go.
    std::chrono::milliseconds period = kPassInterval;
    Clock clock;
    std::int64_t minimum_age = kMinimumAge;
    std::int64_t kick_spacing = kKickSpacing;
    std::function<void(std::string_view)> print_out;
    std::function<void(std::string_view)> print_err;

  private:
    bool reachable(const Profile& profile);

    ipc::AppHandle app_;
    std::shared_ptr<database::DatabaseManager> db_manager_;
    MarkerManager markers_;
    ServerStatusLookup status_;
    std::shared_ptr<RconConnectivityService> connectivity_;
    std::shared_ptr<ServerConsole> console_;
    std::mutex kicks_m_;
    std::map<std::string, std::int64_t> last_kicks_;  // "<eosid>_<profile uuid>" -> time of the last attempt
};

// Set-up: the service over the shared objects and the registered console.
void build_ban_service(SetupContext& ctx);
// 2 s after launch: the start, its refusal printed.
[[nodiscard]] awaitable<void> start_ban_service_at_launch(SetupContext ctx);

}  // namespace vam
