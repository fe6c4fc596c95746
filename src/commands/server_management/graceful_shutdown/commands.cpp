/*
 * Hands the cancelling of a graceful shutdown and the listing of the active ones to the matching
 * `_impl` functions, adding no checks of its own.
 */
#include <optional>
#include <string>
#include <vector>

#include "commands/server_management/graceful_shutdown.hpp"

namespace vam::commands::server_management::graceful_shutdown {

[[nodiscard]] awaitable<Status> cancel_graceful_shutdown(std::string session_id,
                                                         std::optional<std::string> reason,
                                                         ipc::State<DbConn> db, ipc::AppHandle app) {
    // Only the pointer inside the database state is passed on; the by-value arguments are moved.
    co_return co_await cancel_graceful_shutdown_impl(std::move(app), db.ptr, std::move(session_id),
                                                     std::move(reason));
}

Result<std::vector<ShutdownSession>> get_active_shutdown_sessions(ipc::AppHandle app) {
    return get_active_shutdown_sessions_impl(app);
}

}  // namespace vam::commands::server_management::graceful_shutdown
