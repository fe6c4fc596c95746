#include "commands/server_management/auto_start.hpp"

#include <algorithm>

#include "commands/server_management/console_lines.hpp"
#include "database/profiles.hpp"
#include "database/settings.hpp"
#include "logging/log.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementAutoStartLog = "commands::server_management::auto_start";

struct AutoStartPlan {
    bool enabled = false;
    std::vector<std::string> excluded;
    std::vector<Profile> profiles;
};

Result<AutoStartPlan> read_plan(database::Connection& c) {
    auto settings = database::read_window_behavior_settings(c);
    if (!settings.ok()) {
        VAM_LOG_ERROR(kServerManagementAutoStartLog, "[SERVER][AUTO-START] Failed to get settings: {}",
                      settings.error());
        return err("Failed to get settings: " + settings.error());
    }
    AutoStartPlan plan;
    plan.enabled = settings->auto_start_servers_enabled;
    plan.excluded = settings->auto_start_excluded_profiles;
    if (!plan.enabled) {
        VAM_LOG_INFO(kServerManagementAutoStartLog,
                     "[SERVER][AUTO-START] Auto-start is disabled in settings");
        return plan;
    }
    auto profiles = database::get_all_profiles(c);
    if (!profiles.ok()) {
        VAM_LOG_ERROR(kServerManagementAutoStartLog, "[SERVER][AUTO-START] Failed to list profiles: {}",
                      profiles.error());
        return err("Failed to list profiles: " + profiles.error());
    }
    plan.profiles = std::move(profiles).value();
    VAM_LOG_INFO(kServerManagementAutoStartLog, "[SERVER][AUTO-START] Found {} profiles to evaluate",
                 plan.profiles.size());
    return plan;
}

std::string debug_form(const std::optional<ServerStatus>& s) {
    if (!s) return "None";
    return "Some(" + std::string(enum_name(*s)) + ")";
}

}  // namespace

[[nodiscard]] awaitable<Result<AutoStartResult>> run_auto_start(ipc::AppHandle app, StartObjects o,
                                                                std::chrono::milliseconds pause) {
    VAM_LOG_INFO(kServerManagementAutoStartLog, "[SERVER][AUTO-START] Auto-start routine initiated");
    auto db = o.db;
    auto plan = co_await with_db(db, read_plan, [](const std::string& e) {
        VAM_LOG_ERROR(kServerManagementAutoStartLog,
                      "[SERVER][AUTO-START] Failed to acquire database lock: {}", lock_cause(e));
    });
    if (!plan.ok()) co_return err(plan.take_error());
    AutoStartResult result;
    if (!plan->enabled) co_return result;

    for (const auto& profile : plan->profiles) {
        const std::string p = "[SERVER][AUTO-START] [" + profile.name + " (" + profile.uuid + ")] ";
        if (std::find(plan->excluded.begin(), plan->excluded.end(), profile.uuid) != plan->excluded.end()) {
            VAM_LOG_INFO(kServerManagementAutoStartLog, "{}Skipping (excluded in settings)", p);
            result.skipped.push_back(profile.name);
            continue;
        }
        const auto status = o.status->get_status(profile.tracking_id);
        if (status != ServerStatus::Offline) {
            VAM_LOG_INFO(kServerManagementAutoStartLog, "{}Skipping (status: {})", p, debug_form(status));
            result.skipped.push_back(profile.name);
            continue;
        }
        VAM_LOG_INFO(kServerManagementAutoStartLog, "{}Starting server", p);
        auto started = co_await start_server_impl(profile.uuid, o, app);
        if (started.ok()) {
            VAM_LOG_INFO(kServerManagementAutoStartLog, "{}Successfully started", p);
            result.started.push_back(profile.name);
        } else {
            print_err("Failed to auto-start " + profile.name + ": " + started.error());
            VAM_LOG_ERROR(kServerManagementAutoStartLog, "{}Failed to start: {}", p, started.error());
            result.failed.push_back(profile.name);
        }
        co_await sleep_for(pause);
    }
    VAM_LOG_INFO(kServerManagementAutoStartLog,
                 "[SERVER][AUTO-START] Auto-start complete - Started: {}, Skipped: {}, Failed: {}",
                 result.started.size(), result.skipped.size(), result.failed.size());
    co_return result;
}

}  // namespace vam::commands::server_management

namespace vam::commands::server_management::auto_start {

[[nodiscard]] awaitable<Result<AutoStartResult>> auto_start_servers(ipc::State<DbConn> state,
                                                                    ipc::State<ServerStatusService> status,
                                                                    ipc::State<CrashDetectionService> crash,
                                                                    ipc::State<MarkerManager> markers,
                                                                    ipc::AppHandle app) {
    constexpr const char* kCommandsModule = "commands::server_management_commands";
    VAM_LOG_INFO(kCommandsModule, "[SERVER-MGMT] Executing auto-start servers");
    auto result =
        co_await run_auto_start(std::move(app), StartObjects{state.ptr, status.ptr, crash.ptr, markers.ptr});
    if (result.ok())
        VAM_LOG_INFO(kCommandsModule, "[SERVER-MGMT] Auto-start completed: started {}, failed {}",
                     result->started.size(), result->failed.size());
    co_return result;
}

}  // namespace vam::commands::server_management::auto_start
