/*
 * Serves the page's game-log clean-up commands, which read and store the clean-up settings and
 * drive the clean-up service to match them. Database work goes through on_db with the command's
 * name, while the service's start and its manual run are awaited through blocking. Saving settings
 * ties the two together: the values are checked, then stored, and only then is the service stopped
 * or started. Failures are logged where they are noticed and returned to the caller.
 */
#include "commands/backup_commands.hpp"

#include <chrono>

#include "commands/backup_commands/support.hpp"
#include "database/settings.hpp"

namespace vam::commands::backup_commands {

namespace {

using detail::flag_text;
using detail::on_db;

// Wait between stopping and starting the service when new settings are applied to a running one.
constexpr std::chrono::milliseconds kRestartPause{100};

// Shared by the start command and by set_log_cleanup_settings. The lambda captures the handle by
// value, so the work does not refer to this coroutine's parameter.
[[nodiscard]] awaitable<Status> start_service(CleanupService service) {
    co_return co_await blocking([service] { return service->start(); });
}

}  // namespace

[[nodiscard]] awaitable<Result<database::LogCleanupSettings>> get_log_cleanup_settings(Db db) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_log_cleanup_settings");
    co_return co_await on_db(
        db, "get_log_cleanup_settings", [](database::Connection& c) -> Result<database::LogCleanupSettings> {
            auto s = database::read_log_cleanup_settings(c);
            if (!s) VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get log cleanup settings: {}", s.error());
            return s;
        });
}

[[nodiscard]] awaitable<Status> start_log_cleanup_service(CleanupService service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: start_log_cleanup_service");
    co_return co_await start_service(service);
}

// Refuses when the service is not running, unlike set_log_cleanup_settings, which treats an
// already stopped service as success. The stored switch is left as it is.
Result<void> stop_log_cleanup_service(CleanupService service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: stop_log_cleanup_service");
    if (!service->is_running()) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] Cannot stop log cleanup service - not running");
        return err("Log cleanup service is not running");
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Stopping log cleanup service");
    service->stop();
    return {};
}

Result<bool> get_log_cleanup_service_status(CleanupService service) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_log_cleanup_service_status");
    return service->is_running();
}

[[nodiscard]] awaitable<Status> set_log_cleanup_settings(bool enabled, std::uint32_t retention_days,
                                                         ipc::State<DbConn> db, CleanupService service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: set_log_cleanup_settings (enabled: {}, retention_days: {})",
                 flag_text(enabled), retention_days);
    // Both ends are allowed: 1 and 365 pass, 0 and 366 do not. The check also applies when the
    // clean-up is being switched off, and it comes before anything is stored.
    if (retention_days < 1 || retention_days > 365) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Invalid retention days: {} (must be between 1 and 365)",
                      retention_days);
        co_return err("Retention days must be between 1 and 365");
    }
    auto stored =
        co_await on_db(db, "set_log_cleanup_settings", [enabled, retention_days](database::Connection& c) {
            // The inner lambda gives VAM_TRY_VOID a function to return from, so a failure of
            // either write reaches the single log line below.
            auto write = [&]() -> Status {
                VAM_TRY_VOID(
                    database::update_setting(c, "log_cleanup_enabled", database::setting_bool_text(enabled)));
                VAM_TRY_VOID(database::update_setting(c, "log_cleanup_retention_days",
                                                      std::to_string(retention_days)));
                return {};
            };
            auto done = write();
            if (!done)
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set log cleanup settings: {}", done.error());
            return done;
        });
    // A failed save ends the command here, so the service is not stopped or restarted for settings
    // that were not stored.
    if (!stored) co_return stored;
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Log cleanup settings saved to database");
    const bool running = service->is_running();
    if (!enabled) {
        if (running) {
            VAM_LOG_INFO(kLogTarget, "[BACKUP] Stopping log cleanup service");
            service->stop();
        }
    } else {
        // A running service is stopped first, so that the start below is a fresh one made after
        // the new values are in the database.
        if (running) {
            VAM_LOG_INFO(kLogTarget, "[BACKUP] Restarting log cleanup service with new settings");
            service->stop();
            co_await sleep_for(kRestartPause);
        }
        VAM_LOG_INFO(kLogTarget, "[BACKUP] Starting log cleanup service");
        // A failed start is returned as the command's error, although the settings are already
        // saved by then.
        VAM_CO_TRY_VOID(co_await start_service(service));
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Log cleanup settings updated successfully");
    co_return Status{};
}

// Does not ask whether the service is running or the clean-up is enabled. The reply is the number
// of deleted files.
[[nodiscard]] awaitable<Result<std::uint64_t>> run_manual_log_cleanup(CleanupService service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: run_manual_log_cleanup");
    auto done = co_await blocking([service] { return service->manual_cleanup(); });
    if (!done) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Manual log cleanup failed: {}", done.error());
        co_return done;
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Manual log cleanup completed: {} files deleted", *done);
    co_return done;
}

}  // namespace vam::commands::backup_commands
