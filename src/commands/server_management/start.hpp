#pragma once
// The one start sequence of a server, whatever asked for it: refuse a server whose process is still
// there (waiting for a previous instance that is being restarted), announce the new status early,
// prepare the installation, save and clear the server log, launch run.cmd, and leave the two
// after-start tasks behind. It returns once the launch is done; reaching Online is the status
// service's work. Two starts of one profile never run side by side.
#include <memory>
#include <optional>
#include <string>

#include "commands/server_management/after_start.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "runtime/runtime.hpp"
#include "services/server_control.hpp"

namespace vam {
class ServerStatusService;
class CrashDetectionService;
}  // namespace vam

namespace vam::commands::server_management {

inline constexpr const char* kFilesBusyText =
    "Cannot start the server while its files are being verified or updated";
// Follows the error of a pre-start copy that failed after replacing files; that start stops.
inline constexpr const char* kMixedInstallationAdvice =
    "Some game files were already replaced, so the server was not started: verify the server's files, "
    "then start it again";

struct StartObjects {
    std::shared_ptr<DbConn> db;
    std::shared_ptr<ServerStatusService> status;
    std::shared_ptr<CrashDetectionService> crash;  // optional: the start is then not recorded there
    std::shared_ptr<MarkerManager> markers;        // optional: no pending-restart hand-over
};

// Waits of the sequence; tests shorten them.
struct StartTimings {
    std::chrono::milliseconds termination_poll{1000};
    AfterStartTimings after_start;
};

// Without an application handle the start-up settings step is skipped.
[[nodiscard]] awaitable<Status> start_server_impl(std::string profile_uuid, StartObjects objects,
                                                  std::optional<ipc::AppHandle> app,
                                                  StartTimings timings = {});
[[nodiscard]] awaitable<Status> start_server_with_state(ipc::AppHandle app, std::string profile_uuid,
                                                        StartObjects objects);
// With the command layer's line first.
[[nodiscard]] awaitable<Status> start_server_logged(ipc::AppHandle app, std::string profile_uuid,
                                                    StartObjects objects);

// The profile's start-up settings ask for an update before the start (enabled and
// update_before_start); false without a row or when it cannot be read.
[[nodiscard]] awaitable<bool> update_before_start_planned(std::shared_ptr<DbConn> db,
                                                          std::string profile_uuid);

// The registered objects of the application (crash detection and markers when registered).
StartObjects start_objects_of(const ipc::AppHandle& app);

// The start path for the services, with the registered objects (registered as their ServerStarter).
class StartPath : public ServerStarter {
  public:
    explicit StartPath(ipc::AppHandle app) : app_(std::move(app)) {}
    [[nodiscard]] awaitable<Status> start_server(std::string profile_uuid) override;
    [[nodiscard]] awaitable<Status> restart_server(std::string profile_uuid) override;

  private:
    ipc::AppHandle app_;
};

}  // namespace vam::commands::server_management
