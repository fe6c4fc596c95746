#pragma once
// The long work an end of the program cut short, as the cards after the start show it: the list
// not yet dismissed and the dismissal of one record.
#include <cstdint>
#include <vector>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/long_work.hpp"
#include "runtime/result.hpp"

namespace vam::commands::interrupted_work_commands {

// The records not yet dismissed (each recorded as the end cut its work short), oldest first.
[[nodiscard]] awaitable<Result<std::vector<InterruptedWork>>> get_interrupted_work(ipc::State<DbConn> db);
// Dismissing a record that is not there is no error.
[[nodiscard]] awaitable<Status> dismiss_interrupted_work(std::int64_t id, ipc::State<DbConn> db);

}  // namespace vam::commands::interrupted_work_commands
