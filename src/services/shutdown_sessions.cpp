#include "services/shutdown_sessions.hpp"

#include "runtime/first_use.hpp"

namespace vam::commands::server_management {

std::shared_ptr<ShutdownSessions> shutdown_sessions_handle(const ipc::AppHandle& app) {
    // Start-up registers the registry; a handle made without it (tools, tests) gets one on first use.
    return registered_or_made<ShutdownSessions>(*app.state);
}

}  // namespace vam::commands::server_management
