#include "commands/server_management/bulk_start.hpp"

#include <map>

#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementBulkStartLog = "commands::server_management::bulk_start";

std::optional<ServerStatus> status_of(const ServerStatusService& s, const std::string& tid) {
    auto all = s.get_all_statuses();
    auto it = all.find(tid);
    if (it == all.end()) return std::nullopt;
    return it->second.status;
}

}  // namespace

[[nodiscard]] awaitable<Result<BulkStartResult>> run_bulk_start(ipc::AppHandle app,
                                                                std::vector<std::string> uuids,
                                                                StartObjects o) {
    const std::uint64_t total = uuids.size();
    VAM_LOG_INFO(kServerManagementBulkStartLog, "[SERVER][BULK-START] Starting bulk start for {} servers",
                 total);
    auto db = o.db;
    auto loaded = co_await blocking([db]() -> Result<std::vector<Profile>> {
        VAM_TRY(auto guard, db->lock_db());
        return database::get_all_profiles(*guard);
    });
    if (!loaded.ok()) co_return err(loaded.take_error());
    std::map<std::string, Profile> profiles;
    for (auto& p : *loaded) profiles.emplace(p.uuid, p);

    (void)ipc::emit::bulk_start_started(app, {total});

    // Queue pass: every server about to be started shows its early status at once.
    for (const auto& uuid : uuids) {
        auto it = profiles.find(uuid);
        if (it == profiles.end()) continue;
        const auto& p = it->second;
        if (status_of(*o.status, p.tracking_id) == ServerStatus::Online) continue;
        const bool checking = co_await update_before_start_planned(db, uuid);
        o.status->clear_alert_dedup(p.tracking_id);
        o.status->set_pre_start_hold(p.tracking_id);
        if (auto s = o.status->update_status(
                p.tracking_id, checking ? ServerStatus::CheckingUpdates : ServerStatus::Starting);
            !s.ok())
            VAM_LOG_WARN(kServerManagementBulkStartLog,
                         "[SERVER][BULK-START] Failed to set initial status for {}: {}", p.name, s.error());
        (void)ipc::emit::auto_update_check_progress(
            app, UpdateCheckProgress{uuid, true, "queued", 0.0, "Queued - waiting for other servers..."});
    }

    BulkStartResult result;
    for (std::uint64_t i = 0; i < uuids.size(); ++i) {
        const auto& uuid = uuids[i];
        auto it = profiles.find(uuid);
        if (it == profiles.end()) {
            VAM_LOG_WARN(kServerManagementBulkStartLog, "[SERVER][BULK-START] Profile not found: {}", uuid);
            result.errors.push_back("Profile not found: " + uuid);
            ++result.failed;
            continue;
        }
        const auto& p = it->second;
        auto progress = [&](std::uint64_t completed, const char* what) {
            (void)ipc::emit::bulk_start_progress(app, BulkProgress{total, completed, uuid, p.name, what});
        };
        (void)ipc::emit::auto_update_check_progress(app,
                                                    UpdateCheckProgress{uuid, false, "starting", 0.0, ""});
        progress(i, "starting");
        const auto now = status_of(*o.status, p.tracking_id).value_or(ServerStatus::Offline);
        if (now == ServerStatus::Online) {
            VAM_LOG_INFO(kServerManagementBulkStartLog,
                         "[SERVER][BULK-START] Skipping {} - already running (status: Online)", p.name);
            o.status->clear_pre_start_hold(p.tracking_id);
            ++result.skipped;
            progress(i + 1, "skipped");
            continue;
        }
        VAM_LOG_INFO(kServerManagementBulkStartLog, "[SERVER][BULK-START] Starting server: {}", p.name);
        auto started = co_await start_server_with_state(app, uuid, o);
        if (started.ok()) {
            VAM_LOG_INFO(kServerManagementBulkStartLog, "[SERVER][BULK-START] Successfully started: {}",
                         p.name);
            ++result.started;
            progress(i + 1, "completed");
        } else {
            VAM_LOG_ERROR(kServerManagementBulkStartLog, "[SERVER][BULK-START] Failed to start {}: {}",
                          p.name, started.error());
            // The queue pass put the server under the hold; a start that ended early leaves it to us,
            // and a hold left behind would hide every later offline alert of this server.
            o.status->clear_pre_start_hold(p.tracking_id);
            result.errors.push_back(p.name + ": " + started.error());
            ++result.failed;
            progress(i + 1, "failed");
        }
    }
    (void)ipc::emit::bulk_start_completed(app, result);
    VAM_LOG_INFO(kServerManagementBulkStartLog,
                 "[SERVER][BULK-START] Completed: {} started, {} skipped, {} failed", result.started,
                 result.skipped, result.failed);
    co_return result;
}

awaitable<Result<BulkStartResult>> BulkStartPath::start_servers(std::vector<std::string> profile_uuids) {
    co_return co_await run_bulk_start(app_, std::move(profile_uuids), start_objects_of(app_));
}

}  // namespace vam::commands::server_management
