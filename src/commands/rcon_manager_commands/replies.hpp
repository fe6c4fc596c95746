#pragma once
// What the RCON manager's command files share: the log target, the result envelope and the
// locked-connection helper that logs a lock it cannot have.
#include <optional>
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/result_bodies.hpp"

namespace vam::commands::rcon_manager_detail {

inline constexpr const char* kRconManagerCommandsRepliesLog = "commands::rcon_manager_commands";

inline void log_lock_error(const std::string& e) {
    VAM_LOG_ERROR(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] {}", e);
}

inline ipc::RconManagerResponse envelope(std::string message, std::optional<Json> data = std::nullopt) {
    return ipc::RconManagerResponse{true, std::move(message), std::move(data)};
}

// An optional text in log lines: None, or Some("text").
inline std::string optional_text(const std::optional<std::string>& v) {
    return v ? "Some(" + json_write(Json(*v)) + ")" : std::string("None");
}

// Runs fn on the locked connection; a lock that cannot be had is logged and answered.
template <class F>
auto on_db(const ipc::State<DbConn>& db, F fn) {
    return with_db(db.ptr, std::move(fn), log_lock_error);
}

}  // namespace vam::commands::rcon_manager_detail
