#pragma once
// Runs the scheduled RCON commands whose schedule is a clock ("interval", "daily", "cron",
// "one_time"): a loop that, while the marker rcon_scheduler_running is set, runs every due row on
// its servers (or a draw from its command pool), records the run and sleeps a period after each
// pass. It reports on the standard streams only. Sending to servers and drawing a pool belong to the
// command layer and are handed in.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/db_manager.hpp"
#include "database/rcon_manager.hpp"
#include "markers/server_state.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/scheduler_loop.hpp"
#include "services/server_control.hpp"

namespace vam {

class RconSchedulerService : public ServerStartupCommands,
                             public std::enable_shared_from_this<RconSchedulerService> {
  public:
    static constexpr std::chrono::seconds kPeriod{30};

    // Sends one command to the servers (none: every server) as a "scheduled" run; whether at least
    // one server succeeded. An error means no server was contacted.
    using Execute = std::function<awaitable<Result<bool>>(
        std::string command, std::optional<std::vector<std::string>> targets, bool save_world)>;
    // The commands of one run of a pool, in the order drawn.
    using DrawPool = std::function<std::vector<std::string>(const database::CommandPool&)>;

    RconSchedulerService(std::shared_ptr<database::DatabaseManager> db, MarkerManager markers,
                         Execute execute, DrawPool draw);

    // Fails with "RCON scheduler service is already running" or the flag's lock error. A start
    // after a stop leaves exactly one loop: the older one runs no further pass.
    Status start();
    // Fails with "RCON scheduler service is not running"; a sleeping loop ends at once, a pass in
    // flight is finished first.
    Status stop();
    bool is_running() const;

    // One pass over the active rows; its error is the pass's own ("Failed to acquire read lock: ...",
    // "Failed to get scheduled commands: ...").
    [[nodiscard]] awaitable<Status> process_scheduled_commands();
    // The scheduler's reading of a row's next run.
    static Result<std::int64_t> calculate_next_run(const database::ScheduledCommand& row, std::int64_t now);

    // Schedules every active "startup" row that targets the server, each a grace period from now,
    // unless it was scheduled there within the repeat window; does not wait for the runs.
    [[nodiscard]] awaitable<Status> handle_server_startup(std::string profile_uuid) override;

    // Runs every active "shutdown" row that targets the server and is due at this point of the
    // countdown (or at its early end), once per session and server.
    [[nodiscard]] awaitable<Status> handle_shutdown_progress(std::string profile_uuid, std::string session_id,
                                                             float progress, bool early_termination);

    // Tests shorten the period and fix the clock.
    std::chrono::milliseconds period = kPeriod;
    Clock clock;

  private:
    [[nodiscard]] awaitable<void> run_loop(LoopGeneration::Ticket ticket);
    bool loop_is_current(const LoopGeneration::Ticket& ticket) const;
    [[nodiscard]] awaitable<void> process_row(const database::ScheduledCommand& row, std::int64_t now);
    // The row's servers: its list, else its group's members, else none (every server).
    [[nodiscard]] awaitable<Result<std::optional<std::vector<std::string>>>> targets_of(
        const database::ScheduledCommand& row);
    [[nodiscard]] awaitable<Status> run_plain(const database::ScheduledCommand& row,
                                              std::optional<std::vector<std::string>> targets);
    [[nodiscard]] awaitable<Status> run_pool(const database::ScheduledCommand& row, std::int64_t pool_id,
                                             std::optional<std::vector<std::string>> targets);
    [[nodiscard]] awaitable<void> record_run(const database::ScheduledCommand& row, std::int64_t now);
    // Whether a handler's row targets the server: its list, else its group's members, else every
    // server; `report` prints the decision.
    [[nodiscard]] awaitable<bool> applies_to(const database::ScheduledCommand& row,
                                             const std::string& profile_uuid, bool report);
    [[nodiscard]] awaitable<void> run_startup_command(std::int64_t id, std::string command, bool save_world,
                                                      std::string profile_uuid, std::int64_t grace_seconds);

    std::shared_ptr<database::DatabaseManager> db_;
    SchedulerLoop loop_;
    Execute execute_;
    DrawPool draw_;
};

namespace rcon_scheduler {

// The write jobs, on the write connection; an id without a row is no error.
Status update_next_run_at(database::Connection& c, std::int64_t id, std::optional<std::int64_t> next_run);
Status update_last_run_at(database::Connection& c, std::int64_t id, std::int64_t last_run);
// last_run_at, then the next run of a recurring row (NULL when it has none, so that later passes
// compute it afresh) or the deactivation of a one-time row.
Status record_command_execution(database::Connection& c, std::int64_t id, std::int64_t last_run,
                                std::optional<std::int64_t> next_run, const std::string& schedule_type,
                                const std::string& command);

Status update_startup_tracking(database::Connection& c, const std::string& tracking, std::int64_t id);
// Tests the repeat window and records the server's entry as one job, so overlapping handlers never
// both schedule a command nor drop each other's entries: the seconds since the earlier scheduling
// when it is within the window (nothing written), else none.
Result<std::optional<std::int64_t>> claim_startup_run(database::Connection& c, std::int64_t id,
                                                      const std::string& profile_uuid, std::int64_t start);

Status update_shutdown_tracking(database::Connection& c, std::int64_t id, const std::string& tracking);
// Records the server's run for the session, unless it already ran there in that session (false),
// as one job that keeps the other servers' records.
Result<bool> claim_shutdown_run(database::Connection& c, std::int64_t id, const std::string& profile_uuid,
                                const std::string& session_id, std::int64_t executed_at);

}  // namespace rcon_scheduler

}  // namespace vam
