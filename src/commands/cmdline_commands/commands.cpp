// The pages' commands on a server's launch options.
#include <cstdio>

#include "commands/cmdline_commands.hpp"
#include "commands/run_cmd_commands.hpp"
#include "database/profiles.hpp"
#include "ipc/command.hpp"

namespace vam::commands {

namespace {

using ipc::Kind;
using ipc::State;

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

Result<CommandLineConfig> read_cmdline_config(std::string install_path) { return load_cmdline_config(install_path); }

Result<void> update_cmdline_argument(std::string install_path, std::string argument_name, bool enabled,
                                     std::optional<std::string> value) {
    return set_cmdline_argument(install_path, argument_name, value, enabled);
}

Result<void> update_map_argument(std::string install_path, std::string map_name) {
    return set_map_argument(install_path, map_name);
}

Result<void> add_custom_cmdline_argument_command(std::string install_path, std::string custom_arg,
                                                 CustomArgumentKind arg_type) {
    return add_custom_cmdline_argument(install_path, custom_arg, arg_type);
}

Result<void> remove_custom_cmdline_argument_command(std::string install_path, std::string custom_arg,
                                                    CustomArgumentKind arg_type) {
    return remove_custom_cmdline_argument(install_path, custom_arg, arg_type);
}

Result<std::string> build_cmdline_string(std::string install_path) { return compose_server_arguments(install_path); }

Result<std::string> build_full_server_command(std::string install_path) {
    const auto exe = server_executable_name(install_path);
    VAM_TRY(auto args, compose_server_arguments(install_path));
    return args.empty() ? exe : exe + " " + args;
}

Result<std::string> get_server_executable_name(std::string install_path) {
    return server_executable_name(install_path);
}

Result<bool> check_and_configure_arkapi(std::string install_path) { return configure_arkapi_console(install_path); }

Result<std::vector<std::string>> get_blacklisted_cmdline_arguments() {
    std::vector<std::string> names;
    for (const auto& row : predefined_arguments()) names.emplace_back(row.name);
    return names;
}

Result<std::vector<std::string>> get_bindable_ips_command() { return get_bindable_ips(); }
Result<std::vector<BindableIp>> get_bindable_ips_detailed_command() { return get_bindable_ips_detailed(); }

Result<Profile> find_profile(DbConn& db, const std::string& uuid) {
    VAM_TRY(auto guard, db.lock_db());
    VAM_TRY(auto profiles, database::get_all_profiles(*guard));
    for (auto& p : profiles)
        if (p.uuid == uuid) return std::move(p);
    return err("Profile with UUID " + uuid + " not found");
}

Result<void> force_regenerate_run_cmd(std::string profile_uuid, State<DbConn> state) {
    VAM_TRY(auto profile, find_profile(*state, profile_uuid));
    if (auto r = rebuild_profile_run_cmd(profile, nullptr); !r.ok())
        return err("Failed to regenerate run command: " + r.error());
    print_line("Run command force regenerated for profile: " + profile.name);
    return {};
}

Result<bool> configure_arkapi_for_profile(std::string profile_uuid, State<DbConn> state) {
    VAM_TRY(auto profile, find_profile(*state, profile_uuid));
    const bool arkapi = configure_arkapi_console(profile.install_path);
    if (auto r = rebuild_profile_run_cmd(profile, nullptr); !r.ok())
        return err("Failed to regenerate run command: " + r.error());
    print_line((arkapi ? "Run command regenerated for ArkAPI for profile: "
                       : "Run command regenerated for standard ARK server for profile: ") +
               profile.name);
    return arkapi;
}

}  // namespace

VAM_COMMAND("commands::cmdline_commands", "read_cmdline_config", Kind::Async, read_cmdline_config, "installPath");
VAM_COMMAND("commands::cmdline_commands", "update_cmdline_argument", Kind::Async, update_cmdline_argument,
            "installPath", "argumentName", "enabled", "value");
VAM_COMMAND("commands::cmdline_commands", "update_map_argument", Kind::Async, update_map_argument, "installPath",
            "mapName");
VAM_COMMAND("commands::cmdline_commands", "add_custom_cmdline_argument", Kind::Async,
            add_custom_cmdline_argument_command, "installPath", "customArg", "argType");
VAM_COMMAND("commands::cmdline_commands", "remove_custom_cmdline_argument", Kind::Async,
            remove_custom_cmdline_argument_command, "installPath", "customArg", "argType");
VAM_COMMAND("commands::cmdline_commands", "build_cmdline_string", Kind::Async, build_cmdline_string, "installPath");
VAM_COMMAND("commands::cmdline_commands", "build_full_server_command", Kind::Async, build_full_server_command,
            "installPath");
VAM_COMMAND("commands::cmdline_commands", "get_server_executable_name", Kind::Async, get_server_executable_name,
            "installPath");
VAM_COMMAND("commands::cmdline_commands", "check_and_configure_arkapi", Kind::Async, check_and_configure_arkapi,
            "installPath");
VAM_COMMAND("commands::cmdline_commands", "get_blacklisted_cmdline_arguments", Kind::Async,
            get_blacklisted_cmdline_arguments);
VAM_COMMAND("commands::cmdline_commands", "get_bindable_ips", Kind::Async, get_bindable_ips_command);
VAM_COMMAND("commands::cmdline_commands", "get_bindable_ips_detailed", Kind::Async,
            get_bindable_ips_detailed_command);
VAM_COMMAND("commands::cmdline_commands", "force_regenerate_run_cmd", Kind::Async, force_regenerate_run_cmd,
            "profileUuid", "state");
VAM_COMMAND("commands::cmdline_commands", "configure_arkapi_for_profile", Kind::Async,
            configure_arkapi_for_profile, "profileUuid", "state");

}  // namespace vam::commands
