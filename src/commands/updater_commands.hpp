#pragma once
// The pages' view of the application's version: the running version and whether the release
// channel the operator chose offers a newer one.
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/web_services.hpp"

namespace vam::commands::updater_commands {

using ipc::State;

awaitable<Result<std::string>> get_current_app_version();
awaitable<Result<AppUpdateInfo>> check_for_app_update(State<DbConn> db);

}  // namespace vam::commands::updater_commands
