// The backup clean-up commands: its settings, the service started and stopped to match them, and a
// clean-up at once.
#include "commands/backup_commands.hpp"
#include "commands/backup_commands/support.hpp"
#include "database/backup_settings.hpp"
#include "database/settings.hpp"

namespace vam::commands::backup_commands {

namespace {

using detail::flag_text;
using detail::on_db;

// Wait between stop and start when new settings are applied to a running clean-up service.
constexpr std::chrono::milliseconds kBackupCleanupRestartPause{100};

}  // namespace

// Leaves the stored switch alone; set_backup_cleanup_settings is the command that changes both the
// switch and the service.
[[nodiscard]] awaitable<Status> start_backup_cleanup_service(BackupCleanup cleanup_service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: start_backup_cleanup_service");
    auto svc = cleanup_service.ptr;
    co_return co_await blocking([svc] { return svc->start(); });
}

// Reports an error when there is nothing to stop, so the page can tell that its view of the
// service was out of date. The stored settings stay as they are.
Result<void> stop_backup_cleanup_service(BackupCleanup cleanup_service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: stop_backup_cleanup_service");
    if (!cleanup_service->is_running()) {
        VAM_LOG_WARN(kLogTarget, "[BACKUP] Cannot stop backup cleanup service - not running");
        return err("Backup cleanup service is not running");
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Stopping backup cleanup service");
    cleanup_service->stop();
    return {};
}

// Tells whether the service is running now, which is separate from the stored enabled flag that
// get_backup_cleanup_settings returns.
Result<bool> get_backup_cleanup_service_status(BackupCleanup cleanup_service) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Getting backup cleanup service status");
    return cleanup_service->is_running();
}

// The lambda logs a failed read and then returns the same result, so the caller receives the
// database's own error text.
[[nodiscard]] awaitable<Result<database::BackupCleanupSettings>> get_backup_cleanup_settings(Db db) {
    VAM_LOG_DEBUG(kLogTarget, "[BACKUP] Command: get_backup_cleanup_settings");
    co_return co_await on_db(
        db, "get_backup_cleanup_settings",
        [](database::Connection& c) -> Result<database::BackupCleanupSettings> {
            auto s = database::read_backup_cleanup_settings(c);
            if (!s)
                VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to get backup cleanup settings: {}", s.error());
            return s;
        });
}

// Checks both numbers, stores all four values, then stops or restarts the service. The order
// matters: a refused number changes nothing, and a failed save leaves the service as it was.
[[nodiscard]] awaitable<Status> set_backup_cleanup_settings(bool enabled, std::uint32_t retention_days,
                                                            bool max_backup_count_enabled,
                                                            std::uint32_t max_backup_count, Db db,
                                                            BackupCleanup cleanup_service) {
    VAM_LOG_INFO(kLogTarget,
                 "[BACKUP] Command: set_backup_cleanup_settings (enabled: {}, retention_days: {}, "
                 "max_backup_count_enabled: {}, max_backup_count: {})",
                 flag_text(enabled), retention_days, flag_text(max_backup_count_enabled), max_backup_count);
    // Checked whatever the switch says, so a request that turns the clean-up off must still carry
    // a value from 1 to 365.
    if (retention_days < 1 || retention_days > 365) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Invalid retention days: {} (must be between 1 and 365)",
                      retention_days);
        co_return err("Retention days must be between 1 and 365");
    }
    // Likewise independent of max_backup_count_enabled: with the count limit off, 0 is still
    // refused, while 1 and 500 are both accepted.
    if (max_backup_count < 1 || max_backup_count > 500) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Invalid max backup count: {} (must be between 1 and 500)",
                      max_backup_count);
        co_return err("Max backup count must be between 1 and 500");
    }
    // The values are captured by copy, so the database work holds its own and does not reach back
    // into the coroutine's parameters.
    auto saved = co_await on_db(db, "set_backup_cleanup_settings", [=](database::Connection& c) -> Status {
        // VAM_TRY_VOID leaves the function it stands in. Inside this lambda that means the first
        // failed write skips the remaining ones and its error is logged once below.
        auto write = [&]() -> Status {
            // The four values take two routes: the switch and the retention days are written as
            // text by update_setting, while the count limit goes in as integers through
            // write_backup_settings_column, with its flag as 1 or 0. A new setting has to follow
            // the route by which it is read back.
            VAM_TRY_VOID(
                database::update_setting(c, "backup_cleanup_enabled", database::setting_bool_text(enabled)));
            VAM_TRY_VOID(
                database::update_setting(c, "backup_cleanup_retention_days", std::to_string(retention_days)));
            VAM_TRY_VOID(database::write_backup_settings_column(c, "backup_cleanup_max_backup_count_enabled",
                                                                max_backup_count_enabled ? 1 : 0));
            VAM_TRY_VOID(database::write_backup_settings_column(c, "backup_cleanup_max_backup_count",
                                                                static_cast<std::int64_t>(max_backup_count)));
            return {};
        };
        auto done = write();
        if (!done)
            VAM_LOG_ERROR(kLogTarget, "[BACKUP] Failed to set backup cleanup settings: {}", done.error());
        return done;
    });
    if (!saved) co_return saved;
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Backup cleanup settings saved to database");
    auto svc = cleanup_service.ptr;
    if (!enabled) {
        // With the clean-up switched off, a service that is already stopped is simply left alone,
        // and the command succeeds.
        if (svc->is_running()) {
            VAM_LOG_INFO(kLogTarget, "[BACKUP] Stopping backup cleanup service");
            svc->stop();
        }
    } else {
        // start() is called in either case below; only a running service needs the stop and the
        // pause before it.
        if (svc->is_running()) {
            VAM_LOG_INFO(kLogTarget, "[BACKUP] Restarting backup cleanup service with new settings");
            svc->stop();
            co_await sleep_for(kBackupCleanupRestartPause);
        }
        VAM_LOG_INFO(kLogTarget, "[BACKUP] Starting backup cleanup service");
        // If the start fails, its error becomes the reply even though the settings have been
        // saved, so an error from this command does not always mean that nothing was stored.
        VAM_CO_TRY_VOID(co_await blocking([svc] { return svc->start(); }));
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Backup cleanup settings updated successfully");
    co_return Status{};
}

// Awaits one clean-up run on the service object without starting or stopping the service itself.
[[nodiscard]] awaitable<Result<Json>> run_manual_backup_cleanup(BackupCleanup cleanup_service) {
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Command: run_manual_backup_cleanup");
    auto svc = cleanup_service.ptr;
    auto totals = co_await blocking([svc] { return svc->run_cleanup(); });
    if (!totals) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Manual backup cleanup failed: {}", totals.error());
        co_return err(totals.take_error());
    }
    VAM_LOG_INFO(kLogTarget, "[BACKUP] Manual backup cleanup completed: {} files deleted, {} bytes freed",
                 totals->first, totals->second);
    // A two-element array whose order the page relies on: files deleted first, bytes freed second.
    // Three files of 2048 bytes in total give [3, 2048].
    co_return Json::array({totals->first, totals->second});
}

}  // namespace vam::commands::backup_commands
