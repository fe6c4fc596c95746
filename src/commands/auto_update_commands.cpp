/*
 * Requests about automatic updates take two paths: settings and session history go to the database
 * through one logging helper, while starting, stopping, checking and cancelling go to the service
 * object. Checking, starting a manual update and cancelling first look up the profile's name to
 * label their log line. A manual update runs its own check and hands that check's build ids and
 * mod list to the service. The progress query blends the countdown of a graceful shutdown, kept in
 * shared application state, into the service's figure.
 */
#include "commands/auto_update_commands.hpp"

#include "database/auto_update.hpp"
#include "database/mods.hpp"
#include "logging/log.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::commands::auto_update_commands {

namespace {

constexpr const char* kAutoUpdateCommandsLog = "commands::auto_update_commands";
constexpr const char* kIntervalTooShort = "Check interval must be at least 1 minute";

// One table operation under the lock; a failure (the lock's included) is logged after `failure`.
template <class F>
auto table_operation(Db db, const char* failure, F fn) {
    // An error from `fn` is logged in the first callback; the second one takes the error text when
    // `fn` could not be run. `failure` is captured as a bare pointer, so it must outlive the
    // awaited operation; the callers here pass string literals.
    return with_db(
        db.ptr,
        [failure, fn = std::move(fn)](database::Connection& c) {
            auto r = fn(c);
            if (!r.ok()) VAM_LOG_ERROR(kAutoUpdateCommandsLog, "[AUTO-UPDATE] {}: {}", failure, r.error());
            return r;
        },
        [failure](const std::string& e) {
            VAM_LOG_ERROR(kAutoUpdateCommandsLog, "[AUTO-UPDATE] {}: {}", failure, e);
        });
}

// "[AUTO-UPDATE] [<name> (<uuid>)] ": the name as stored, "Unknown" when there is none.
[[nodiscard]] awaitable<std::string> profile_label(Db db, const std::string& profile_uuid) {
    // The lambda takes copies of the handle and the uuid, but the line after the await reads the
    // `profile_uuid` reference again. The caller must keep its string alive until then, which
    // holds here because the callers await at once with their own parameter.
    const std::string name =
        co_await blocking([db, profile_uuid] { return database::lookup_profile_by_uuid(*db, profile_uuid); });
    co_return "[AUTO-UPDATE] [" + name + " (" + profile_uuid + ")] ";
}

}  // namespace

[[nodiscard]] awaitable<Result<AutoUpdateSettings>> get_auto_update_settings(Db db) {
    co_return co_await table_operation(db, "Failed to get auto-update settings", [](database::Connection& c) {
        return database::load_auto_update_settings(c);
    });
}

[[nodiscard]] awaitable<Status> set_auto_update_settings(AutoUpdateSettings settings, Db db) {
    // A loop that waits zero or fewer minutes would check without pause.
    if (settings.check_interval_minutes < 1) {
        VAM_LOG_ERROR(kAutoUpdateCommandsLog, "[AUTO-UPDATE] Failed to set auto-update settings: {}",
                      kIntervalTooShort);
        co_return err(std::string(kIntervalTooShort));
    }
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "[AUTO-UPDATE] Updating auto-update settings - Enabled: {}",
                 settings.enabled);
    // The settings are moved into the callback here, so the log line above has to read them first.
    co_return co_await table_operation(db, "Failed to set auto-update settings",
                                       [settings = std::move(settings)](database::Connection& c) {
                                           return database::save_auto_update_settings(c, settings);
                                       });
}

[[nodiscard]] awaitable<Result<std::vector<AutoUpdateSession>>> get_active_auto_update_sessions(Db db) {
    co_return co_await table_operation(
        db, "Failed to get active auto-update sessions",
        [](database::Connection& c) { return database::list_active_auto_update_sessions(c); });
}

[[nodiscard]] awaitable<Result<std::vector<AutoUpdateSession>>> get_all_auto_update_sessions(Db db) {
    co_return co_await table_operation(
        db, "Failed to get all auto-update sessions",
        [](database::Connection& c) { return database::list_all_auto_update_sessions(c); });
}

[[nodiscard]] awaitable<Status> start_auto_update_service(Service auto_update_service) {
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "[AUTO-UPDATE] Starting auto-update service");
    co_return co_await auto_update_service->start();
}

[[nodiscard]] awaitable<Status> stop_auto_update_service(Service auto_update_service) {
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "[AUTO-UPDATE] Stopping auto-update service");
    co_return auto_update_service->stop();
}

[[nodiscard]] awaitable<Status> reschedule_auto_update_check(std::int32_t new_interval_minutes,
                                                             Service auto_update_service) {
    VAM_LOG_INFO(kAutoUpdateCommandsLog,
                 "[AUTO-UPDATE] Rescheduling next check with new interval: {} minutes", new_interval_minutes);
    // The interval is handed on as given, without the range check that the settings command makes,
    // since the service applies the lower bound of 1 minute itself.
    auto_update_service->reschedule_next_check(new_interval_minutes);
    co_return Status{};
}

[[nodiscard]] awaitable<Result<bool>> get_auto_update_service_status(Service auto_update_service) {
    co_return auto_update_service->is_running();
}

[[nodiscard]] awaitable<Result<std::optional<std::uint64_t>>> get_auto_update_next_check(
    Service auto_update_service) {
    co_return auto_update_service->get_next_check();
}

[[nodiscard]] awaitable<Result<UpdateCheckResult>> check_for_updates(std::string profile_uuid,
                                                                     Service auto_update_service, Db db) {
    const std::string label = co_await profile_label(db, profile_uuid);
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "{}Checking for updates", label);
    co_return co_await auto_update_service->check_for_updates(profile_uuid);
}

[[nodiscard]] awaitable<Status> start_manual_update(std::string profile_uuid, std::string update_type,
                                                    Service auto_update_service, Db db, ipc::AppHandle) {
    const std::string label = co_await profile_label(db, profile_uuid);
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "{}Starting manual {} update", label, update_type);
    // The result serves twice: it decides below whether the update may start, and its build ids
    // and mods are what the service is told to work with. The type is examined only afterwards, so
    // an unknown type is refused after a full check.
    auto check = co_await auto_update_service->check_for_updates(profile_uuid);
    if (!check.ok()) co_return err(check.take_error());
    // Finding nothing to update is an ordinary outcome and is logged as a warning; the unknown
    // type further down is logged as an error.
    auto refuse = [&](const char* text) {
        VAM_LOG_WARN(kAutoUpdateCommandsLog, "{}{}", label, text);
        return err(std::string(text));
    };
    // One kind of update is enough for "combined". When the check finds new mods but no new build,
    // "combined" and "mods" go ahead and "game" is refused.
    if (update_type == "combined") {
        if (!check->has_game_update && !check->has_mod_updates) co_return refuse("No updates available");
    } else if (update_type == "game") {
        if (!check->has_game_update) co_return refuse("No game updates available");
    } else if (update_type == "mods") {
        if (!check->has_mod_updates) co_return refuse("No mod updates available");
    } else {
        VAM_LOG_ERROR(kAutoUpdateCommandsLog, "[AUTO-UPDATE] Invalid update type: {}", update_type);
        co_return err(std::string("Invalid update type"));
    }
    // The build ids and the mod list are passed whatever the type is, with the type beside them.
    co_return co_await auto_update_service->start_update_process(
        profile_uuid, update_type, check->updated_mods, check->current_build_id, check->new_build_id);
}

[[nodiscard]] awaitable<Result<std::optional<AutoUpdateProgress>>> get_auto_update_progress(
    std::string profile_uuid, Service auto_update_service, ipc::AppHandle app) {
    auto progress = auto_update_service->update_stage_description(profile_uuid);
    // Only the shutdown stage is refined here. In another stage, or without progress, the
    // service's answer goes out as it is.
    if (!progress || progress->session.current_stage != auto_update::kStageShuttingDown) co_return progress;
    // The active sessions are copied out so that the lock is held for the copying alone. If the
    // lock fails, the list stays empty and the service's own percentage stands.
    std::vector<server_management::ShutdownSession> active;
    if (auto g = server_management::shutdown_sessions(app).lock(); g.ok())
        for (const auto& [id, s] : **g)
            if (s.is_active) active.push_back(s);
    for (const auto& s : active) {
        // A total of zero seconds has no share to compute and would divide by zero below.
        if (s.profile_uuid != profile_uuid || s.total_duration_seconds == 0) continue;
        const double total = static_cast<double>(s.total_duration_seconds);
        // The countdown is mapped onto the range from 10 to 50 percent by the share of time that
        // has passed. With 300 seconds in total and 75 remaining, 225 / 300 is 0.75, which gives
        // 10 + 40 * 0.75 = 40 percent.
        const double p = 10.0 + 40.0 * (total - static_cast<double>(s.remaining_seconds)) / total;
        // The figure is only ever raised: a countdown value at or below the service's percentage
        // leaves both the percentage and the message alone, so the bar does not jump back. With
        // several matching sessions the highest value wins.
        if (p > progress->progress_percentage) {
            progress->progress_percentage = p;
            progress->current_message = "Shutting down server";
        }
    }
    co_return progress;
}

[[nodiscard]] awaitable<Status> cancel_auto_update(std::string profile_uuid, Service auto_update_service,
                                                   Db db) {
    const std::string label = co_await profile_label(db, profile_uuid);
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "{}Cancelling auto-update", label);
    co_return co_await auto_update_service->cancel_update(profile_uuid);
}

[[nodiscard]] awaitable<Status> cleanup_stuck_update_sessions(Service auto_update_service) {
    VAM_LOG_INFO(kAutoUpdateCommandsLog, "[AUTO-UPDATE] Cleaning up stuck update sessions");
    co_return co_await auto_update_service->cleanup_stuck_sessions();
}

}  // namespace vam::commands::auto_update_commands
