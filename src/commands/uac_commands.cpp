#include "commands/uac_commands.hpp"

#include <algorithm>

#include "commands/server_management/graceful_shutdown/support.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "platform/command_line.hpp"
#include "platform/elevation.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/relaunch.hpp"
#include "services/long_work.hpp"
#include "shell/instance_messages.hpp"
#include "shell/restart_in_place.hpp"
#include "shell/window_shell.hpp"

namespace vam::commands::uac_commands {

namespace {
constexpr const char* kUacCommandsLog = "commands::uac_commands";

// How long the operator has to answer the elevation prompt.
constexpr std::chrono::seconds kPromptLimit{120};
constexpr std::chrono::milliseconds kMakeWayPause{500};
constexpr std::chrono::seconds kRestartDelay{1};
constexpr const char* kRestartReason = "The Server Manager is restarting";

// The elevation tool's answers when authorisation was refused or dismissed.
bool is_refusal(int exit_code) {
    return exit_code == 126 || exit_code == 127;
}

std::string user_name() {
    // USER is the POSIX name of what Windows calls USERNAME.
    for (const char* var : {"USERNAME", "USER"})
        if (auto v = platform::get_env(var)) return *v;
    if (auto profile = platform::get_env("USERPROFILE")) {
        auto last = std::filesystem::path(*profile).filename().string();
        if (!last.empty()) return last;
    }
    return "Current User";
}

struct Launch {
    std::string exe;
    std::filesystem::path exe_path, cwd;
};

Result<Launch> launch_paths() {
    auto exe = platform::current_exe_path();
    if (!exe) {
        VAM_LOG_ERROR(kUacCommandsLog, "[UAC] Failed to get current executable path: {}", exe.error());
        return err("Failed to get current executable path: " + exe.error());
    }
    auto cwd = platform::current_working_dir();
    if (!cwd) {
        VAM_LOG_ERROR(kUacCommandsLog, "[UAC] Failed to get current directory: {}", cwd.error());
        return err("Failed to get current directory: " + cwd.error());
    }
    return Launch{exe->string(), *exe, *cwd};
}

[[nodiscard]] awaitable<void> close_for_elevated_instance(ipc::AppHandle app) {
    co_await sleep_for(kMakeWayPause);
    VAM_LOG_INFO(kUacCommandsLog, "[UAC] Closing current instance to make way for elevated instance");
    long_work_handle(app)->set_end_reason(long_work::kElevatedRestartReason);
    if (auto shell = app.state->try_get<shell::WindowShell>()) shell->exit_app(0);
}

}  // namespace

std::string elevation_failure_text(int code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Path not found";
        case 5:
            return "Access denied - User cancelled UAC prompt or insufficient privileges";
        case 8:
            return "Out of memory";
        default:
            return "Unknown error code: " + std::to_string(code);
    }
}

Result<AdminPrivilegesInfo> query_admin_privileges() {
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Executing check_admin_privileges command");
    auto elevated = platform::process_is_elevated();
    if (!elevated) {
        VAM_LOG_ERROR(kUacCommandsLog, "[UAC] Failed to get token information");
        return err("Failed to get token information");
    }
    AdminPrivilegesInfo info{*elevated, true, user_name()};
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Admin privileges check: is_elevated={}, user={}", info.is_elevated,
                  info.current_user);
    return info;
}

[[nodiscard]] awaitable<Result<AdminPrivilegesInfo>> check_admin_privileges() {
    co_return query_admin_privileges();
}

Result<std::vector<std::string>> get_admin_privileges_info() {
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Executing get_admin_privileges_info command");
    std::vector<std::string> reasons = {
        "Managing server files in protected directories", "Binding to privileged network ports (below 1024)",
        "Installing or updating server components", "Modifying system firewall rules for server access",
        "Creating Windows services for server management"};
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Returning {} admin privilege reasons", reasons.size());
    return reasons;
}

[[nodiscard]] awaitable<Result<ElevationResult>> request_admin_elevation(ipc::AppHandle app) {
    VAM_LOG_INFO(kUacCommandsLog, "[UAC] Executing request_admin_elevation command");
    auto paths = launch_paths();
    if (!paths) co_return err(paths.error());
    const Launch launch = *paths;
    VAM_LOG_INFO(kUacCommandsLog, "[UAC] Requesting elevation with pkexec, exe_path: {}", launch.exe);
    auto messages = app.state->try_get<shell::InstanceMessages>();
    if (messages) messages->expect_make_way();
    auto child = platform::spawn_detached("pkexec", {launch.exe, kElevatedArg}, launch.cwd);
    ElevationResult result;
    if (!child) {
        result.error_message = elevation_failure_text(2);
    } else {
        // Accepted once the elevated instance asks this one to make way; refused when the tool
        // ends first.
        std::optional<int> ended;
        const bool accepted = co_await blocking([&] {
            if (!messages) return false;
            return messages->wait_for_make_way(kPromptLimit, [&] {
                ended = platform::child_exit_code(*child);
                return ended.has_value();
            });
        });
        if (accepted) {
            result.success = true;
        } else {
            result.error_message = elevation_failure_text(!ended || is_refusal(*ended) ? 5 : *ended);
        }
    }
    if (result.success) {
        VAM_LOG_INFO(kUacCommandsLog, "[UAC] Elevation request successful, starting elevated instance");
        spawn(close_for_elevated_instance(app), "close for the elevated instance");
    } else {
        VAM_LOG_WARN(kUacCommandsLog, "[UAC] Elevation request failed: {}", *result.error_message);
    }
    co_return result;
}

[[nodiscard]] awaitable<Status> restart_application(ipc::AppHandle app) {
    VAM_LOG_INFO(kUacCommandsLog, "[UAC] Executing restart_application command");
    auto paths = launch_paths();
    if (!paths) co_return err(paths.error());
    // A plain instance, on this one's port and with or without its window as this one.
    co_return co_await restart_application_from(std::move(app), paths->exe_path, false,
                                                long_work::kRestartedReason);
}

[[nodiscard]] awaitable<Status> restart_application_from(ipc::AppHandle app, std::filesystem::path exe_path,
                                                         bool keep_elevation, std::string end_reason) {
    auto cwd = platform::current_working_dir();
    if (!cwd) {
        VAM_LOG_ERROR(kUacCommandsLog, "[UAC] Failed to get current directory: {}", cwd.error());
        co_return err("Failed to get current directory: " + cwd.error());
    }
    const Launch launch{exe_path.string(), exe_path, *cwd};
    VAM_LOG_INFO(kUacCommandsLog, "[UAC] Restarting application, exe_path: {}", launch.exe);
    auto own = platform::process_arguments();
    if (!own) VAM_LOG_WARN(kUacCommandsLog, "[UAC] Restarting without the start options: {}", own.error());
    const auto args = own ? kept_start_options(*own, keep_elevation) : std::vector<std::string>{};
    if (auto in_place = app.state->try_get<shell::RestartInPlace>()) {
        // The program is run again in this process once the exit has run its course: it keeps the
        // terminal (and Ctrl+C), the process id, the port and the token.
        // Checked as the exec will judge it, before anything ends: a restart that cannot run the
        // program is refused, and this one goes on.
        if (auto runnable = platform::runnable_program(launch.exe_path); !runnable) {
            const std::string message =
                "Failed to spawn restart command: " + launch.exe + " cannot be run: " + runnable.error();
            VAM_LOG_ERROR(kUacCommandsLog, "[UAC] {}", message);
            co_return err(message);
        }
        in_place->ask({launch.exe_path, args});
        // A countdown that warned its players ends as a cancel ends it, not silently with the program.
        const auto ended = co_await server_management::cancel_every_countdown(app, kRestartReason);
        if (ended > 0) VAM_LOG_INFO(kUacCommandsLog, "[UAC] Called off {} shutdown countdown(s)", ended);
        VAM_LOG_INFO(kUacCommandsLog, "[UAC] Restarting in place, exiting current program");
        long_work_handle(app)->set_end_reason(std::move(end_reason));
        if (auto shell = app.state->try_get<shell::WindowShell>()) shell->exit_app(0);
        co_return Status{};
    }
    auto spawned = platform::spawn_delayed_restart(launch.exe_path, kRestartDelay, launch.cwd, args);
    if (!spawned) {
        const std::string message = "Failed to spawn restart command: " + spawned.error();
        VAM_LOG_ERROR(kUacCommandsLog, "[UAC] {}", message);
        co_return err(message);
    }
    VAM_LOG_INFO(kUacCommandsLog, "[UAC] Restart command spawned, exiting current instance");
    long_work_handle(app)->set_end_reason(std::move(end_reason));
    if (auto shell = app.state->try_get<shell::WindowShell>()) shell->exit_app(0);
    co_return Status{};
}

std::vector<std::string> kept_start_options(const std::vector<std::string>& args, bool keep_elevation) {
    std::vector<std::string> kept;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-window" || (keep_elevation && a == kElevatedArg) || a.starts_with("--port=")) {
            kept.push_back(a);
        } else if (a == "--port" && i + 1 < args.size()) {
            kept.push_back(a);
            kept.push_back(args[++i]);
        }
    }
    return kept;
}

bool has_elevated_arg(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), kElevatedArg) != args.end();
}

bool elevation_requirement() {
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Executing check_elevation_requirement command");
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Elevation requirement check result: true");
    return true;
}

Result<bool> is_elevated_instance() {
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Executing is_elevated_instance command");
    // Arguments that cannot be read cannot carry the flag.
    auto args = platform::process_arguments();
    bool elevated = args.ok() && has_elevated_arg(*args);
    VAM_LOG_DEBUG(kUacCommandsLog, "[UAC] Elevated instance check result: {}", elevated);
    return elevated;
}

Result<bool> check_elevation_requirement() {
    return elevation_requirement();
}

}  // namespace vam::commands::uac_commands
