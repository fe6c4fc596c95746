#include "commands/port_conflict_commands.hpp"

#include "commands/cmdline_commands/support.hpp"
#include "commands/firewall_commands/rules.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::port_conflict_commands {

namespace {

constexpr const char* kPortConflictCommandsLog = "commands::port_conflict_commands";
constexpr std::uint16_t kDefaultGamePort = 7777;
constexpr std::uint16_t kDefaultRconPort = 27020;

std::uint16_t game_port_of(const std::optional<StoredArgument>& port) {
    if (!port || !port->enabled) return kDefaultGamePort;
    auto n = port->value ? firewall_commands::read_port_number(*port->value) : std::nullopt;
    return n.value_or(kDefaultGamePort);
}

std::uint16_t game_port(const utils::InstallationPaths& paths) {
    auto port = load_cmdline_argument(paths, "Port");
    return port.ok() ? game_port_of(*port) : kDefaultGamePort;
}

std::uint16_t rcon_port(const std::filesystem::path& ini) {
    auto value = firewall_commands::read_ini_key_value(ini, "ServerSettings", "RCONPort");
    if (!value.ok() || !*value) return kDefaultRconPort;
    return firewall_commands::read_port_number(**value).value_or(kDefaultRconPort);
}

ProfilePorts ports_of(Profile& p) {
    ProfilePorts out{std::move(p.uuid), std::move(p.name), std::move(p.install_path)};
    // Nothing can be read under a folder that is not there: its ports are what the defaults give,
    // known from one look at the folder (an empty path names the working folder, which is there).
    std::error_code missing;
    if (!out.install_path.empty() && !std::filesystem::is_directory(out.install_path, missing)) {
        static const std::uint16_t uninstalled =
            game_port_of(cmdline_argument_of(default_user_command_line_config(), "Port"));
        out.port = uninstalled;
        out.rcon_port = out.staging_rcon_port = kDefaultRconPort;
        return out;
    }
    // One lookup of the game's folder for all three files.
    const utils::InstallationPaths paths(out.install_path);
    out.port = game_port(paths);
    out.rcon_port = rcon_port(paths.active_ini_path(false));
    out.staging_rcon_port = rcon_port(paths.staging_configs_dir() / "GameUserSettings.ini");
    return out;
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<ProfilePorts>>> get_all_profiles_ports(ipc::State<DbConn> db) {
    VAM_LOG_DEBUG(kPortConflictCommandsLog, "[PORT-CONFLICT] Getting ports for all profiles");
    auto profiles =
        co_await with_db(db.ptr, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return err(profiles.take_error());
    VAM_LOG_INFO(kPortConflictCommandsLog, "[PORT-CONFLICT] Analyzing ports for {} profile(s)",
                 profiles->size());
    // Every profile's files in one job off the command's thread: a hop to the pool for each profile
    // cost more than its files.
    auto out = co_await blocking([profiles = std::move(profiles).value()]() mutable {
        std::vector<ProfilePorts> ports;
        ports.reserve(profiles.size());
        for (auto& p : profiles) {
            ports.push_back(ports_of(p));
            const auto& made = ports.back();
            VAM_LOG_DEBUG(kPortConflictCommandsLog,
                          "[PORT-CONFLICT] Profile '{}': game_port={}, rcon_port={}, staging_rcon_port={}",
                          made.name, made.port, made.rcon_port, made.staging_rcon_port);
        }
        return ports;
    });
    VAM_LOG_INFO(kPortConflictCommandsLog, "[PORT-CONFLICT] Port analysis complete for {} profile(s)",
                 out.size());
    co_return out;
}

}  // namespace vam::commands::port_conflict_commands
