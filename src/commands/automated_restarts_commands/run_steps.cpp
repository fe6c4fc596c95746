#include "commands/automated_restarts_commands/run_steps.hpp"

#include "commands/server_management/graceful_shutdown/support.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "services/server_status_service.hpp"
#include "services/shutdown_sessions.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::automated_restarts_commands {

SchedulerTimings scheduler_timings(const ipc::AppHandle& app) {
    if (app.state)
        if (auto registered = app.state->try_get<SchedulerTimings>()) return *registered;
    return {};
}

namespace detail {

namespace sm = commands::server_management;

[[nodiscard]] awaitable<Result<Profile>> find_profile(std::shared_ptr<DbConn> db, std::string profile_uuid) {
    if (!db) co_return err("Database connection not available");
    auto profiles = co_await with_db(std::move(db),
                                     [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return err(profiles.take_error());
    for (auto& p : *profiles)
        if (p.uuid == profile_uuid) co_return std::move(p);
    co_return err("Profile with UUID " + profile_uuid + " not found");
}

[[nodiscard]] awaitable<Result<ShutdownLimit>> read_shutdown_limit(std::shared_ptr<DbConn> db) {
    auto settings = co_await with_db(
        std::move(db), [](database::Connection& c) { return database::read_server_shutdown_settings(c); });
    if (!settings.ok()) co_return err(settings.take_error());
    ShutdownLimit limit;
    limit.timer_minutes = settings->timer_minutes;
    limit.timeout_seconds = static_cast<std::int64_t>(limit.timer_minutes) * 60 + 360;
    limit.polls_allowed = limit.timeout_seconds / 30;
    co_return limit;
}

ServerStatus status_of(const ipc::AppHandle& app, const std::string& tracking_id, ServerStatus unknown) {
    auto service = app.state ? app.state->try_get<ServerStatusService>() : nullptr;
    if (!service) return unknown;
    return service->get_status(tracking_id).value_or(unknown);
}

[[nodiscard]] awaitable<Status> wait_for_graceful_shutdown(
    const ipc::AppHandle& app, const SchedulerTimings& timings, const RunLog& log, const Profile& profile,
    const std::string& session_id, const ShutdownLimit& limit, const std::string& timed_out_text) {
    std::int64_t polls = 0;
    bool stopped = false;
    while (polls < limit.polls_allowed && !stopped) {
        co_await sleep_for(timings.shutdown_poll);
        ++polls;
        auto progress = sm::get_shutdown_progress_by_session(sm::shutdown_sessions(app), session_id);
        if (progress.ok()) {
            switch (progress->session.shutdown_status) {
                case sm::ShutdownStatus::Completed:
                    stopped = true;
                    log.info("Graceful shutdown completed");
                    break;
                case sm::ShutdownStatus::Cancelled:
                    log.error("Shutdown was cancelled");
                    co_return err("Shutdown was cancelled");
                default:
                    log.debug(log.tag + " [" + profile.name + "] Shutdown in progress (attempt " +
                              std::to_string(polls) + "/" + std::to_string(limit.polls_allowed) +
                              ", elapsed: " + std::to_string(polls * 30) + " seconds)");
            }
            continue;
        }
        // The session is gone: the status tells whether the server still runs.
        const ServerStatus now = status_of(app, profile.tracking_id, ServerStatus::Online);
        if (now == ServerStatus::Starting || now == ServerStatus::Online || now == ServerStatus::Stopping)
            continue;
        stopped = true;
        log.info("Server appears to be stopped (status: " + std::string(enum_name(now)) + ")");
    }
    if (!stopped) log.warn(timed_out_text);
    co_return Status{};
}

[[nodiscard]] awaitable<std::optional<std::uint32_t>> wait_for_process_exit(const SchedulerTimings& timings,
                                                                            const RunLog& log,
                                                                            std::string tracking_id) {
    log.info("Verifying process termination");
    auto running = [tracking_id]() -> awaitable<bool> {
        co_return co_await blocking([tracking_id] {
            return sm::find_server_pid(tracking_id, sm::take_game_process_snapshot()).has_value();
        });
    };
    std::uint32_t waited = 0;
    while (waited < timings.exit_check_limit && co_await running()) {
        ++waited;
        if (waited % 10 == 0)
            log.info("Still waiting for process termination... " + std::to_string(waited) +
                     " seconds elapsed");
        co_await sleep_for(timings.exit_check);
    }
    if (co_await running()) co_return std::nullopt;
    co_return waited;
}

}  // namespace detail
}  // namespace vam::commands::automated_restarts_commands
