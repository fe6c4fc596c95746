#pragma once
// What the services use of the server control above them: starting a server, the graceful-shutdown
// countdown, console commands, the launch options file, the online players, the start-up commands
// and the update before a start. Each need is one interface; the module that owns the operation
// implements it once and the set-up hook registers that object in the application's state under the
// interface type. A service looks the object up when it needs it, so while one is missing the
// service's step fails or is skipped as its comment says.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "database/settings.hpp"
#include "model/bulk_operations.hpp"
#include "model/result_bodies.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/auto_update_service/mod_check.hpp"

namespace vam {

// The one start sequence of a server.
class ServerStarter {
  public:
    virtual ~ServerStarter() = default;
    // As the start command runs it, with the command's log line first.
    [[nodiscard]] virtual awaitable<Status> start_server(std::string profile_uuid) = 0;
    // The same sequence without the command's line: a restart the application makes on its own.
    [[nodiscard]] virtual awaitable<Status> restart_server(std::string profile_uuid) = 0;
};

// Stopping one server as the stop commands do, with their log lines, and the restart and the
// update check after it when asked. A kill and an immediate shutdown return once the server is down
// (or the attempt failed); a graceful shutdown once its countdown has begun, with its session id.
class ServerStopper {
  public:
    virtual ~ServerStopper() = default;
    [[nodiscard]] virtual awaitable<Status> kill_server(std::string profile_uuid, bool restart,
                                                        bool check_for_updates) = 0;
    [[nodiscard]] virtual awaitable<Status> immediate_shutdown(std::string profile_uuid, bool restart,
                                                               bool check_for_updates) = 0;
    [[nodiscard]] virtual awaitable<Result<std::string>> begin_graceful_shutdown(std::string profile_uuid,
                                                                                 bool restart,
                                                                                 bool check_for_updates) = 0;
    // A graceful shutdown whose warnings name `reason`, without restart or update check.
    [[nodiscard]] virtual awaitable<Result<std::string>> begin_graceful_shutdown_for(
        std::string profile_uuid, std::optional<std::string> reason) {
        (void)reason;
        co_return co_await begin_graceful_shutdown(std::move(profile_uuid), false, false);
    }
};

// Several servers started strictly one after another, as the bulk start command does it.
class BulkServerStarter {
  public:
    virtual ~BulkServerStarter() = default;
    [[nodiscard]] virtual awaitable<Result<BulkStartResult>> start_servers(
        std::vector<std::string> profile_uuids) = 0;
};

// A verification of a server's files through SteamCMD with its recovery, refused while the server
// runs or its files are being verified or updated already.
class ServerFileVerifier {
  public:
    virtual ~ServerFileVerifier() = default;
    [[nodiscard]] virtual awaitable<Status> verify_server_files(std::string profile_uuid) = 0;
};

// The graceful-shutdown countdown of a session another service built.
class ShutdownCountdown {
  public:
    virtual ~ShutdownCountdown() = default;
    // Runs the session's countdown as a detached task.
    virtual void run_countdown(std::string session_id, std::string install_path,
                               database::ServerShutdownSettings settings) = 0;
    [[nodiscard]] virtual awaitable<Status> cancel_shutdown(std::string session_id,
                                                            std::optional<std::string> reason) = 0;
    // The countdown's clock, which a wait for the countdown's end follows.
    virtual std::chrono::steady_clock::time_point now() = 0;
};

// One console command to a profile's server, recorded in its game log; blocks for the exchange.
class ServerConsole {
  public:
    virtual ~ServerConsole() = default;
    // As the console commands send it by profile.
    virtual Result<ipc::RconCommandResponse> send_for_profile(const std::string& profile_uuid,
                                                              const std::string& command) = 0;
    // The plain logged command.
    virtual Result<ipc::RconCommandResponse> send_logged(const std::string& profile_uuid,
                                                         const std::string& command) = 0;
};

// An installation's launch options as their own reader gives them (the file is created or repaired
// as every reader of it does).
class LaunchOptionsFile {
  public:
    virtual ~LaunchOptionsFile() = default;
    // Every argument with its switch and value, for the mod check.
    virtual Result<std::vector<auto_update::ModListArgument>> mod_lists(const std::string& install_path) = 0;
    // The map the options name; none when they name none.
    virtual Result<std::optional<std::string>> map_name(const std::string& install_path) = 0;
    // A known argument's value and switch (no value: the argument without one), and the map.
    virtual Status set_argument(const std::string& install_path, const std::string& name,
                                const std::optional<std::string>& value, bool enabled) {
        (void)install_path, (void)name, (void)value, (void)enabled;
        return err("Launch options cannot be changed");
    }
    virtual Status set_map(const std::string& install_path, const std::string& map) {
        (void)install_path, (void)map;
        return err("Launch options cannot be changed");
    }
};

// The online players as the RCON manager's detailed view of the player service's cache gives them.
class OnlinePlayers {
  public:
    virtual ~OnlinePlayers() = default;
    [[nodiscard]] virtual awaitable<Result<ipc::RconManagerResponse<>>> detailed_players() = 0;
};

// The console commands a profile runs once its server has come up.
class ServerStartupCommands {
  public:
    virtual ~ServerStartupCommands() = default;
    [[nodiscard]] virtual awaitable<Status> handle_server_startup(std::string profile_uuid) = 0;
};

// What the server control needs of the automatic update service: the update check after a
// shutdown and the update before a start. Without it the server control logs that the check is
// not available and does nothing.
class ShutdownUpdateService {
  public:
    virtual ~ShutdownUpdateService() = default;
    // The profile is in an automatic update cycle now.
    virtual bool has_active_session(const std::string& profile_uuid) const = 0;
    // true when a game or mod update was applied.
    [[nodiscard]] virtual awaitable<Result<bool>> run_pre_start_update(std::string profile_uuid,
                                                                       std::string trigger_source) = 0;
    // The profile's files are being replaced now (a start must wait).
    virtual bool files_being_updated(const std::string& profile_uuid) = 0;
    // The latest pre-start copy failed after replacing files: the installation holds two builds.
    virtual bool installation_left_mixed(const std::string& profile_uuid) = 0;
    // An update was interrupted while it copied files into the installation: its files are to be
    // verified before the next start.
    virtual bool needs_verification(const std::string& profile_uuid) = 0;
    // A verification of the profile's files succeeded.
    virtual void files_verified(const std::string& profile_uuid) = 0;
};

}  // namespace vam
