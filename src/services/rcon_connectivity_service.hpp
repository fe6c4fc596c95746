#pragma once
// Whether each server's RCON console answers: a 20 s loop pings every Online or Stopping server,
// a server that turns Online is tried at once, and the pages read or refresh the last state.
// Every stored result is pushed as "rcon-status-updated".
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/profile.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/runtime.hpp"
#include "services/config_cache.hpp"
#include "services/rcon_pool.hpp"
#include "services/server_status_lookup.hpp"

namespace vam {

struct RconStatus {
    bool is_connected = false;
    std::chrono::system_clock::time_point last_check;
    std::optional<std::string> error;
};

struct RconCheckResult {
    bool is_connected = false;
    std::optional<std::string> error;
};

// One "ping" exchange with the installation's server; the reply does not matter.
RconCheckResult rcon_ping(RconPool& pool, ConfigCache& cache, const std::string& install_path);

class RconConnectivityService : public std::enable_shared_from_this<RconConnectivityService> {
  public:
    static constexpr std::chrono::seconds kPeriod{20};
    static constexpr std::chrono::seconds kSteadyRepeat{300};
    static constexpr std::uint32_t kPurgeAfterPasses = 14;
    // How long the task of an Online check waits for it; the exchange's own time limits end it.
    static constexpr std::chrono::seconds kListenerCheckLimit{60};

    RconConnectivityService(std::shared_ptr<DbConn> db, ServerStatusLookup status, MarkerManager markers,
                            std::shared_ptr<RconPool> pool, std::shared_ptr<ConfigCache> cache,
                            ipc::AppHandle app);

    // The loop; ends when rcon_connectivity_running is found cleared or a later run() began.
    [[nodiscard]] awaitable<void> run();
    // One pass of the loop (the loop counts passes; tests drive passes directly).
    [[nodiscard]] awaitable<void> run_pass();
    // A check now, stored and pushed whatever it found. Blocks for the exchange.
    Status check_server(const std::string& profile_uuid);
    std::optional<bool> get_status(const std::string& profile_uuid);
    // Listener of "server-status-changed": a server that turned Online is checked at once,
    // in a task of its own.
    void on_status_changed(const std::string& payload);

    std::chrono::milliseconds period = kPeriod;  // tests shorten it
    Clock clock;
    // Waits for the checks started by on_status_changed (tests).
    void wait_for_listener_checks();

  private:
    Status push(const Profile& profile, const RconStatus& status);
    // The rest of a pass, once the profiles are read: each one checked, stored and pushed.
    void check_profiles(const std::vector<Profile>& profiles);

    std::shared_ptr<DbConn> db_;
    ServerStatusLookup status_;
    MarkerManager markers_;
    std::shared_ptr<RconPool> pool_;
    std::shared_ptr<ConfigCache> cache_;
    ipc::AppHandle app_;
    std::mutex m_;
    std::map<std::string, RconStatus> statuses_;
    std::uint32_t pass_counter_ = 0;
    std::mutex threads_m_;
    std::condition_variable threads_cv_;
    int running_checks_ = 0;
    LoopGeneration generation_;
};

}  // namespace vam
