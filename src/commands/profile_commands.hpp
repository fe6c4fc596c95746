#pragma once
// The server profiles: listed, created, renamed, deleted and moved to another install path,
// each with its run.cmd rebuilt.
// The records and helpers that other modules use are in commands/profile_commands/support.hpp.
#include "commands/profile_commands/support.hpp"

namespace vam::commands::profile_commands {

[[nodiscard]] awaitable<Result<std::vector<Profile>>> list_profiles(Db state);
// Writes name, install path and tracking id of a stored profile and rebuilds its run.cmd. A uuid
// that is not stored fails and writes nothing.
[[nodiscard]] awaitable<Status> update_profile(Profile profile, Db state);
[[nodiscard]] awaitable<Status> regenerate_run_cmd(std::string install_path, Db state);
[[nodiscard]] awaitable<Status> regenerate_all_run_cmds(Db state);
// The status service, the plugin-framework installer and the firewall come from `app`
// (profile_services.hpp); a missing one is skipped with a log line.
[[nodiscard]] awaitable<Status> create_profile(Profile profile, Db state, ipc::AppHandle app);
[[nodiscard]] awaitable<Status> delete_profile(std::string uuid, Db state, ipc::AppHandle app);
[[nodiscard]] awaitable<Status> change_install_path(std::string profile_uuid, std::string new_install_path,
                                                    bool copy_configs, bool copy_entire_install,
                                                    bool copy_plugins, bool should_install_arkapi, Db state,
                                                    ipc::AppHandle app);

}  // namespace vam::commands::profile_commands
