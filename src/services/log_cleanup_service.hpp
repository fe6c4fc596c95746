#pragma once
// Keeps the RCON game log from growing without bound: while it runs, the rows older than the
// configured retention are deleted 30 s after the start, again right after, then every 6 hours
// counted from the start. The running state is the marker log_cleanup_running.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"

namespace vam {

class LogCleanupService : public std::enable_shared_from_this<LogCleanupService> {
  public:
    static constexpr std::chrono::seconds kFirstCleanupDelay{30};
    static constexpr std::chrono::seconds kPeriod{21600};
    static constexpr std::int64_t kSecondsPerDay = 86400;

    LogCleanupService(std::shared_ptr<DbConn> db, ipc::AppHandle app, MarkerManager markers);

    // Fails with "Log cleanup service is already running", "Log cleanup is disabled", a lock error
    // or the settings' error. Two starts that meet spawn one schedule.
    Status start();
    // Clears the running flag; the schedule ends when it next wakes, and a later start's schedule
    // replaces it, so only one schedule ever acts.
    void stop();
    // Deletes the old rows whatever "log_cleanup_enabled" says; answers the number deleted.
    Result<std::uint64_t> manual_cleanup();
    // One scheduled cleanup: nothing when cleanup is off.
    Status delete_old_logs();

    bool is_running() const;

    // Tests shorten the schedule and fix the clock.
    std::chrono::milliseconds first_cleanup_delay = kFirstCleanupDelay;
    std::chrono::milliseconds period = kPeriod;
    Clock clock;

  private:
    // Deletes the rows older than the retention; none when `only_when_enabled` and cleanup is off.
    Result<std::uint64_t> cleanup(bool only_when_enabled, const char* completed_prefix);
    [[nodiscard]] awaitable<void> run_schedule(LoopGeneration::Ticket ticket);
    bool schedule_is_current(const LoopGeneration::Ticket& ticket) const;

    std::shared_ptr<DbConn> db_;
    ipc::AppHandle app_;
    MarkerManager markers_;
    std::mutex start_m_;  // a start's test, settings read and set are one step
    LoopGeneration generation_;
};

void build_log_cleanup_service(SetupContext& ctx);
[[nodiscard]] awaitable<void> start_log_cleanup_at_launch(SetupContext ctx);

}  // namespace vam
