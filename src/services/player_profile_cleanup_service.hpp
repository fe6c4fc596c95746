#pragma once
// Prunes player profile backups, archive and row, by age (older than the retention in days) and by
// count (each player's oldest beyond the maximum), every hour from one hour after the start and
// on demand. It owns a database connection of its own and holds it for a whole run.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/db_conn.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "services/setup_context.hpp"

namespace vam {

class PlayerProfileCleanupService : public std::enable_shared_from_this<PlayerProfileCleanupService> {
  public:
    static constexpr std::chrono::seconds kPeriod{3600};

    explicit PlayerProfileCleanupService(std::shared_ptr<DbConn> db);

    // The hourly checks, for the life of the program (tests stop them).
    void start();
    void stop();
    // One run of both rules; every outcome goes to the log.
    void perform_cleanup();
    // "Manual cleanup completed successfully", or why it did not run.
    Result<std::string> run_manual_cleanup();

    // Tests shorten the period and fix the clock (seconds since 1970).
    std::chrono::milliseconds period = kPeriod;
    Clock clock;

  private:
    void hourly_check();

    std::shared_ptr<DbConn> db_;
    LoopGeneration generation_;
};

void build_player_profile_cleanup_service(SetupContext& ctx);
[[nodiscard]] awaitable<void> start_player_profile_cleanup_at_launch(SetupContext ctx);

}  // namespace vam
