// The pages' commands on a server's launch options.
#include <cstdio>

#include "commands/cmdline_commands.hpp"
#include "commands/run_cmd_commands.hpp"
#include "database/profiles.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"

namespace vam::commands::cmdline_commands {

namespace {

void print_line(const std::string& line) {
    // Line and newline go out in one call, and the flush makes the line visible at once even when
    // stdout is a buffered pipe.
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

// Not a pure read: for an installed folder, load_cmdline_config may create, migrate or recover
// CommandLineArgs.json on the way.
Result<CommandLineConfig> read_cmdline_config(std::string install_path) {
    return load_cmdline_config(install_path);
}

// A path whose configuration cannot be read answers null; the log names its cause.
Result<std::map<std::string, std::optional<CommandLineConfig>>> read_cmdline_configs(
    std::vector<std::string> install_paths) {
    std::map<std::string, std::optional<CommandLineConfig>> configs;
    for (auto& path : install_paths) {
        // A path listed twice is loaded once. The check has to come before the load, which takes
        // the file's lock and may write.
        if (configs.contains(path)) continue;
        auto config = load_cmdline_config(path);
        if (!config.ok())
            VAM_LOG_WARN("commands::cmdline_commands", "[CMDLINE] Failed to read the command line of {}: {}",
                         path, config.error());
        // The path is moved into the map key here, so the warning that names it must stay above
        // this line.
        configs.emplace(std::move(path), config.ok() ? std::optional(std::move(*config)) : std::nullopt);
    }
    return configs;
}

Result<void> update_cmdline_argument(std::string install_path, std::string argument_name, bool enabled,
                                     std::optional<std::string> value) {
    return set_cmdline_argument(install_path, argument_name, value, enabled);
}

Result<void> update_map_argument(std::string install_path, std::string map_name) {
    return set_map_argument(install_path, map_name);
}

Result<std::string> build_cmdline_string(std::string install_path) {
    return compose_server_arguments(install_path);
}

Result<std::string> build_full_server_command(std::string install_path) {
    // The name is taken first and stands alone when there are no arguments, so the command never
    // ends in a stray space. With arguments "A -b" the result is the name, one space, then "A -b".
    const auto exe = server_executable_name(install_path);
    VAM_TRY(auto args, compose_server_arguments(install_path));
    return args.empty() ? exe : exe + " " + args;
}

Result<std::string> get_server_executable_name(std::string install_path) {
    return server_executable_name(install_path);
}

Result<bool> check_and_configure_arkapi(std::string install_path) {
    return configure_arkapi_console(install_path);
}

Result<std::vector<std::string>> get_blacklisted_cmdline_arguments() {
    std::vector<std::string> names;
    // The refused names are the rows of the predefined table, in table order;
    // add_custom_cmdline_argument looks in the same table before it accepts a custom argument.
    for (const auto& row : predefined_arguments()) names.emplace_back(row.name);
    return names;
}

Result<Profile> find_profile(DbConn& db, const std::string& uuid) {
    // The guard lives until this function returns, so the database is no longer locked by it when
    // the callers go on to rebuild run.cmd. The caller gets its own Profile, moved out of the
    // fetched list.
    VAM_TRY(auto guard, db.lock_db());
    VAM_TRY(auto profiles, database::get_all_profiles(*guard));
    for (auto& p : profiles)
        if (p.uuid == uuid) return std::move(p);
    // The UUID is compared as exact text; an unknown one is an error, not an empty profile.
    return err("Profile with UUID " + uuid + " not found");
}

Result<void> force_regenerate_run_cmd(std::string profile_uuid, State<DbConn> state) {
    VAM_TRY(auto profile, find_profile(*state, profile_uuid));
    if (auto r = rebuild_profile_run_cmd(profile, nullptr); !r.ok())
        return err("Failed to regenerate run command: " + r.error());
    // Printed after the rebuild has succeeded, so the line confirms a finished regeneration.
    print_line("Run command force regenerated for profile: " + profile.name);
    return {};
}

Result<bool> configure_arkapi_for_profile(std::string profile_uuid, State<DbConn> state) {
    VAM_TRY(auto profile, find_profile(*state, profile_uuid));
    // This runs before the rebuild, and its answer both selects the printed line and becomes the
    // result. If the rebuild then fails, the caller gets the error in place of that answer.
    const bool arkapi = configure_arkapi_console(profile.install_path);
    if (auto r = rebuild_profile_run_cmd(profile, nullptr); !r.ok())
        return err("Failed to regenerate run command: " + r.error());
    print_line((arkapi ? "Run command regenerated for ArkAPI for profile: "
                       : "Run command regenerated for standard ARK server for profile: ") +
               profile.name);
    return arkapi;
}

}  // namespace vam::commands::cmdline_commands
