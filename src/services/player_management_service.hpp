#pragma once
// Who is online on every server: every 30 s each Online or Stopping server's players are read
// (plugin pipe or RCON), kept in memory, written to the player tables, and a "player-data-updated"
// payload is queued when the count or the maximum changed, when 301 s passed since the last one,
// or when the list could not be read; a 2 s emitter pushes the queue, and a 300 s clean-up drops
// stale RCON lists and the entries of deleted profiles.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "ipc/events.hpp"
#include "markers/server_state.hpp"
#include "model/events.hpp"
#include "model/player_lists.hpp"
#include "model/profile.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/runtime.hpp"
#include "services/config_cache.hpp"
#include "services/player_management_service/server_players.hpp"
#include "services/rcon_pool.hpp"
#include "services/server_status_lookup.hpp"
#include "services/setup_context.hpp"

namespace vam {

using PlayerDataUpdate = PlayerDataEvent;

// What was last queued for a profile.
struct EmittedPlayerState {
    std::chrono::system_clock::time_point emitted_at;
    std::uint32_t player_count = 0;
    std::uint32_t max_players = 0;
};

inline constexpr std::uint32_t kDefaultMaxPlayers = 70;

// The enabled "WinLiveMaxPlayers" launch argument of CommandLineArgs.json as a whole unsigned
// 32-bit decimal ("+" allowed); 70 when the file, the entry or its value is missing or unreadable.
std::uint32_t read_max_players(const std::string& install_path);

class PlayerManagementService : public std::enable_shared_from_this<PlayerManagementService> {
  public:
    static constexpr std::chrono::seconds kRefreshPeriod{30};
    static constexpr std::chrono::seconds kEmitPeriod{2};
    static constexpr std::chrono::seconds kCleanupPeriod{300};
    // An unchanged state is queued again only this long after it was last queued.
    static constexpr std::chrono::seconds kUnchangedWindow{301};

    // `db` is the service's own connection to the application's database file.
    PlayerManagementService(ipc::AppHandle app, std::shared_ptr<DbConn> db, ServerStatusLookup status,
                            MarkerManager markers, std::shared_ptr<RconPool> pool,
                            std::shared_ptr<ConfigCache> cache);

    // Sets player_management_running, announces the start and spawns the three loops; once only.
    Status start();
    [[nodiscard]] awaitable<void> run_refresh_loop();
    [[nodiscard]] awaitable<void> run_batch_emitter();
    [[nodiscard]] awaitable<void> run_cache_cleanup();

    // One pass of each loop (the loops call these; tests drive them directly).
    [[nodiscard]] awaitable<void> refresh_pass();
    void emit_pass();
    [[nodiscard]] awaitable<void> cleanup_pass();

    // Deep copies of the cache: every record (no defined order), or the one of exactly this uuid.
    std::vector<CachedServerPlayers> get_all_cached_players();
    std::optional<CachedServerPlayers> get_cached_players(const std::string& profile_uuid);

    // A fresh RCON count of one Online server, recorded as its last queued state and pushed at
    // once (the cache is left alone). Blocks for the exchange.
    Status refresh_player_data(const std::string& profile_uuid);

    std::chrono::milliseconds refresh_period = kRefreshPeriod;  // tests shorten them
    std::chrono::milliseconds emit_period = kEmitPeriod;
    std::chrono::milliseconds cleanup_period = kCleanupPeriod;
    Clock clock;

  private:
    [[nodiscard]] awaitable<void> refresh_online(const Profile& profile);
    // What a fresh count of an online server changes: its cache entry, its marker and its queued state.
    void note_online(const Profile& profile, const ServerPlayers& listed);
    void refresh_failed(const Profile& profile, const std::string& error);
    void refresh_offline(const Profile& profile);
    [[nodiscard]] awaitable<void> sync_tables(const Profile& profile,
                                              const std::vector<PlayerEntry>& players);
    // The cache entries and per-profile markers of profiles that are gone.
    void drop_deleted_profiles(const std::vector<Profile>& profiles);
    std::uint64_t seconds_of(std::chrono::system_clock::time_point t) const;
    bool running(const LoopGeneration::Ticket& ticket) const;

    ipc::AppHandle app_;
    std::shared_ptr<DbConn> db_;
    ServerStatusLookup status_;
    MarkerManager markers_;
    std::shared_ptr<RconPool> pool_;
    std::shared_ptr<ConfigCache> cache_;
    std::mutex emitted_m_;
    std::unordered_map<std::string, EmittedPlayerState> last_emitted_;
    std::mutex online_m_;
    std::unordered_map<std::string, CachedServerPlayers> online_players_;
    std::mutex pending_m_;
    std::unordered_map<std::string, PlayerDataUpdate> pending_events_;
    LoopGeneration generation_;
    LoopGeneration::Ticket ticket_;
};

// Set-up: the service with a database connection of its own; at launch, its start.
void build_player_management_service(SetupContext& ctx);
[[nodiscard]] awaitable<void> start_player_management_at_launch(SetupContext ctx);

}  // namespace vam
