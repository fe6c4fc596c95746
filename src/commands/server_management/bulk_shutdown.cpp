#include "commands/server_management/bulk_shutdown.hpp"

#include <map>

#include "commands/server_management/graceful_shutdown.hpp"
#include "commands/server_management/shutdown_env.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementBulkShutdownLog = "commands::server_management::bulk_shutdown";

void progress(const ipc::AppHandle& app, std::uint64_t total, std::uint64_t completed, const Profile& p,
              const char* status) {
    (void)ipc::emit::bulk_shutdown_progress(app, BulkProgress{total, completed, p.uuid, p.name, status});
}

}  // namespace

[[nodiscard]] awaitable<Result<BulkShutdownResult>> run_bulk_shutdown(ipc::AppHandle app,
                                                                      BulkShutdownOptions options,
                                                                      std::shared_ptr<DbConn> db) {
    const std::uint64_t total = options.profile_uuids.size();
    VAM_LOG_INFO(kServerManagementBulkShutdownLog,
                 "[SERVER][BULK-SHUTDOWN] Starting bulk shutdown for {} servers, mode: {}, restart: {}",
                 total, options.mode, options.restart_after_shutdown ? "true" : "false");
    auto profiles =
        co_await with_db(db, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return err(profiles.take_error());
    std::map<std::string, Profile> by_uuid;
    for (auto& p : *profiles) by_uuid.emplace(p.uuid, p);

    (void)ipc::emit::bulk_shutdown_started(
        app,
        {.mode = options.mode, .restart_after_shutdown = options.restart_after_shutdown, .total = total});
    auto peers = shutdown_peers(app);
    BulkShutdownResult result;
    for (std::uint64_t i = 0; i < total; ++i) {
        const auto& uuid = options.profile_uuids[i];
        auto found = by_uuid.find(uuid);
        if (found == by_uuid.end()) {
            VAM_LOG_WARN(kServerManagementBulkShutdownLog, "[SERVER][BULK-SHUTDOWN] Profile not found: {}",
                         uuid);
            result.errors.push_back("Profile not found: " + uuid);
            ++result.failed;
            continue;
        }
        const Profile& p = found->second;
        progress(app, total, i, p, "starting");
        auto statuses = peers.get_all_statuses(app);
        auto st = statuses.find(p.tracking_id);
        auto status = st == statuses.end() ? ServerStatus::Offline : st->second;
        if (status != ServerStatus::Online) {
            VAM_LOG_INFO(kServerManagementBulkShutdownLog,
                         "[SERVER][BULK-SHUTDOWN] Skipping {} - not online (status: {})", p.name,
                         enum_name(status));
            ++result.skipped;
            progress(app, total, i + 1, p, "skipped");
            continue;
        }
        Status outcome;
        if (options.mode == "graceful") {
            VAM_LOG_INFO(kServerManagementBulkShutdownLog,
                         "[SERVER][BULK-SHUTDOWN] Initiating graceful shutdown for: {}", p.name);
            auto id = co_await begin_graceful_shutdown(
                app, p.uuid, options.reason, db, options.restart_after_shutdown, options.check_for_updates);
            if (!id.ok()) outcome = err(id.take_error());
        } else if (options.mode == "immediate") {
            VAM_LOG_INFO(kServerManagementBulkShutdownLog,
                         "[SERVER][BULK-SHUTDOWN] Executing immediate shutdown for: {}", p.name);
            outcome = co_await peers.immediate_shutdown(app, p.uuid, options.restart_after_shutdown,
                                                        options.check_for_updates);
        } else if (options.mode == "kill") {
            VAM_LOG_INFO(kServerManagementBulkShutdownLog, "[SERVER][BULK-SHUTDOWN] Executing kill for: {}",
                         p.name);
            outcome = co_await peers.kill_and_restart(app, p.uuid, options.restart_after_shutdown,
                                                      options.check_for_updates);
        } else {
            outcome = err("Unknown shutdown mode: " + options.mode);
        }
        if (outcome.ok()) {
            VAM_LOG_INFO(kServerManagementBulkShutdownLog,
                         "[SERVER][BULK-SHUTDOWN] Successfully processed: {}", p.name);
            ++result.stopped;
            progress(app, total, i + 1, p, "completed");
        } else {
            VAM_LOG_ERROR(kServerManagementBulkShutdownLog,
                          "[SERVER][BULK-SHUTDOWN] Failed to shutdown {}: {}", p.name, outcome.error());
            result.errors.push_back(p.name + ": " + outcome.error());
            ++result.failed;
            progress(app, total, i + 1, p, "failed");
        }
    }
    (void)ipc::emit::bulk_shutdown_completed(app, result);
    VAM_LOG_INFO(kServerManagementBulkShutdownLog,
                 "[SERVER][BULK-SHUTDOWN] Completed: {} stopped, {} skipped, {} failed", result.stopped,
                 result.skipped, result.failed);
    co_return result;
}

}  // namespace vam::commands::server_management

namespace vam::commands::server_management::bulk_shutdown {

[[nodiscard]] awaitable<Result<BulkShutdownResult>> bulk_shutdown_servers(BulkShutdownOptions options,
                                                                          ipc::State<DbConn> db,
                                                                          ipc::AppHandle app) {
    VAM_LOG_INFO("commands::server_management_commands",
                 "[SERVER-MGMT] Bulk shutdown requested for {} servers, mode: {}, restart: {}",
                 options.profile_uuids.size(), options.mode,
                 options.restart_after_shutdown ? "true" : "false");
    co_return co_await run_bulk_shutdown(std::move(app), std::move(options), db.ptr);
}

}  // namespace vam::commands::server_management::bulk_shutdown
