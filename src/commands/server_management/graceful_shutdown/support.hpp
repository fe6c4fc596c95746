#pragma once
// Graceful shutdown of one server: the in-game countdown with its warnings and player checks, the
// save and exit, the exit watch with forced termination, the restart afterwards; beginning and
// cancelling a shutdown, orphan clean-up of sessions whose server vanished, and the two overrides
// of a running session.
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/settings.hpp"
#include "ipc/command.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/server_control.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::commands::server_management {

// The whole shutdown of one session, from the first warning to the end of the restart. Nobody
// awaits it but its task wrapper.
[[nodiscard]] awaitable<Status> run_shutdown_countdown(std::string session_id, std::string install_path,
                                                       database::ServerShutdownSettings settings,
                                                       ipc::AppHandle app);

enum class GracefulRestartVariant { Vanished, AfterExit, AfterForcedTermination };
[[nodiscard]] awaitable<void> restart_after_graceful_shutdown(ipc::AppHandle app, std::string profile_uuid,
                                                              std::string tracking_id,
                                                              GracefulRestartVariant variant);

// The session id of the new shutdown, or of the one already under way for the profile.
[[nodiscard]] awaitable<Result<std::string>> begin_graceful_shutdown(
    ipc::AppHandle app, std::string profile_uuid, std::optional<std::string> reason,
    std::shared_ptr<DbConn> db, bool restart_on_complete, bool check_for_updates);
[[nodiscard]] awaitable<Result<std::string>> start_graceful_shutdown_logged(
    ipc::AppHandle app, std::shared_ptr<DbConn> db, std::string profile_uuid,
    std::optional<std::string> reason, bool restart_on_complete, bool check_for_updates);
// The countdown of a session that the caller built itself (automatic updates), without log lines.
void run_graceful_shutdown_task_detached(std::string session_id, std::string install_path,
                                         database::ServerShutdownSettings settings, ipc::AppHandle app);

[[nodiscard]] awaitable<Status> cancel_graceful_shutdown_impl(ipc::AppHandle app, std::shared_ptr<DbConn> db,
                                                              std::string session_id,
                                                              std::optional<std::string> reason);
// Calls off every countdown under way as cancel_graceful_shutdown does (the players told, the
// server back Online, the alert, "shutdown_cancelled"), each with `reason`: an exit of the manager
// would otherwise drop them with the players told a time that passes. Returns how many ended.
[[nodiscard]] awaitable<std::size_t> cancel_every_countdown(ipc::AppHandle app, std::string reason);
// The countdown for the services, on the registered database connection and shutdown timing
// (registered as their ShutdownCountdown).
class GracefulShutdownCountdown : public ShutdownCountdown {
  public:
    explicit GracefulShutdownCountdown(ipc::AppHandle app) : app_(std::move(app)) {}
    void run_countdown(std::string session_id, std::string install_path,
                       database::ServerShutdownSettings settings) override;
    [[nodiscard]] awaitable<Status> cancel_shutdown(std::string session_id,
                                                    std::optional<std::string> reason) override;
    std::chrono::steady_clock::time_point now() override;

  private:
    ipc::AppHandle app_;
};

// Sends the "shutdown_cancelled" alert straight to the profile's webhooks, as a detached task.
void send_shutdown_cancelled_alert(ipc::AppHandle app, std::string tracking_id, std::string server_name,
                                   std::optional<std::string> reason);
// "{server_name}", "{timestamp}", the two update placeholders and "{reason}" of the cancel alert.
std::string render_cancel_alert_placeholders(const std::string& tmpl, const std::string& server_name,
                                             const std::optional<std::string>& server_prefix,
                                             const std::optional<std::string>& reason,
                                             const std::string& reason_label);

// The active sessions, after orphans (sessions whose server process is gone) were finished.
Result<std::vector<ShutdownSession>> get_active_shutdown_sessions_impl(const ipc::AppHandle& app);

// Kills the server of the session at once and marks the session completed.
Status force_complete_shutdown_impl(const ipc::AppHandle& app, const std::string& session_id);
// Records a player count; true when it cut the countdown short.
Result<bool> update_shutdown_player_count_impl(const ipc::AppHandle& app, const std::string& session_id,
                                               std::uint32_t player_count);

// "None", or "Some(" + the text as a quoted, escaped string + ")".
std::string option_text(const std::optional<std::string>& text);

}  // namespace vam::commands::server_management
