#pragma once
// Immediate shutdown (save, exit, wait for the process, force it down when it stays) and kill with
// an optional restart. No shutdown session is made for either; both share one restart procedure.
#include <chrono>
#include <memory>
#include <string>

#include "commands/server_management/start.hpp"
#include "ipc/command.hpp"
#include "runtime/runtime.hpp"
#include "services/server_control.hpp"

namespace vam::commands::server_management {

struct ShutdownTimings {
    std::chrono::milliseconds exit_poll{1000};
    std::uint32_t exit_wait_limit = 300;  // polls
    std::chrono::milliseconds restart_pause{2000};
    std::chrono::milliseconds gone_poll{500};
};

enum class RestartVariant { AfterImmediateShutdown, AfterImmediateShutdownTimeout, AfterKill };

// Pause, wait for the old process to be gone, mark the start with crash detection and start again.
[[nodiscard]] awaitable<Status> restart_after_shutdown(RestartVariant variant, ipc::AppHandle app,
                                                       std::string profile_uuid, std::string tracking_id,
                                                       ShutdownTimings timings = {});

[[nodiscard]] awaitable<Status> run_immediate_shutdown(std::string profile_uuid, ipc::AppHandle app,
                                                       bool restart_on_complete, bool check_for_updates,
                                                       ShutdownTimings timings = {});
[[nodiscard]] awaitable<Status> immediate_shutdown_logged(std::string profile_uuid, ipc::AppHandle app,
                                                          bool restart_on_complete, bool check_for_updates);

[[nodiscard]] awaitable<Status> kill_and_restart_server(std::string profile_uuid, ipc::AppHandle app,
                                                        bool restart_on_complete, bool check_for_updates,
                                                        ShutdownTimings timings = {});
[[nodiscard]] awaitable<Status> kill_server_logged(std::string profile_uuid, ipc::AppHandle app,
                                                   bool restart_on_complete, bool check_for_updates);

// Whether the server log ends the run: its last part holds "Log file closed". A missing or
// unreadable log says nothing.
bool server_log_closed(const std::string& install_path);

// The stop commands' paths for the services, on the registered objects (registered as their
// ServerStopper): a kill and an immediate shutdown with their log lines, and the graceful shutdown
// begun without a reason.
class StopPaths : public ServerStopper {
  public:
    explicit StopPaths(ipc::AppHandle app) : app_(std::move(app)) {}
    [[nodiscard]] awaitable<Status> kill_server(std::string profile_uuid, bool restart,
                                                bool check_for_updates) override;
    [[nodiscard]] awaitable<Status> immediate_shutdown(std::string profile_uuid, bool restart,
                                                       bool check_for_updates) override;
    [[nodiscard]] awaitable<Result<std::string>> begin_graceful_shutdown(std::string profile_uuid,
                                                                         bool restart,
                                                                         bool check_for_updates) override;
    [[nodiscard]] awaitable<Result<std::string>> begin_graceful_shutdown_for(
        std::string profile_uuid, std::optional<std::string> reason) override;

  private:
    ipc::AppHandle app_;
};

}  // namespace vam::commands::server_management
