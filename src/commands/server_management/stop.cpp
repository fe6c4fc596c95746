#include "commands/server_management/stop.hpp"

#include <filesystem>

#include "commands/server_management/console_lines.hpp"
#include "database/db_conn.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "platform/server_process.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/install_paths.hpp"
#include "utils/process_match.hpp"
#include "utils/shootergame_log_reader.hpp"

namespace vam::commands::server_management {

namespace {

constexpr const char* kServerManagementStopLog = "commands::server_management::stop";
constexpr const char* kServerManagementStopCommandsLog = "commands::server_management_commands";

// None without a database, when it cannot be read or when no profile has the tracking id.
[[nodiscard]] awaitable<std::optional<Profile>> profile_by_tracking_id(std::shared_ptr<DbConn> db,
                                                                       std::string tracking_id) {
    if (!db) co_return std::nullopt;
    co_return co_await with_db(
        std::move(db),
        [tracking_id](database::Connection& c) -> std::optional<Profile> {
            auto profiles = database::get_all_profiles(c);
            if (!profiles.ok()) return std::nullopt;
            for (auto& p : *profiles)
                if (p.tracking_id == tracking_id) return p;
            return std::nullopt;
        },
        [](const std::string&) -> std::optional<Profile> { return std::nullopt; });
}

}  // namespace

[[nodiscard]] awaitable<Status> stop_server_process(ipc::AppHandle app, std::string tid,
                                                    std::shared_ptr<ServerStatusService> status) {
    VAM_CO_TRY_VOID(require_tracking_id(tid));
    VAM_LOG_INFO(kServerManagementStopCommandsLog, "[SERVER-MGMT] Stopping server: {}", tid);
    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    auto owner = co_await profile_by_tracking_id(db, tid);
    const std::string p =
        "[SERVER][STOP] [" + (owner ? owner->name : "Unknown") + " (" + (owner ? owner->uuid : tid) + ")] ";

    VAM_LOG_INFO(kServerManagementStopLog, "{}Force stop requested (tracking_id: {})", p, tid);
    if (auto crash = app.state ? app.state->try_get<CrashDetectionService>() : nullptr)
        crash->mark_user_shutdown(tid);
    status->clear_alert_dedup(tid);
    if (auto s = status->update_status(tid, ServerStatus::Stopping); !s.ok()) {
        print_err("Failed to update server status to Stopping: " + s.error());
        VAM_LOG_ERROR(kServerManagementStopLog, "{}Failed to update status to Stopping: {}", p, s.error());
    } else {
        VAM_LOG_INFO(kServerManagementStopLog, "{}Status updated to Stopping", p);
    }

    auto pid = co_await blocking([tid] { return find_server_pid(tid, take_game_process_snapshot()); });
    if (!pid) {
        VAM_LOG_WARN(kServerManagementStopLog, "{}Server process not found", p);
        if (auto s = status->update_status(tid, ServerStatus::Offline); !s.ok()) {
            print_err("Failed to update server status when process not found: " + s.error());
            VAM_LOG_ERROR(kServerManagementStopLog, "{}Failed to update status when process not found: {}", p,
                          s.error());
        }
        co_return err("Server process not found");
    }
    VAM_LOG_INFO(kServerManagementStopLog, "{}Found process (PID: {}), attempting to kill", p, *pid);
    const int code = co_await blocking([pid = *pid] { return platform::force_kill_process(pid); });
    if (code != 0) {
        VAM_LOG_ERROR(kServerManagementStopLog, "{}Failed to kill process", p);
        if (auto s = status->update_status(tid, ServerStatus::Online); !s.ok()) {
            print_err("Failed to reset server status after failed stop: " + s.error());
            VAM_LOG_ERROR(kServerManagementStopLog, "{}Failed to reset status: {}", p, s.error());
        }
        co_return err("Failed to stop server process");
    }
    VAM_LOG_INFO(kServerManagementStopLog, "{}Process killed successfully", p);
    if (auto s = status->update_status(tid, ServerStatus::Offline); !s.ok()) {
        print_err("Failed to update server status to Offline after stop: " + s.error());
        VAM_LOG_ERROR(kServerManagementStopLog, "{}Failed to update status to Offline: {}", p, s.error());
    } else {
        VAM_LOG_INFO(kServerManagementStopLog, "{}Status updated to Offline", p);
    }
    co_return Status{};
}

[[nodiscard]] awaitable<bool> is_server_running_by_tracking_id(std::string tracking_id) {
    VAM_LOG_DEBUG(kServerManagementStopCommandsLog, "[SERVER-MGMT] Checking if server is running: {}",
                  tracking_id);
    co_return co_await blocking([tracking_id] { return is_server_process_running(tracking_id); });
}

[[nodiscard]] awaitable<ServerStatus> get_server_status_from_processes(ipc::AppHandle app, std::string tid) {
    auto db = app.state ? app.state->try_get<DbConn>() : nullptr;
    // The process first: the profiles are read only for a server that runs.
    auto found = co_await blocking([tid]() -> std::optional<decltype(platform::ProcessInfo::exe)> {
        const auto snapshot = take_game_process_snapshot();
        const auto pid = find_server_pid(tid, snapshot);
        if (!pid) return std::nullopt;
        const auto* proc = snapshot.find(*pid);
        if (!proc) return std::nullopt;
        return proc->exe;
    });
    if (!found) co_return ServerStatus::Offline;
    auto owner = co_await profile_by_tracking_id(db, tid);
    co_return co_await blocking([exe = std::move(*found), owner = std::move(owner)] {
        // The log to read is the profile's own. Cutting the executable's path at its first
        // "shootergame" reads the wrong folder when a parent folder carries that word too.
        std::filesystem::path install;
        if (owner) {
            install = owner->install_path;
        } else {
            if (!exe) return ServerStatus::Starting;
            // <install>/ShooterGame/Binaries/Win64/<executable>
            install = std::filesystem::path(*exe).parent_path().parent_path().parent_path().parent_path();
        }
        return utils::is_startup_complete(install) == utils::StartupLogState::Complete
                   ? ServerStatus::Online
                   : ServerStatus::Starting;
    });
}

bool check_server_executable_exists(const std::string& install_path) {
    VAM_LOG_DEBUG(kServerManagementStopCommandsLog, "[SERVER-MGMT] Checking server executable exists at: {}",
                  install_path);
    std::error_code ec;
    // Joined as text and made a path once: an install path can be megabytes long, and every
    // path made of it walks it again.
    std::string text = utils::join_path(install_path, "ShooterGame", utils::kPathSeparator);
    for (const char* part : {"Binaries", "Win64", "ArkAscendedServer.exe"}) {
        text += utils::kPathSeparator;
        text += part;
    }
    const std::filesystem::path exe(std::move(text));
    (void)std::filesystem::status(exe, ec);
    return !ec && std::filesystem::exists(exe, ec);
}

}  // namespace vam::commands::server_management

namespace vam::commands::server_management::stop {

[[nodiscard]] awaitable<Status> stop_server(std::string tracking_id, ipc::State<ServerStatusService> status,
                                            ipc::AppHandle app) {
    co_return co_await stop_server_process(std::move(app), std::move(tracking_id), status.ptr);
}

}  // namespace vam::commands::server_management::stop
