#include "commands/server_management/update_helpers.hpp"

#include "database/db_conn.hpp"
#include "database/startup_settings.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementUpdateHelpersLog = "commands::server_management::update_helpers";

const char* flag(bool b) {
    return b ? "true" : "false";
}

// The start that follows will update before starting when its start-up settings ask for it.
[[nodiscard]] awaitable<bool> startup_will_update(const ipc::AppHandle& app,
                                                  const std::string& profile_uuid) {
    auto db = app.state->try_get<DbConn>();
    if (!db) co_return false;
    auto row = co_await with_db(db, [profile_uuid](database::Connection& c) {
        return database::read_startup_settings(c, profile_uuid);
    });
    co_return row.ok() && row->has_value() && (*row)->enabled && (*row)->update_before_start;
}

}  // namespace

[[nodiscard]] awaitable<void> run_shutdown_update_check(std::string profile_uuid, ipc::AppHandle app,
                                                        bool check_for_updates, bool restart_on_complete) {
    if (!check_for_updates) co_return;
    if (restart_on_complete && co_await startup_will_update(app, profile_uuid)) {
        VAM_LOG_INFO(
            kServerManagementUpdateHelpersLog,
            "[SERVER][SHUTDOWN-UPDATE] Skipping shutdown update check for profile {} - startup settings "
            "will handle it",
            profile_uuid);
        co_return;
    }
    auto service = app.state->try_get<ShutdownUpdateService>();
    if (!service) {
        VAM_LOG_WARN(kServerManagementUpdateHelpersLog,
                     "[SERVER][SHUTDOWN-UPDATE] AutoUpdateService not available, skipping update check for "
                     "profile {}",
                     profile_uuid);
        co_return;
    }
    if (service->has_active_session(profile_uuid)) {
        VAM_LOG_INFO(kServerManagementUpdateHelpersLog,
                     "[SERVER][SHUTDOWN-UPDATE] Profile {} is already in an auto-update cycle, skipping",
                     profile_uuid);
        co_return;
    }
    VAM_LOG_INFO(kServerManagementUpdateHelpersLog,
                 "[SERVER][SHUTDOWN-UPDATE] Running update check for profile {} (restart_on_complete: {})",
                 profile_uuid, flag(restart_on_complete));
    auto applied =
        co_await service->run_pre_start_update(profile_uuid, std::string(kShutdownUpdateCheckOrigin));
    if (!applied.ok())
        VAM_LOG_ERROR(kServerManagementUpdateHelpersLog,
                      "[SERVER][SHUTDOWN-UPDATE] Update check failed for profile {}: {}", profile_uuid,
                      applied.error());
    else if (*applied)
        VAM_LOG_INFO(kServerManagementUpdateHelpersLog,
                     "[SERVER][SHUTDOWN-UPDATE] Updates applied for profile {}", profile_uuid);
    else
        VAM_LOG_INFO(kServerManagementUpdateHelpersLog,
                     "[SERVER][SHUTDOWN-UPDATE] No updates needed for profile {}", profile_uuid);
}

void run_shutdown_update_check_task(ipc::AppHandle app, std::string profile_uuid, bool restart_on_complete) {
    spawn(run_shutdown_update_check(std::move(profile_uuid), std::move(app), true, restart_on_complete),
          "shutdown update check");
}

}  // namespace vam::commands::server_management
