#pragma once
// What the parts of a graceful shutdown share: their log targets and the lookup of a session.
#include <string>

#include "services/shutdown_sessions.hpp"

namespace vam::commands::server_management::graceful {

inline constexpr const char* kServerManagementGracefulShutdownCommonLog =
    "commands::server_management::graceful_shutdown";
inline constexpr const char* kCommandsModule = "commands::server_management_commands";

inline ShutdownSession* find_session(ShutdownSessionMap& m, const std::string& id) {
    auto it = m.find(id);
    return it == m.end() ? nullptr : &it->second;
}

}  // namespace vam::commands::server_management::graceful
