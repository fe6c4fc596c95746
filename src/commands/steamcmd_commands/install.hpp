#pragma once
// Installing the dedicated server: SteamCMD downloads it into the shared server cache, robocopy
// copies the cache into the installation, SteamCMD validates the installation in place, and a
// run.cmd is made when there is none. Progress goes to the pages as events of that installation.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/steamcmd_commands/run_support.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "ipc/long_work.hpp"
#include "platform/child_process.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/result.hpp"

namespace vam::commands::steamcmd_commands {

// The percentage a SteamCMD output line reports, if any.
std::optional<float> parse_steamcmd_progress_line(std::string_view line);

// The arguments of a SteamCMD app update of the server into `target`, validated.
std::vector<std::string> app_update_args(const std::string& target);
// The arguments as a bracketed list of quoted texts.
std::string quoted_list(const std::vector<std::string>& args);

// Waits for this SteamCMD folder's turn; `on_wait` runs when another run has it.
[[nodiscard]] awaitable<AsyncMutex::Guard> steamcmd_turn(const ipc::AppHandle& app,
                                                         const std::string& cache_directory,
                                                         std::function<void()> on_wait);

// What one SteamCMD run of an installation saw.
struct AppUpdateRun {
    platform::StreamedRun::End end = platform::StreamedRun::End::Exited;
    int code = -1;            // the exit code, -1 when a signal ended it
    std::string stdout_text;  // the lines, joined by line feeds
    std::string stderr_text;
    std::string poll_error;
};

// Runs SteamCMD on the blocking pool under the installation's limits; every standard-output line goes
// to `on_line`. The error is the start failure.
Result<AppUpdateRun> run_app_update(const std::string& steamcmd_exe, const std::string& target,
                                    const SteamCmdLimits& limits,
                                    const std::function<void(const std::string&)>& on_line);

[[nodiscard]] awaitable<Status> install_ark_server_impl(std::string cache_directory, std::string install_path,
                                                        ipc::AppHandle app, std::shared_ptr<DbConn> db,
                                                        ipc::HeldWork work);

inline constexpr const char* kWaitingForSteamCmd = "Waiting for SteamCMD...";

}  // namespace vam::commands::steamcmd_commands
