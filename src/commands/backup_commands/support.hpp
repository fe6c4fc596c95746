#pragma once
// What the backup commands' sources share.
#include <string>

#include "commands/backup_commands.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"

namespace vam::commands::backup_commands::detail {

// with_db that logs a broken lock under the command's name.
template <class F>
auto on_db(ipc::State<DbConn> db, const char* command, F fn) {
    return with_db(db.ptr, std::move(fn), [command](const std::string& e) {
        VAM_LOG_ERROR(kLogTarget, "[BACKUP] Database lock error in {}: {}", command, e);
    });
}

inline const char* flag_text(bool v) {
    return v ? "true" : "false";
}

}  // namespace vam::commands::backup_commands::detail
