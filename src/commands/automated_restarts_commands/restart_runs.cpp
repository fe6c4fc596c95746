// The restart scheduler and one restart of one server.
#include "commands/automated_restarts_commands/run_steps.hpp"
#include "commands/automated_restarts_commands/scheduler_loop.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "commands/server_management/update_helpers.hpp"
#include "database/automated_restarts.hpp"
#include "markers/server_state.hpp"
#include "model/error_text.hpp"
#include "platform/local_time.hpp"

namespace vam::commands::automated_restarts_commands {

namespace {

constexpr const char* kAutomatedRestartsCommandsRestartRunsLog = "commands::automated_restarts_commands";

struct RestartRunKind {
    using Entry = RestartQueueEntry;
    static constexpr const char* kModule = "commands::automated_restarts_commands";
    static constexpr const char* kTag = "[RESTART]";
    static constexpr const char* kNoun = "restart";
    static constexpr const char* kNounTitle = "Restart";
    static constexpr const char* kOtherNoun = "shutdown";
    static constexpr const char* kStartSuffix = " (parallel execution enabled)";
    static constexpr const char* kTaskName = "restart scheduler";

    static Locked<bool>& running(AutomatedSchedulerState& s) { return s.restart_scheduler_running; }
    static LoopGeneration& generation(AutomatedSchedulerState& s) { return s.restart_generation; }
    static Locked<std::deque<Entry>>& queue(AutomatedSchedulerState& s) { return s.restart_queue; }
    static Locked<std::set<std::string>>& own_in_progress(AutomatedSchedulerState& s) {
        return s.restarts_in_progress;
    }
    static Locked<std::set<std::string>>& other_in_progress(AutomatedSchedulerState& s) {
        return s.shutdowns_in_progress;
    }
    static Locked<std::map<std::string, std::int64_t>>& runs_queued(AutomatedSchedulerState& s) {
        return s.restart_runs_queued;
    }
    static const auto& table() { return database::automated_restarts_table(); }
    using TickRowsType = TickRows<database::AutomatedRestart>;
    static Locked<TickRowsType>& tick_rows(AutomatedSchedulerState& s) { return s.restart_tick_rows; }
    [[nodiscard]] static awaitable<Result<std::vector<RestartConfigSummary>>> list_configs(
        std::shared_ptr<DbConn> db) {
        return list_restart_configs_with_next_time(std::move(db));
    }
    static bool config_enabled(const RestartConfigSummary& c) { return c.restart.enabled; }
    static void start_run(const ipc::AppHandle& app, const std::string& uuid, bool is_manual) {
        spawn(run_restart_task(app, uuid, is_manual), "automated restart");
    }
};

const char* bool_text(bool b) {
    return b ? "true" : "false";
}

// The automatic update service, when it is registered.
std::shared_ptr<server_management::ShutdownUpdateService> update_service(const ipc::AppHandle& app) {
    return app.state ? app.state->try_get<server_management::ShutdownUpdateService>() : nullptr;
}

// Runs the update before start when the service is there; every outcome is one line and the
// restart goes on.
[[nodiscard]] awaitable<void> update_before_start(const ipc::AppHandle& app, const detail::RunLog& log,
                                                  const std::string& profile_uuid, const char* applied,
                                                  const char* none, const char* failed) {
    auto service = update_service(app);
    if (!service) co_return;
    auto updated = co_await service->run_pre_start_update(profile_uuid, "automated_restart");
    if (!updated.ok())
        log.error(failed + updated.error());
    else
        log.info(*updated ? applied : none);
}

}  // namespace

std::string local_time_with_offset(std::int64_t unix_seconds) {
    const auto tm = platform::to_local_tm(std::chrono::system_clock::from_time_t(unix_seconds));
    const int offset = platform::utc_offset_minutes(unix_seconds);
    const int magnitude = offset < 0 ? -offset : offset;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return platform::format_tm(tm, "%Y-%m-%d %H:%M:%S") + " " + zone;
}

Status launch_restart_scheduler(const ipc::AppHandle& app) {
    return detail::launch<RestartRunKind>(app);
}

Status stop_restart_scheduler_now(const ipc::AppHandle& app) {
    return detail::stop<RestartRunKind>(app);
}

[[nodiscard]] awaitable<void> start_restart_scheduler_if_configured(SetupContext ctx) {
    co_await detail::start_if_configured<RestartRunKind>(std::move(ctx));
}

[[nodiscard]] awaitable<Status> check_due_restarts(ipc::AppHandle app,
                                                   std::shared_ptr<database::DatabaseManager> db_manager,
                                                   std::int64_t now) {
    co_return co_await detail::check_due<RestartRunKind>(std::move(app), std::move(db_manager), now);
}

Status process_restart_queue(const ipc::AppHandle& app) {
    return detail::process_queue<RestartRunKind>(app);
}

namespace {

struct RestartOptions {
    std::optional<std::string> reason;
    bool skip_if_offline = false;
    bool update_first = false;
};

[[nodiscard]] awaitable<Result<RestartOptions>> restart_options(const std::shared_ptr<DbConn>& db,
                                                                const std::string& profile_uuid,
                                                                detail::RunLog& log) {
    auto row = co_await with_db(db, [profile_uuid](database::Connection& c) {
        return database::automated_restarts_table().find(c, profile_uuid);
    });
    if (!row.ok()) co_return err(row.take_error());
    RestartOptions options;
    if (*row) {
        options.reason = non_blank_text((*row)->reason);
        options.skip_if_offline = (*row)->skip_if_offline;
        options.update_first = (*row)->update_before_start;
    }
    if (options.reason) log.info("[RESTART] Using configured restart reason: " + *options.reason);
    log.info(std::string("[RESTART] Skip if offline setting: ") + bool_text(options.skip_if_offline));
    co_return options;
}

// A server that is not online is started (after its update, if asked), unless it is to be skipped
// or an update or verification of its files is under way.
[[nodiscard]] awaitable<Status> restart_offline_server(const ipc::AppHandle& app, detail::RunLog& log,
                                                       const std::string& profile_uuid, ServerStatus status,
                                                       const RestartOptions& options) {
    // A start queued now would run into the files being written; the update or the
    // verification brings the server back itself.
    if (detail::is_file_work(status)) {
        log.warn("Server is " + std::string(enum_name(status)) +
                 ", not queueing a start: the running operation brings the server back");
        co_return Status{};
    }
    if (options.skip_if_offline) {
        log.info("Server offline and skip_if_offline enabled, skipping restart");
        co_return Status{};
    }
    log.info("Server offline, queueing for startup");
    if (options.update_first) {
        log.info("Update before start enabled, checking for updates");
        co_await update_before_start(app, log, profile_uuid, "Pre-start updates applied for offline server",
                                     "No pre-start updates needed for offline server",
                                     "Pre-start update check failed, continuing with startup: ");
    }
    enqueue_server_start(app, profile_uuid);
    log.info("Server queued for startup");
    co_return Status{};
}

// The graceful shutdown, its end, and the process gone; whether the shutdown began: one that cannot
// begin ends the restart quietly.
[[nodiscard]] awaitable<Result<bool>> shut_down_for_restart(const ipc::AppHandle& app,
                                                            const std::shared_ptr<DbConn>& db,
                                                            const SchedulerTimings& timings,
                                                            detail::RunLog& log, const Profile& profile,
                                                            const RestartOptions& options,
                                                            const detail::ShutdownLimit& limit) {
    log.info("Server running, performing graceful shutdown");
    auto session = co_await server_management::start_graceful_shutdown_logged(app, db, profile.uuid,
                                                                              options.reason, false, false);
    if (!session.ok()) {
        log.error("Failed to start graceful shutdown: " + session.error());
        co_return false;
    }
    log.info("Graceful shutdown started with session: " + *session);
    VAM_CO_TRY_VOID(co_await detail::wait_for_graceful_shutdown(
        app, timings, log, profile, *session, limit,
        "Shutdown polling timed out after " + std::to_string(limit.timeout_seconds) +
            " seconds (shutdown timer: " + std::to_string(limit.timer_minutes) +
            " minutes + 6 minute buffer), continuing to verify process termination"));
    auto gone = co_await detail::wait_for_process_exit(timings, log, profile.tracking_id);
    if (!gone) {
        const std::string seconds = std::to_string(timings.exit_check_limit);
        log.error("Process still running after " + seconds + " seconds - aborting restart");
        co_return err("Server process failed to terminate after " + seconds +
                      " seconds. Restart aborted to prevent duplicate instances.");
    }
    log.info("Process termination verified after " + std::to_string(*gone) + " seconds");
    co_return true;
}

}  // namespace

[[nodiscard]] awaitable<Status> execute_automated_restart(ipc::AppHandle app, std::string profile_uuid,
                                                          bool is_manual) {
    const std::string type = is_manual ? "Manual" : "Scheduled";
    const SchedulerTimings timings = scheduler_timings(app);
    detail::RunLog log{logging::module_logger(kAutomatedRestartsCommandsRestartRunsLog), "[RESTART]", ""};
    log.info("[RESTART] " + type + " restart executing for profile: " + profile_uuid);

    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    VAM_CO_TRY(const Profile profile, co_await detail::find_profile(db, profile_uuid));
    VAM_CO_TRY(const RestartOptions options, co_await restart_options(db, profile_uuid, log));
    VAM_CO_TRY(const auto limit, co_await detail::read_shutdown_limit(db));
    log.info("[RESTART] Using dynamic timeout: " + std::to_string(limit.timeout_seconds / 60) + " minutes (" +
             std::to_string(limit.timeout_seconds) + " seconds) based on shutdown timer of " +
             std::to_string(limit.timer_minutes) + " minutes");

    log.prefix = "[RESTART] [" + profile.name + " (" + profile_uuid + ")] ";
    const ServerStatus status = detail::status_of(app, profile.tracking_id, ServerStatus::Offline);
    log.info("Server status: " + std::string(enum_name(status)));
    if (status != ServerStatus::Online)
        co_return co_await restart_offline_server(app, log, profile_uuid, status, options);

    VAM_CO_TRY(const bool begun,
               co_await shut_down_for_restart(app, db, timings, log, profile, options, limit));
    if (!begun) co_return Status{};
    co_await sleep_for(timings.settle);

    if (auto markers = app.state->try_get<MarkerManager>()) {
        if (auto marked = markers->add_pending_restart(profile_uuid); marked.ok())
            log.info("Set pending restart marker");
        else
            log.warn("Failed to set pending restart marker: " + marked.error());
    }
    if (options.update_first) {
        log.info("Update before start enabled, checking for updates before restart");
        co_await update_before_start(
            app, log, profile_uuid, "Pre-start updates applied after shutdown",
            "No pre-start updates needed after shutdown",
            "Pre-start update check failed after shutdown, continuing with restart: ");
    }
    log.info("Queueing server for startup after shutdown");
    enqueue_server_start(app, profile_uuid);
    log.info(type + " restart queued successfully");
    co_return Status{};
}

[[nodiscard]] awaitable<void> run_restart_task(ipc::AppHandle app, std::string profile_uuid, bool is_manual) {
    Status done;
    try {
        done = co_await execute_automated_restart(app, profile_uuid, is_manual);
    } catch (const std::exception& e) {
        done = err(e.what());
    }
    if (!done.ok())
        VAM_LOG_ERROR(kAutomatedRestartsCommandsRestartRunsLog,
                      "[RESTART] Restart execution failed for profile {}: {}", profile_uuid, done.error());
    auto state = scheduler_state_handle(app);
    if (auto in_progress = state->restarts_in_progress.lock(); in_progress.ok()) {
        (*in_progress)->erase(profile_uuid);
        VAM_LOG_INFO(kAutomatedRestartsCommandsRestartRunsLog,
                     "[RESTART] Restart completed for profile: {} - removed from in-progress tracking",
                     profile_uuid);
    }
}

}  // namespace vam::commands::automated_restarts_commands
