#pragma once
// RCON exchanges as the rest of the system uses them: every exchange opens its own connection
// (connect, authenticate, command, close), and "ListPlayers" results are kept 5 s per endpoint.
// Everything here blocks the calling thread; tasks call it through blocking().
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "services/rcon_client.hpp"
#include "services/rcon_endpoint.hpp"

namespace vam {

// Read and write time limit of every exchange.
inline constexpr std::chrono::seconds kRconTimeout{10};

// One online player. A "ListPlayers" reply fills `index`, `account_name` (the player's name) and
// `eosid` (the id on the line); `name` stays empty and the plugin's detail fields stay absent.
struct RconPlayerEntry {
    std::optional<std::uint64_t> player_data_id;
    std::optional<std::uint64_t> tribe_id;
    std::optional<std::uint64_t> tribe_owner_data_id;
    std::string name;
    std::string eosid;
    std::optional<std::string> account_name;
    std::optional<std::string> tribe_name;
    std::optional<std::string> tribe_members;
    std::optional<std::uint32_t> level;
    std::optional<std::uint32_t> total_engram_points;
    std::optional<std::uint32_t> free_engram_points;
    std::optional<std::uint32_t> tribe_member_count;
    std::uint32_t index = 0;
    std::optional<bool> is_admin;
    std::optional<bool> in_world;
    std::optional<bool> is_tribe_admin;

    bool operator==(const RconPlayerEntry&) const = default;
};

struct RconPlayerList {
    std::vector<RconPlayerEntry> players;
    std::uint32_t player_count = 0;
    std::string raw_response;
};

// The entries of a "ListPlayers" reply: "N. name, id" lines and "name, SteamID: id" lines.
std::vector<RconPlayerEntry> parse_player_entries(std::string_view reply);
// The number of players in a reply; a non-empty reply in which no player line and no
// "no players" text can be recognised is an error rather than a guess.
Result<std::uint32_t> parse_player_count(std::string_view reply);

// The names of a reply's "SteamID" lines: the part before the line's first ",", trimmed.
class PlayerListLines {
  public:
    explicit PlayerListLines(std::string_view reply);
    std::optional<std::string> next();  // next_player_list_line

  private:
    std::vector<std::string_view> lines_;
    std::size_t pos_ = 0;
};

// Whether an exchange writes the console's log lines about its connection and login.
enum class RconLines { Quiet, Console };

// One exchange's outcome, the connection's failure told apart from the command's, so each caller
// words them its own way.
struct RconExchange {
    bool connected = false;     // false: `reply` holds the connection's or the login's failure
    Result<std::string> reply;  // the command's reply, or the failure as the client gives it
};

// An authenticated connection for a caller that sends its own commands and then drops it. Only the
// pool and the server command channel (its own client, for the countdown's broadcasts) open one.
Result<std::unique_ptr<RconClient>> create_rcon_client(const RconConfig& config,
                                                       std::chrono::milliseconds timeout = kRconTimeout);
// The same, with the console's log lines.
Result<std::unique_ptr<RconClient>> open_rcon_client(const RconConfig& config,
                                                     std::chrono::milliseconds timeout = kRconTimeout);

class RconPool {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPlayerCacheTtl{5};

    RconPool() = default;
    // Tests shorten the exchange limit and move the cache's clock by hand.
    RconPool(std::chrono::milliseconds timeout, std::function<Clock::time_point()> now)
        : timeout_(timeout), now_(std::move(now)) {}

    // One whole exchange; the key only names the endpoint, the connection goes to `config`.
    Result<std::string> execute(const std::string& key, const RconConfig& config, const std::string& command);
    // One whole exchange (connect, authenticate, command, close) with both failures apart.
    RconExchange exchange(const RconConfig& config, const std::string& command,
                          RconLines lines = RconLines::Quiet);
    // Connects and authenticates only, for the connectivity tests; the failure as the client gives it.
    Status try_login(const RconConfig& config, RconLines lines = RconLines::Quiet);
    Result<RconPlayerList> get_players_cached(const std::string& key, const RconConfig& config);
    Result<std::uint32_t> list_players(const std::string& key, const RconConfig& config);
    void invalidate_players(const std::string& key);
    // Drops the cached lists fetched ten cache lifetimes (50 s) ago or earlier; readers stop using a
    // list after 5 s, but the entry stays until this sweep (the player management clean-up) finds it.
    void remove_stale_players();
    // How many endpoints have a list kept, fresh or not.
    std::size_t cached_player_lists();

  private:
    struct CachedPlayers {
        RconPlayerList list;
        Clock::time_point fetched_at;
    };
    std::chrono::milliseconds timeout_ = kRconTimeout;
    std::function<Clock::time_point()> now_ = [] { return Clock::now(); };
    std::mutex m_;
    std::map<std::string, CachedPlayers> player_cache_;
};

// The registered pool; a pool of its own while none is registered (tests without the services).
std::shared_ptr<RconPool> rcon_pool_of(const ipc::AppHandle& app);

// The uncached player count of an installation's server (graceful shutdown, player management).
Result<std::uint32_t> get_player_count_via_rcon(const std::string& install_path);

}  // namespace vam
