#include "services/shutdown_sessions.hpp"

#include <mutex>

namespace vam::commands::server_management {

std::shared_ptr<ShutdownSessions> shutdown_sessions_handle(const ipc::AppHandle& app) {
    // Start-up registers the registry; a handle made without it (tools, tests) gets one on first use.
    static std::mutex first_use;
    std::lock_guard l(first_use);
    auto existing = app.state->try_get<ShutdownSessions>();
    if (!existing) {
        existing = std::make_shared<ShutdownSessions>();
        app.state->manage<ShutdownSessions>(existing);
    }
    return existing;
}

}  // namespace vam::commands::server_management
