#pragma once
// The application's one registry of graceful shutdowns in progress.
#include <memory>

#include "ipc/command.hpp"
#include "model/shutdown_sessions.hpp"

namespace vam::commands::server_management {

// The registry of the application (made and registered on first use). A task that outlives its
// caller keeps the handle.
std::shared_ptr<ShutdownSessions> shutdown_sessions_handle(const ipc::AppHandle& app);
inline ShutdownSessions& shutdown_sessions(const ipc::AppHandle& app) {
    return *shutdown_sessions_handle(app);
}

}  // namespace vam::commands::server_management
