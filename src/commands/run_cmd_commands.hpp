#pragma once
// Writes, reads and regenerates a server's run.cmd (its start line) from its stored profile and
// command-line settings.
// The records and helpers that other modules use are in commands/run_cmd_commands/support.hpp.
#include "commands/run_cmd_commands/support.hpp"
#include "ipc/command.hpp"

namespace vam::commands::run_cmd_commands {

using ipc::State;
Result<bool> check_run_cmd_exists(std::string install_path);
Result<void> generate_run_cmd_manual(std::string install_path, std::string profile_name);
Result<std::string> get_profile_name_by_install_path_db(std::string install_path, State<DbConn> state);
Result<std::string> get_run_cmd_content(std::string install_path);
Result<void> on_config_auto_save(std::string install_path, State<DbConn> state);
Result<void> regenerate_run_cmd_by_profile_uuid(std::string profile_uuid, State<DbConn> state);
Result<void> regenerate_run_cmd_for_profile(std::string install_path, State<DbConn> state);

}  // namespace vam::commands::run_cmd_commands
