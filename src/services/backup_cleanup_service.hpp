#pragma once
// Deletes old server backups: in every folder directly under the backups directory, the ".zip"
// files older than the retention and, with the count rule on, the oldest beyond the maximum count.
// While it runs, a clean-up runs 30 s after the start, again right after, then every 6 hours
// counted from the start. The running state is the marker backup_cleanup_running.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"

namespace vam {

// A run's totals: the files deleted and the bytes they took.
using BackupCleanupTotals = std::pair<std::uint32_t, std::uint64_t>;

class BackupCleanupService : public std::enable_shared_from_this<BackupCleanupService> {
  public:
    static constexpr std::chrono::seconds kFirstCleanupDelay{30};
    static constexpr std::chrono::seconds kPeriod{21600};

    BackupCleanupService(std::shared_ptr<DbConn> db, ipc::AppHandle app, MarkerManager markers);

    // Fails with "Backup cleanup service is already running", "Backup cleanup is disabled", a lock
    // error or the settings' error. Two starts that meet spawn one schedule.
    Status start();
    // Clears the running flag; the schedule ends when it next wakes, and a later start's schedule
    // replaces it, so only one schedule ever acts.
    void stop();
    bool is_running() const;
    // One clean-up with the settings as stored now: (0, 0) when clean-up is off.
    Result<BackupCleanupTotals> run_cleanup();

    // Tests shorten the schedule and set the clock.
    std::chrono::milliseconds first_cleanup_delay = kFirstCleanupDelay;
    std::chrono::milliseconds period = kPeriod;
    Clock clock;

  private:
    [[nodiscard]] awaitable<void> run_schedule(LoopGeneration::Ticket ticket);
    bool schedule_is_current(const LoopGeneration::Ticket& ticket) const;

    std::shared_ptr<DbConn> db_;
    ipc::AppHandle app_;
    MarkerManager markers_;
    std::mutex start_m_;  // a start's test, settings read and set are one step
    LoopGeneration generation_;
};

void build_backup_cleanup_service(SetupContext& ctx);
[[nodiscard]] awaitable<void> start_backup_cleanup_at_launch(SetupContext ctx);
// Removes what backups a kill or a power loss cut short left in the profiles' backup folders.
[[nodiscard]] awaitable<void> remove_backup_leftovers_at_launch(SetupContext ctx);

}  // namespace vam
