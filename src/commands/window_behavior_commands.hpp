#pragma once
// The window's behaviour settings, quitting through the close gate, and launch at start-up.
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/requests.hpp"
#include "shell/window_shell.hpp"

namespace vam::commands::window_behavior_commands {

using Db = ipc::State<DbConn>;

// Releases the close gate and closes "main"; without that window, exits with code 0.
[[nodiscard]] awaitable<Status> confirm_app_close(ipc::State<MarkerManager> markers,
                                                  ipc::State<shell::WindowShell> shell);

[[nodiscard]] awaitable<Result<AppWindowBehaviorSettings>> get_app_window_behavior_settings(Db db);
[[nodiscard]] awaitable<Status> set_app_window_behavior_settings(Db db, AppWindowBehaviorSettings settings);

// The start-up entry is made (or removed) first and the stored flag changed only when that worked;
// the database is not held while the entry is being changed.
[[nodiscard]] awaitable<Status> enable_launch_on_startup(Db db);
[[nodiscard]] awaitable<Status> disable_launch_on_startup(Db db);

}  // namespace vam::commands::window_behavior_commands
