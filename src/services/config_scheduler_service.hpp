#pragma once
// The config scheduler: while the marker config_scheduler_running is set, a loop reads the active
// scheduled changes, stores the due times that are missing, and hands each change whose apply or
// revert time has come to the apply or revert step, one change after another. A pass starts a
// period after the previous one ended; a stop ends a sleeping loop at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/config_scheduler.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"

namespace vam {

class ConfigSchedulerService : public std::enable_shared_from_this<ConfigSchedulerService> {
  public:
    static constexpr std::chrono::seconds kPeriod{30};

    ConfigSchedulerService(ipc::AppHandle app, std::shared_ptr<database::DatabaseManager> db,
                           MarkerManager markers);

    // Fails with "Config scheduler service is already running" or the flag's lock error. A start
    // right after a stop leaves one loop: the older one runs no further pass.
    Status start();
    // Fails with "Config scheduler service is not running" or the flag's lock error; a pass under
    // way is finished, a sleep ends at once.
    Status stop();
    bool is_running() const;

    // One pass over the active changes. Its own failures: "Failed to acquire read lock: ..." and
    // "Failed to get scheduled changes: ..."; a change that fails is logged and skipped.
    awaitable<Status> process_scheduled_changes();

    // The evaluation of an apply or revert schedule (database::config_schedule).
    static Result<std::int64_t> calculate_next_run(std::string_view kind, std::string_view schedule_value,
                                                   std::int64_t now);

    // The apply and revert steps of a due change, given the change as the pass read it.
    awaitable<Status> apply_change(ConfigScheduledChange change);
    awaitable<Status> revert_change(ConfigScheduledChange change);

    // Tests shorten the period and set the clock.
    std::chrono::milliseconds period = kPeriod;
    std::function<std::chrono::system_clock::time_point()> clock = [] {
        return std::chrono::system_clock::now();
    };

  private:
    awaitable<void> run_loop(LoopGeneration::Ticket ticket);
    bool loop_is_current(const LoopGeneration::Ticket& ticket) const;
    std::int64_t now_seconds() const;
    awaitable<void> process_change(const ConfigScheduledChange& change, std::int64_t now);
    // The stored apply (or revert) time, or, when none is stored, the one computed from now, once it
    // is stored; none, after logging why, when it cannot be computed or stored.
    awaitable<std::optional<std::int64_t>> due_time(const ConfigScheduledChange& change, bool revert,
                                                    std::int64_t now);
    // Calls the apply (or revert) step and logs its failure.
    awaitable<void> hand_on(const ConfigScheduledChange& change, bool revert);

    ipc::AppHandle app_;
    std::shared_ptr<database::DatabaseManager> db_;
    MarkerManager markers_;
    std::mutex start_m_;  // a start's or stop's test, flag and generation are one step
    LoopGeneration generation_;
    std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
    std::shared_ptr<AsyncMutex> pass_m_ = std::make_shared<AsyncMutex>();  // one pass at a time
};

void build_config_scheduler_service(SetupContext& ctx);
awaitable<void> start_config_scheduler_at_launch(SetupContext ctx);

}  // namespace vam
