#include "commands/automated_shutdowns_commands.hpp"

#include "commands/automated_restarts_commands/schedule_configs.hpp"
#include "commands/automated_shutdowns_commands/scheduling.hpp"
#include "logging/log.hpp"
#include "utils/time.hpp"

namespace vam::commands::automated_shutdowns_commands {

namespace {

constexpr const char* kAutomatedShutdownsCommandsLog = "commands::automated_shutdowns_commands";

using automated_restarts_commands::AutomatedSchedulerState;
using automated_restarts_commands::locked_value;
using automated_restarts_commands::scheduler_state_handle;

}  // namespace

std::optional<std::int64_t> calculate_next_shutdown_time(const database::AutomatedShutdown& s,
                                                         std::int64_t now) {
    return automated_restarts_commands::calculate_next_schedule_time(
        automated_restarts_commands::timing_of(s), now);
}

namespace {

struct ShutdownKind
    : automated_restarts_commands::ScheduleKindBase<
          database::AutomatedShutdown, CreateAutomatedShutdownRequest, UpdateAutomatedShutdownRequest,
          ShutdownConfigSummary, &AutomatedSchedulerState::shutdown_queue,
          &AutomatedSchedulerState::shutdown_runs_queued> {
    static constexpr const char* kModule = automated_shutdowns_commands::kAutomatedShutdownsCommandsLog;
    static constexpr const char* kWord = "shutdown";
    static constexpr const char* kTag = "[SHUTDOWN]";
    static constexpr const char* kOwnFlag = "check_for_updates";

    static const database::AutomatedShutdownsTable& table() { return database::automated_shutdowns_table(); }
    static std::optional<std::int64_t> next_time(const Row& row, std::int64_t now,
                                                 platform::LocalTimeMemo& zone) {
        return automated_restarts_commands::calculate_next_schedule_time(
            automated_restarts_commands::timing_of(row), now, zone);
    }
    static void copy_own(Update& u, const Create& c) {
        u.shutdown_time = c.shutdown_time;
        u.check_for_updates = c.check_for_updates;
    }
    static bool wants_update(const Create& c) { return c.check_for_updates; }
    static bool wants_update(const Update& u) { return u.check_for_updates.value_or(false); }
    // A shutdown's update check conflicts with nothing.
    static Status check_own(database::Connection&, const std::string&, bool) { return {}; }
};

using Configs = automated_restarts_commands::ScheduleConfigs<ShutdownKind>;

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<ShutdownConfigSummary>>> list_shutdown_configs_with_next_time(
    std::shared_ptr<DbConn> db, std::int64_t now) {
    return Configs::list_with_next_time(std::move(db), now);
}

[[nodiscard]] awaitable<Result<std::vector<ShutdownConfigSummary>>> list_shutdown_configs_with_next_time(
    std::shared_ptr<DbConn> db) {
    co_return co_await list_shutdown_configs_with_next_time(std::move(db), unix_seconds_now());
}

[[nodiscard]] awaitable<Result<AutomatedShutdown>> set_automated_shutdown_config(
    Db db, std::string profile_uuid, CreateAutomatedShutdownRequest config, ipc::AppHandle app) {
    return Configs::set(db.ptr, std::move(profile_uuid), std::move(config), std::move(app));
}

[[nodiscard]] awaitable<Result<std::optional<AutomatedShutdown>>> get_automated_shutdown_config(
    Db db, std::string profile_uuid) {
    return Configs::get(db.ptr, std::move(profile_uuid));
}

[[nodiscard]] awaitable<Result<std::vector<ShutdownConfigSummary>>> get_all_automated_shutdown_configs(
    Db db) {
    co_return co_await list_shutdown_configs_with_next_time(db.ptr);
}

[[nodiscard]] awaitable<Result<AutomatedShutdown>> update_automated_shutdown_config(
    Db db, std::string profile_uuid, UpdateAutomatedShutdownRequest update) {
    return Configs::update(db.ptr, std::move(profile_uuid), std::move(update));
}

[[nodiscard]] awaitable<Status> delete_automated_shutdown_config(Db db, std::string profile_uuid,
                                                                 ipc::AppHandle app) {
    return Configs::remove(db.ptr, std::move(profile_uuid), std::move(app));
}

Status start_shutdown_scheduler(ipc::AppHandle app) {
    return launch_shutdown_scheduler(app);
}

Status stop_shutdown_scheduler(ipc::AppHandle app) {
    return stop_shutdown_scheduler_now(app);
}

Result<bool> is_shutdown_scheduler_running(ipc::AppHandle app) {
    return locked_value(scheduler_state_handle(app)->shutdown_scheduler_running,
                        "Lock error: ", [](bool running) { return running; });
}

Result<std::vector<automated_restarts_commands::ShutdownQueueEntry>> get_shutdown_queue_status(
    ipc::AppHandle app) {
    using Entry = automated_restarts_commands::ShutdownQueueEntry;
    return locked_value(scheduler_state_handle(app)->shutdown_queue, "Queue lock error: ",
                        [](const std::deque<Entry>& q) { return std::vector<Entry>(q.begin(), q.end()); });
}

Result<bool> is_profile_shutdown_in_progress(std::string profile_uuid, ipc::AppHandle app) {
    return locked_value(scheduler_state_handle(app)->shutdowns_in_progress, "Lock error: ",
                        [&](const std::set<std::string>& s) { return s.count(profile_uuid) > 0; });
}

Result<bool> is_shutdown_in_progress(ipc::AppHandle app) {
    return locked_value(scheduler_state_handle(app)->shutdowns_in_progress,
                        "Lock error: ", [](const std::set<std::string>& s) { return !s.empty(); });
}

}  // namespace vam::commands::automated_shutdowns_commands
