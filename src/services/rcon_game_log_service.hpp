#pragma once
// Polls the game log of every Online server every 5 s ("GetGameLog", "GetChat" as the fallback),
// drops lines already seen from that server, classifies and stores the new ones in rcon_game_logs
// and pushes each as "rcon-game-log".
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/profile.hpp"
#include "runtime/periodic.hpp"
#include "runtime/runtime.hpp"
#include "services/config_cache.hpp"
#include "services/rcon_pool.hpp"
#include "services/server_status_lookup.hpp"

namespace vam {

// The game's "2024.01.15_12.34.56: message" prefix, split off when it is there.
struct SplitLogLine {
    std::optional<std::string_view> timestamp;
    std::string_view message;
};
SplitLogLine split_log_timestamp(std::string_view line);
// Duplicate key of a line: SipHash-1-3 (zero key) over the message and a 0xFF byte, then the
// game's timestamp and a 0xFF byte when there is one.
std::uint64_t game_log_line_key(std::string_view line);
// "player_death", "dino_death", "tame", "player_join", "player_leave", "tribe" or "game_log".
std::string classify_game_log_line(std::string_view line);

// The lines of a reply worth storing, untrimmed, without their line ends (next_game_log_line).
class GameLogLines {
  public:
    explicit GameLogLines(std::string_view reply);
    std::optional<std::string> next();

  private:
    std::vector<std::string_view> pieces_;
    std::size_t pos_ = 0;
};

// The last 200 distinct line keys of one server.
class SeenLineWindow {
  public:
    static constexpr std::size_t kCapacity = 200;
    bool contains(std::uint64_t key) const { return set_.count(key) != 0; }
    void insert(std::uint64_t key);
    std::size_t size() const { return order_.size(); }

  private:
    std::unordered_set<std::uint64_t> set_;
    std::deque<std::uint64_t> order_;
};

class RconGameLogService : public std::enable_shared_from_this<RconGameLogService> {
  public:
    static constexpr std::chrono::seconds kPeriod{5};
    static constexpr std::uint32_t kPrunePasses = 60;

    // `db` is the service's own connection to the application's database file.
    RconGameLogService(ipc::AppHandle app, std::shared_ptr<DbConn> db, ServerStatusLookup status,
                       MarkerManager markers, std::shared_ptr<RconPool> pool,
                       std::shared_ptr<ConfigCache> cache);

    // Sets the running flag, announces the start and spawns the loop; once only.
    Status start();
    // The loop; ends when the running flag is found cleared or a later run() began.
    [[nodiscard]] awaitable<void> run();
    // One pass over every profile (the loop counts passes; tests drive passes directly).
    [[nodiscard]] awaitable<void> run_pass();

    bool is_polling_active(const std::string& profile_uuid);

    std::chrono::milliseconds period = kPeriod;  // tests shorten it

  private:
    struct Fetched {
        std::vector<std::string> lines;
        std::string source;
    };
    std::optional<Fetched> fetch_lines(const Profile& profile);
    [[nodiscard]] awaitable<void> process_lines(const Profile& profile, const Fetched& fetched);

    ipc::AppHandle app_;
    std::shared_ptr<DbConn> db_;
    ServerStatusLookup status_;
    MarkerManager markers_;
    std::shared_ptr<RconPool> pool_;
    std::shared_ptr<ConfigCache> cache_;
    std::mutex polling_m_;
    std::map<std::string, bool> polling_active_;
    std::mutex seen_m_;
    std::map<std::string, SeenLineWindow> seen_lines_;
    std::uint32_t pass_counter_ = 0;
    LoopGeneration generation_;  // the loop of the latest run() is the one that polls
};

}  // namespace vam
