/*
 * Controls the shared ServerResourceMonitor and measures single servers on request. Adding,
 * removing and refreshing change the monitor's list of servers, and each checks the tracking id
 * before it touches that list. A one-off measurement leaves the list alone: it builds its own
 * process reader and looks twice, a short time apart. Filling the list from the running servers
 * first needs the managed ids from the database.
 */
#include "commands/server_resource_monitor_commands.hpp"

#include <chrono>
#include <ctime>

#include "commands/server_management/running.hpp"
#include "logging/log.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::server_resource_monitor_commands {

using server_management::require_tracking_id;

using ipc::State;

namespace {

constexpr const char* kServerResourceMonitorCommandsLog = "commands::server_resource_monitor_commands";

// A one-off sample measures processor use over this short window, since a single look at the
// process table has nothing to compare with.
constexpr std::chrono::milliseconds kOneOffWindow{250};

}  // namespace

[[nodiscard]] awaitable<Status> start_server_resource_monitoring(ipc::AppHandle app,
                                                                 State<ServerResourceMonitor> monitor) {
    // start() is called directly, and whatever it reports becomes the command's answer.
    co_return monitor->start(std::move(app));
}

[[nodiscard]] awaitable<Status> stop_server_resource_monitoring(State<ServerResourceMonitor> monitor) {
    // stop() goes through blocking, unlike start(), so that any waiting it does is not done in the
    // coroutine. The closure keeps its own copy of the State.
    co_return co_await blocking([monitor] { return monitor->stop(); });
}

[[nodiscard]] awaitable<Status> add_server_to_resource_monitoring(std::string tracking_id,
                                                                  std::string profile_name,
                                                                  State<ServerResourceMonitor> monitor) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    // Nothing is taken back from the helper, so past the id check the command answers success.
    add_server_to_resource_monitor(*monitor, tracking_id, profile_name);
    co_return Status{};
}

[[nodiscard]] awaitable<Status> remove_server_from_resource_monitoring(std::string tracking_id,
                                                                       State<ServerResourceMonitor> monitor) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    remove_server_from_resource_monitor(*monitor, tracking_id);
    co_return Status{};
}

// Drops the server's entry and puts a new one in after half a second, under the profile name given
// now. In between, the server is absent from the list.
[[nodiscard]] awaitable<Status> refresh_server_resource_monitoring(std::string tracking_id,
                                                                   std::string profile_name,
                                                                   State<ServerResourceMonitor> state) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_DEBUG(kServerResourceMonitorCommandsLog,
                  "[SERVER-RESOURCE] Force refreshing resource monitoring for server: {} ({})", profile_name,
                  tracking_id);
    auto& monitor = *state;
    {
        // Each change has its own lock scope, so the lock is free during the wait. A guard kept
        // across co_await would hold up other users of the list and might be released on another
        // thread, which a standard mutex does not allow.
        std::lock_guard l(monitor.lock());
        monitor.remove_server(tracking_id);
    }
    co_await sleep_for(std::chrono::milliseconds(500));
    {
        std::lock_guard l(monitor.lock());
        // Inserts whatever happened during the pause, so a removal made by another command in that
        // half second is undone.
        monitor.insert_server(tracking_id, profile_name);
    }
    VAM_LOG_DEBUG(kServerResourceMonitorCommandsLog,
                  "[SERVER-RESOURCE] Successfully refreshed resource monitoring for server: {} ({})",
                  profile_name, tracking_id);
    co_return Status{};
}

[[nodiscard]] awaitable<Result<ServerResourceUsage>> get_server_resource_usage(
    std::string tracking_id, State<ServerResourceMonitor> monitor) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    VAM_LOG_DEBUG(kServerResourceMonitorCommandsLog,
                  "[SERVER-RESOURCE] Getting resource usage for server: {}", tracking_id);
    // A reader of its own, so the two refreshes here don't disturb another reader's baseline. The
    // shared pointer lets the blocking closures and this coroutine hold it together.
    auto reader = std::make_shared<ProcessReader>(monitor->processes);
    // The first look sets the baseline and the second, at least 250 ms later, gives the
    // difference. Without either one, processor use would have no interval to be measured over.
    co_await blocking([reader] { reader->refresh(); });
    co_await sleep_for(kOneOffWindow);
    co_await blocking([reader] { reader->refresh(); });
    const auto usage =
        sample_server_resource_usage(*reader, tracking_id, static_cast<std::uint64_t>(std::time(nullptr)));
    VAM_LOG_DEBUG(kServerResourceMonitorCommandsLog,
                  "[SERVER-RESOURCE] Resource usage for {}: CPU: {:.2f}%, Memory: {:.2f} MB, Running: {}",
                  tracking_id, usage.cpuUsage, usage.memoryUsageMb, usage.isRunning);
    co_return usage;
}

[[nodiscard]] awaitable<Result<std::string>> ensure_running_servers_monitored(
    State<ServerResourceMonitor> monitor, State<DbConn> db) {
    co_return co_await blocking([monitor, db = db.ptr]() -> Result<std::string> {
        // A failed read of the managed ids returns here, before the monitor is changed.
        VAM_TRY(auto managed, server_management::managed_tracking_ids(*db));
        return add_running_servers_to_monitor(*monitor, managed);
    });
}

[[nodiscard]] awaitable<Result<std::string>> debug_add_running_servers_to_monitoring(
    State<ServerResourceMonitor> monitor, State<DbConn> db) {
    VAM_LOG_DEBUG(kServerResourceMonitorCommandsLog,
                  "[SERVER-RESOURCE] Debug: manually adding running servers to monitoring");
    // Does the same work as the ordinary command; the log line is the difference.
    co_return co_await ensure_running_servers_monitored(std::move(monitor), std::move(db));
}

}  // namespace vam::commands::server_resource_monitor_commands
