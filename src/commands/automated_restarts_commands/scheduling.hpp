#pragma once
// Carrying the restart schedules out: the restart scheduler (a loop that queues due restarts and
// starts every queued restart whose profile is free), one restart of one server (graceful shutdown,
// wait for the process to end, optional update, start again) and the startup queue through which
// every restart brings its server back, one server at a time. The shutdown module's scheduler
// runs on the same loop and waits.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/automated_restarts_commands/support.hpp"
#include "database/db_manager.hpp"
#include "ipc/command.hpp"
#include "runtime/clock.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"
#include "utils/time.hpp"

namespace vam::commands::automated_restarts_commands {

// The waits and the clock of the schedulers and of the runs they start. A handle may register its
// own (tests shorten the waits and set the clock); an empty clock is the system's.
struct SchedulerTimings {
    std::chrono::steady_clock::duration tick = std::chrono::seconds(30);
    // Between two looks at a graceful shutdown under way, and at a server still starting or updating.
    std::chrono::steady_clock::duration shutdown_poll = std::chrono::seconds(30);
    // Between two looks for the server process after the shutdown.
    std::chrono::steady_clock::duration exit_check = std::chrono::seconds(1);
    std::uint32_t exit_check_limit = 60;
    // After the process is gone, before the restart goes on.
    std::chrono::steady_clock::duration settle = std::chrono::seconds(2);
    // Between two starts of the startup queue.
    std::chrono::steady_clock::duration stagger = std::chrono::seconds(5);
    Clock clock;

    std::int64_t now() const { return clock.unix_seconds(); }
};
SchedulerTimings scheduler_timings(const ipc::AppHandle& app);

// A schedule is due when its next run lies this many seconds ahead of now or less.
inline constexpr std::int64_t kDueWindowSeconds = 30;

// "YYYY-MM-DD HH:MM:SS +hh:mm" in the local time zone.
std::string local_time_with_offset(std::int64_t unix_seconds);

// ---- Restart scheduler

// Starts the loop unless one is meant to run already (a warning, no error); "Lock error: ..." when
// the running flag is broken.
Status launch_restart_scheduler(const ipc::AppHandle& app);
// Clears the running flag; the loop ends at its next tick.
Status stop_restart_scheduler_now(const ipc::AppHandle& app);

// One tick's two steps, each usable alone: queue the restarts due at `now`, then start every
// queued restart whose profile is free.
[[nodiscard]] awaitable<Status> check_due_restarts(ipc::AppHandle app,
                                                   std::shared_ptr<database::DatabaseManager> db_manager,
                                                   std::int64_t now);
Status process_restart_queue(const ipc::AppHandle& app);

// At launch: starts the scheduler when at least one restart schedule is enabled.
[[nodiscard]] awaitable<void> start_restart_scheduler_if_configured(SetupContext ctx);

// ---- One restart

[[nodiscard]] awaitable<Status> execute_automated_restart(ipc::AppHandle app, std::string profile_uuid,
                                                          bool is_manual);
// The task of one restart: runs it, logs its failure and takes the profile out of the restarts in
// progress, whatever the outcome.
[[nodiscard]] awaitable<void> run_restart_task(ipc::AppHandle app, std::string profile_uuid, bool is_manual);

// ---- Startup queue

// Queues the server's start and makes sure the processor runs.
void enqueue_server_start(const ipc::AppHandle& app, const std::string& profile_uuid);
// The processor: starts the queued servers one at a time, `stagger` apart, until none is left.
[[nodiscard]] awaitable<void> run_startup_queue(ipc::AppHandle app);

}  // namespace vam::commands::automated_restarts_commands
