// The pages' commands of the game-log clean-up service.
#include <chrono>
#include <cstdint>

#include "database/db_conn.hpp"
#include "database/settings.hpp"
#include "ipc/command.hpp"
#include "services/log_cleanup_service.hpp"

namespace vam::commands::log_cleanup_commands {

namespace {

using Service = ipc::State<LogCleanupService>;
constexpr std::chrono::milliseconds kRestartPause{100};

awaitable<Status> start_service(Service service) {
    co_return co_await blocking([service] { return service->start(); });
}

}  // namespace

awaitable<Status> start_log_cleanup_service(Service service) {
    co_return co_await start_service(service);
}

Result<void> stop_log_cleanup_service(Service service) {
    if (!service->is_running()) return err("Log cleanup service is not running");
    service->stop();
    return {};
}

Result<bool> get_log_cleanup_service_status(Service service) {
    return service->is_running();
}

awaitable<Status> set_log_cleanup_settings(bool enabled, std::uint32_t retention_days, ipc::State<DbConn> db,
                                           Service service) {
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

awaitable<Result<std::uint64_t>> run_manual_log_cleanup(Service service) {
    co_return co_await blocking([service] { return service->manual_cleanup(); });
}

}  // namespace vam::commands::log_cleanup_commands

namespace lcc = vam::commands::log_cleanup_commands;
#define VAM_LOG_CLEANUP_COMMAND(name, ...) \
    VAM_COMMAND("commands::backup_commands", #name, vam::ipc::Kind::Async, lcc::name, __VA_ARGS__)
VAM_LOG_CLEANUP_COMMAND(start_log_cleanup_service, "cleanupService");
VAM_LOG_CLEANUP_COMMAND(stop_log_cleanup_service, "cleanupService");
VAM_LOG_CLEANUP_COMMAND(get_log_cleanup_service_status, "cleanupService");
VAM_LOG_CLEANUP_COMMAND(set_log_cleanup_settings, "enabled", "retentionDays", "db", "cleanupService");
VAM_LOG_CLEANUP_COMMAND(run_manual_log_cleanup, "cleanupService");
