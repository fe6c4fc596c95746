// The page commands of graceful shutdowns, their overrides and bulk shutdown.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/server_management/bulk_shutdown.hpp"
#include "commands/server_management/graceful_shutdown.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "services/shutdown_sessions.hpp"

namespace vam::commands::server_management_commands {

namespace {

namespace sm = server_management;
using ipc::AppHandle;
using ipc::State;
// Module name for the log lines written here. The registrations below spell their module out
// themselves, so changing this constant does not change them.
constexpr const char* kModule = "commands::server_management_commands";

// The coroutine commands take their parameters by value: these live in the coroutine's frame and
// stay valid while the inner call is awaited.
awaitable<Result<std::string>> start_graceful_shutdown(std::string profile_uuid, bool restart_on_complete,
                                                       std::optional<std::string> reason,
                                                       bool check_for_updates, State<DbConn> db,
                                                       AppHandle app) {
    // The callee wants another order than the page: app and database first, then the reason before
    // the two flags. Both flags are bool, so swapping restart and update check would compile
    // unnoticed.
    co_return co_await sm::start_graceful_shutdown_logged(std::move(app), db.ptr, std::move(profile_uuid),
                                                          std::move(reason), restart_on_complete,
                                                          check_for_updates);
}

awaitable<Status> cancel_graceful_shutdown(std::string session_id, std::optional<std::string> reason,
                                           State<DbConn> db, AppHandle app) {
    co_return co_await sm::cancel_graceful_shutdown_impl(std::move(app), db.ptr, std::move(session_id),
                                                         std::move(reason));
}

// The commands that await nothing are plain functions returning a finished result, yet are
// registered with the same Async kind as the coroutines.
Result<sm::ShutdownProgress> get_shutdown_progress(std::string session_id, AppHandle app) {
    VAM_LOG_DEBUG(kModule, "[SERVER-MGMT] Getting shutdown progress for session: {}", session_id);
    // Takes the session store itself, where the neighbouring commands pass the app handle on.
    return sm::get_shutdown_progress_by_session(sm::shutdown_sessions(app), session_id);
}

Result<std::vector<sm::ShutdownSession>> get_active_shutdown_sessions(AppHandle app) {
    return sm::get_active_shutdown_sessions_impl(app);
}

Status force_complete_shutdown(std::string session_id, AppHandle app) {
    return sm::force_complete_shutdown_impl(app, session_id);
}

// The count comes from the caller; nothing here asks the server for it.
Result<bool> update_shutdown_player_count(std::string session_id, std::uint32_t player_count, AppHandle app) {
    return sm::update_shutdown_player_count_impl(app, session_id, player_count);
}

awaitable<Result<sm::BulkShutdownResult>> bulk_shutdown_servers(BulkShutdownOptions options, State<DbConn> db,
                                                                AppHandle app) {
    // Must stay ahead of the call below, which moves options away; afterwards the list size and
    // mode could no longer be relied on.
    VAM_LOG_INFO(kModule, "[SERVER-MGMT] Bulk shutdown requested for {} servers, mode: {}, restart: {}",
                 options.profile_uuids.size(), options.mode,
                 options.restart_after_shutdown ? "true" : "false");
    co_return co_await sm::run_bulk_shutdown(std::move(app), std::move(options), db.ptr);
}

}  // namespace

// The names follow the function's parameters one for one and in the same order, so a parameter
// that is added or moved needs the same change here. The last two stand for the State and
// AppHandle parameters.
VAM_COMMAND("commands::server_management_commands", "start_graceful_shutdown", ipc::Kind::Async,
            start_graceful_shutdown, "profileUuid", "restartOnComplete", "reason", "checkForUpdates", "db",
            "app");
// The module given here differs from the one above although both functions live side by side: it
// is not derived from the enclosing namespace and has to be kept when a function moves.
VAM_COMMAND("commands::server_management::graceful_shutdown", "cancel_graceful_shutdown", ipc::Kind::Async,
            cancel_graceful_shutdown, "sessionId", "reason", "db", "app");
VAM_COMMAND("commands::server_management_commands", "get_shutdown_progress", ipc::Kind::Async,
            get_shutdown_progress, "sessionId", "app");
VAM_COMMAND("commands::server_management::graceful_shutdown", "get_active_shutdown_sessions",
            ipc::Kind::Async, get_active_shutdown_sessions, "app");
VAM_COMMAND("commands::server_management_commands", "force_complete_shutdown", ipc::Kind::Async,
            force_complete_shutdown, "sessionId", "app");
VAM_COMMAND("commands::server_management_commands", "update_shutdown_player_count", ipc::Kind::Async,
            update_shutdown_player_count, "sessionId", "playerCount", "app");
// The page's bulk settings arrive as the single argument "options", so a new setting belongs in
// BulkShutdownOptions and leaves this list unchanged.
VAM_COMMAND("commands::server_management::bulk_shutdown", "bulk_shutdown_servers", ipc::Kind::Async,
            bulk_shutdown_servers, "options", "db", "app");

}  // namespace vam::commands::server_management_commands
