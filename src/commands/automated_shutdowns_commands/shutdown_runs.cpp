// The shutdown scheduler and one scheduled shutdown of one server.
#include "commands/automated_restarts_commands/run_steps.hpp"
#include "commands/automated_restarts_commands/scheduler_loop.hpp"
#include "commands/automated_shutdowns_commands/scheduling.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "database/automated_shutdowns.hpp"
#include "model/error_text.hpp"

namespace vam::commands::automated_shutdowns_commands {

namespace {

namespace arc = automated_restarts_commands;
namespace rd = automated_restarts_commands::detail;
using arc::AutomatedSchedulerState;
using arc::scheduler_state_handle;
using arc::TickRows;

constexpr const char* kAutomatedShutdownsCommandsShutdownRunsLog = "commands::automated_shutdowns_commands";

struct ShutdownRunKind {
    using Entry = arc::ShutdownQueueEntry;
    static constexpr const char* kModule = "commands::automated_shutdowns_commands";
    static constexpr const char* kTag = "[SHUTDOWN]";
    static constexpr const char* kNoun = "shutdown";
    static constexpr const char* kNounTitle = "Shutdown";
    static constexpr const char* kOtherNoun = "restart";
    static constexpr const char* kStartSuffix = "";
    static constexpr const char* kTaskName = "shutdown scheduler";

    static Locked<bool>& running(AutomatedSchedulerState& s) { return s.shutdown_scheduler_running; }
    static LoopGeneration& generation(AutomatedSchedulerState& s) { return s.shutdown_generation; }
    static Locked<std::deque<Entry>>& queue(AutomatedSchedulerState& s) { return s.shutdown_queue; }
    static Locked<std::set<std::string>>& own_in_progress(AutomatedSchedulerState& s) {
        return s.shutdowns_in_progress;
    }
    static Locked<std::set<std::string>>& other_in_progress(AutomatedSchedulerState& s) {
        return s.restarts_in_progress;
    }
    static Locked<std::map<std::string, std::int64_t>>& runs_queued(AutomatedSchedulerState& s) {
        return s.shutdown_runs_queued;
    }
    static const auto& table() { return database::automated_shutdowns_table(); }
    using TickRowsType = TickRows<database::AutomatedShutdown>;
    static Locked<TickRowsType>& tick_rows(AutomatedSchedulerState& s) { return s.shutdown_tick_rows; }
    [[nodiscard]] static awaitable<Result<std::vector<ShutdownConfigSummary>>> list_configs(
        std::shared_ptr<DbConn> db) {
        return list_shutdown_configs_with_next_time(std::move(db));
    }
    static bool config_enabled(const ShutdownConfigSummary& c) { return c.shutdown.enabled; }
    static void start_run(const ipc::AppHandle& app, const std::string& uuid, bool) {
        spawn(execute_automated_shutdown(app, uuid), "automated shutdown");
    }
};

// A server that is starting, or whose files are being updated or verified, is waited for: what
// it becomes decides whether there is anything to shut down.
bool is_settling(ServerStatus s) {
    return s == ServerStatus::Starting || rd::is_file_work(s);
}

[[nodiscard]] awaitable<Status> run_shutdown(const ipc::AppHandle& app, const std::string& profile_uuid) {
    const arc::SchedulerTimings timings = arc::scheduler_timings(app);
    rd::RunLog log{logging::module_logger(kAutomatedShutdownsCommandsShutdownRunsLog), "[SHUTDOWN]", ""};
    log.info("[SHUTDOWN] Automated shutdown executing for profile: " + profile_uuid);

    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    auto profile = co_await rd::find_profile(db, profile_uuid);
    if (!profile.ok()) co_return err(profile.take_error());

    auto row = co_await with_db(db, [profile_uuid](database::Connection& c) {
        return database::automated_shutdowns_table().find(c, profile_uuid);
    });
    if (!row.ok()) co_return err(row.take_error());
    std::optional<std::string> reason;
    bool check_for_updates = false;
    if (*row) {
        reason = non_blank_text((*row)->reason);
        check_for_updates = (*row)->check_for_updates;
    }
    if (reason) log.info("[SHUTDOWN] Using configured shutdown reason: " + *reason);

    auto limit = co_await rd::read_shutdown_limit(db);
    if (!limit.ok()) co_return err(limit.take_error());
    log.info("[SHUTDOWN] Using dynamic timeout: " + std::to_string(limit->timeout_seconds / 60) +
             " minutes (" + std::to_string(limit->timeout_seconds) + " seconds) based on shutdown timer of " +
             std::to_string(limit->timer_minutes) + " minutes");

    log.prefix = "[SHUTDOWN] [" + profile->name + " (" + profile_uuid + ")] ";
    ServerStatus status = rd::status_of(app, profile->tracking_id, ServerStatus::Offline);
    log.info("Server status: " + std::string(enum_name(status)));
    if (is_settling(status)) {
        log.info("Server is " + std::string(enum_name(status)) + ", waiting up to " +
                 std::to_string(limit->timeout_seconds) + " seconds for it to settle before shutting down");
        for (std::int64_t polls = 0; polls < limit->polls_allowed && is_settling(status); ++polls) {
            co_await sleep_for(timings.shutdown_poll);
            status = rd::status_of(app, profile->tracking_id, ServerStatus::Offline);
        }
        if (is_settling(status)) {
            log.warn("Server still " + std::string(enum_name(status)) + " after " +
                     std::to_string(limit->timeout_seconds) + " seconds, leaving it as it is");
            co_return Status{};
        }
        log.info("Server status: " + std::string(enum_name(status)));
    }
    if (status != ServerStatus::Online) {
        log.info("Server already offline, no action needed");
        co_return Status{};
    }

    log.info("Server running, performing graceful shutdown (server will stay off)");
    auto session = co_await server_management::start_graceful_shutdown_logged(app, db, profile_uuid, reason,
                                                                              false, check_for_updates);
    if (!session.ok()) {
        log.error("Failed to start graceful shutdown: " + session.error());
        co_return Status{};
    }
    log.info("Graceful shutdown started with session: " + *session);
    auto waited = co_await rd::wait_for_graceful_shutdown(app, timings, log, *profile, *session, *limit,
                                                          "Shutdown polling timed out after " +
                                                              std::to_string(limit->timeout_seconds) +
                                                              " seconds, verifying process termination");
    if (!waited.ok()) co_return err(waited.take_error());

    auto gone = co_await rd::wait_for_process_exit(timings, log, profile->tracking_id);
    if (!gone) {
        const std::string seconds = std::to_string(timings.exit_check_limit);
        log.error("Process still running after " + seconds + " seconds");
        co_return err("Server process failed to terminate after " + seconds + " seconds.");
    }
    log.info("Process termination verified after " + std::to_string(*gone) +
             " seconds. Server will remain offline.");
    co_return Status{};
}

}  // namespace

Status launch_shutdown_scheduler(const ipc::AppHandle& app) {
    return rd::launch<ShutdownRunKind>(app);
}

Status stop_shutdown_scheduler_now(const ipc::AppHandle& app) {
    return rd::stop<ShutdownRunKind>(app);
}

[[nodiscard]] awaitable<void> start_shutdown_scheduler_if_configured(SetupContext ctx) {
    co_await rd::start_if_configured<ShutdownRunKind>(std::move(ctx));
}

[[nodiscard]] awaitable<Status> check_due_shutdowns(ipc::AppHandle app,
                                                    std::shared_ptr<database::DatabaseManager> db_manager,
                                                    std::int64_t now) {
    co_return co_await rd::check_due<ShutdownRunKind>(std::move(app), std::move(db_manager), now);
}

Status process_shutdown_queue(const ipc::AppHandle& app) {
    return rd::process_queue<ShutdownRunKind>(app);
}

[[nodiscard]] awaitable<void> execute_automated_shutdown(ipc::AppHandle app, std::string profile_uuid) {
    Status done;
    try {
        done = co_await run_shutdown(app, profile_uuid);
    } catch (const std::exception& e) {
        done = err(e.what());
    }
    if (!done.ok())
        VAM_LOG_ERROR(kAutomatedShutdownsCommandsShutdownRunsLog,
                      "[SHUTDOWN] Shutdown execution failed for profile {}: {}", profile_uuid, done.error());
    auto state = scheduler_state_handle(app);
    if (auto in_progress = state->shutdowns_in_progress.lock(); in_progress.ok()) {
        (*in_progress)->erase(profile_uuid);
        VAM_LOG_INFO(kAutomatedShutdownsCommandsShutdownRunsLog,
                     "[SHUTDOWN] Shutdown completed for profile: {} - removed from in-progress tracking",
                     profile_uuid);
    }
}

}  // namespace vam::commands::automated_shutdowns_commands
