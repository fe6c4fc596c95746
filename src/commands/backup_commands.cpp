#include "commands/backup_commands.hpp"

#include <chrono>

#include "database/settings.hpp"

namespace vam::commands::backup_commands {

namespace {

constexpr std::chrono::milliseconds kRestartPause{100};

awaitable<Status> start_service(CleanupService service) {
    co_return co_await blocking([service] { return service->start(); });
}

}  // namespace

awaitable<Status> start_log_cleanup_service(CleanupService service) {
    co_return co_await start_service(service);
}

Result<void> stop_log_cleanup_service(CleanupService service) {
    if (!service->is_running()) return err("Log cleanup service is not running");
    service->stop();
    return {};
}

Result<bool> get_log_cleanup_service_status(CleanupService service) {
    return service->is_running();
}

awaitable<Status> set_log_cleanup_settings(bool enabled, std::uint32_t retention_days, ipc::State<DbConn> db,
                                           CleanupService service) {
    if (retention_days < 1 || retention_days > 365) co_return err("Retention days must be between 1 and 365");
    auto stored = co_await with_db(db.ptr, [enabled, retention_days](database::Connection& c) -> Status {
        VAM_TRY_VOID(
            database::update_setting(c, "log_cleanup_enabled", database::setting_bool_text(enabled)));
        VAM_TRY_VOID(
            database::update_setting(c, "log_cleanup_retention_days", std::to_string(retention_days)));
        return {};
    });
    if (!stored) co_return stored;
    const bool running = service->is_running();
    if (!enabled) {
        if (running) service->stop();
        co_return Status{};
    }
    if (running) {
        service->stop();
        co_await sleep_for(kRestartPause);
    }
    co_return co_await start_service(service);
}

awaitable<Result<std::uint64_t>> run_manual_log_cleanup(CleanupService service) {
    co_return co_await blocking([service] { return service->manual_cleanup(); });
}

}  // namespace vam::commands::backup_commands
