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

std::uint16_t game_port(const std::string& install_path) {
    auto config = load_cmdline_config(install_path);
    if (!config.ok()) return kDefaultGamePort;
    for (const auto& a : config->arguments)
        if (a.name == "Port" && a.enabled) {
            auto n = a.value ? firewall_commands::read_port_number(*a.value) : std::nullopt;
            return n.value_or(kDefaultGamePort);
        }
    return kDefaultGamePort;
}

std::uint16_t rcon_port(const std::filesystem::path& ini) {
    auto value = firewall_commands::read_ini_key_value(ini, "ServerSettings", "RCONPort");
    if (!value.ok() || !*value) return kDefaultRconPort;
    return firewall_commands::read_port_number(**value).value_or(kDefaultRconPort);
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
    auto out = co_await blocking([profiles = std::move(profiles).value()] {
        std::vector<ProfilePorts> ports;
        ports.reserve(profiles.size());
        for (const auto& p : profiles) {
            ports.push_back(
                ProfilePorts{p.uuid, p.name, p.install_path, game_port(p.install_path),
                             rcon_port(utils::active_ini_path(p.install_path, false)),
                             rcon_port(utils::staging_configs_dir(p.install_path) / "GameUserSettings.ini")});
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
