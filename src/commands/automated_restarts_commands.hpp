#pragma once
// The commands of automated_restarts_commands; the records and helpers that other modules use are in
// commands/automated_restarts_commands/support.hpp.
#include "commands/automated_restarts_commands/support.hpp"

namespace vam::commands::automated_restarts_commands {

awaitable<Result<Json>> set_automated_restart_config(Db db, std::string profile_uuid,
                                                     CreateAutomatedRestartRequest config,
                                                     ipc::AppHandle app);
awaitable<Result<Json>> get_automated_restart_config(Db db, std::string profile_uuid);
awaitable<Result<std::vector<RestartConfigSummary>>> get_all_automated_restart_configs(Db db);
awaitable<Result<Json>> update_automated_restart_config(Db db, std::string profile_uuid,
                                                        UpdateAutomatedRestartRequest update);
awaitable<Status> delete_automated_restart_config(Db db, std::string profile_uuid, ipc::AppHandle app);

}  // namespace vam::commands::automated_restarts_commands
