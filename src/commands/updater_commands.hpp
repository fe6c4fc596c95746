#pragma once
// The pages' view of the application's version: the running version and whether the release
// channel the operator chose offers a newer one, and the installation of that release.
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/web_services.hpp"

namespace vam::commands::updater_commands {

using ipc::State;

[[nodiscard]] awaitable<Result<std::string>> get_current_app_version();
[[nodiscard]] awaitable<Result<AppUpdateInfo>> check_for_app_update(State<DbConn> db);
// Installs the newer release of the chosen channel through the shell's updater, its package
// verified against the build's signing key first, then restarts the application.
[[nodiscard]] awaitable<Status> download_and_install_update(State<DbConn> db, ipc::AppHandle app);

}  // namespace vam::commands::updater_commands
