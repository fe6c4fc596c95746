#pragma once
// A server's command line: its stored arguments, custom arguments and map, the addresses it may
// bind, and the line and run.cmd built from them.
// The records and helpers that other modules use are in commands/cmdline_commands/support.hpp.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/cmdline_commands/support.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"

namespace vam::commands::cmdline_commands {

using ipc::State;

Status add_custom_cmdline_argument(const std::string& install_path, const std::string& custom_arg,
                                   CustomArgumentKind kind);
Status remove_custom_cmdline_argument(const std::string& install_path, const std::string& custom_arg,
                                      CustomArgumentKind kind);
Result<std::vector<std::string>> get_bindable_ips();
Result<std::vector<BindableIp>> get_bindable_ips_detailed();

Result<std::string> build_cmdline_string(std::string install_path);
Result<std::string> build_full_server_command(std::string install_path);
Result<bool> check_and_configure_arkapi(std::string install_path);
Result<bool> configure_arkapi_for_profile(std::string profile_uuid, State<DbConn> state);
Result<void> force_regenerate_run_cmd(std::string profile_uuid, State<DbConn> state);
Result<std::vector<std::string>> get_blacklisted_cmdline_arguments();
Result<std::string> get_server_executable_name(std::string install_path);
Result<CommandLineConfig> read_cmdline_config(std::string install_path);
Result<std::map<std::string, std::optional<CommandLineConfig>>> read_cmdline_configs(
    std::vector<std::string> install_paths);
Result<void> update_cmdline_argument(std::string install_path, std::string argument_name, bool enabled,
                                     std::optional<std::string> value);
Result<void> update_map_argument(std::string install_path, std::string map_name);

}  // namespace vam::commands::cmdline_commands
