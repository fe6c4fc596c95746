#pragma once
// What the RCON manager's command files share: the log target, the result envelope and the
// locked-connection helper that logs a lock it cannot have.
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "model/result_bodies.hpp"

namespace vam::commands::rcon_manager_detail {

inline constexpr const char* kRconManagerCommandsRepliesLog = "commands::rcon_manager_commands";

inline void log_lock_error(const std::string& e) {
    VAM_LOG_ERROR(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] {}", e);
}

// A reply that succeeded, with its data or with none.
template <class Data>
ipc::RconManagerResponse<Data> envelope(std::string message, Data data) {
    return {true, std::move(message), std::move(data)};
}
inline ipc::RconManagerResponse<ipc::NoData> envelope(std::string message) {
    return {true, std::move(message), std::nullopt};
}

// A list written with its objects' keys in ascending byte order.
template <class T>
ipc::SortedList<T> sorted(std::vector<T> rows) {
    return {std::move(rows)};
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
