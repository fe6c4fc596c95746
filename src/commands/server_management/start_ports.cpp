#include "commands/server_management/start_ports.hpp"

#include <filesystem>
#include <string_view>
#include <vector>

#include "commands/cmdline_commands/support.hpp"
#include "services/rcon_endpoint.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/rcon_text.hpp"

namespace vam::commands::server_management {

namespace {

namespace fs = std::filesystem;

bool ini_true(std::string_view v) {
    return rcon_text::ascii_lower(rcon_text::trim(v)) == "true";
}

// RCONEnabled and RCONPort of the settings file; the last line of each wins, whatever its section.
void scan_rcon(std::string_view text, bool& enabled, std::uint16_t& port) {
    port = scan_game_user_settings(text).port;
    constexpr std::string_view kEnabled = "RCONEnabled=";
    for (auto raw : rcon_text::split_lines(text)) {
        auto line = rcon_text::trim(raw);
        if (line.substr(0, kEnabled.size()) == kEnabled) enabled = ini_true(line.substr(kEnabled.size()));
    }
}

// The "?Key=Value" options of the first word of the server's arguments (the map part).
void scan_url_options(std::string_view args, StartPorts& ports, bool& rcon_enabled,
                      std::uint16_t& rcon_port) {
    const auto url = args.substr(0, args.find(' '));
    std::size_t at = url.find('?');
    while (at != std::string_view::npos) {
        const auto next = url.find('?', at + 1);
        const auto option = url.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        at = next;
        const auto eq = option.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = option.substr(0, eq);
        const auto value = option.substr(eq + 1);
        if (key == "Port") {
            if (auto p = rcon_text::parse_u16(value)) ports.game = *p;
        } else if (key == "RCONPort") {
            if (auto p = rcon_text::parse_u16(value)) rcon_port = *p;
        } else if (key == "RCONEnabled") {
            rcon_enabled = ini_true(value);
        }
    }
}

}  // namespace

StartPorts read_start_ports(const std::string& install_path, bool staged_first) {
    StartPorts ports;
    bool rcon_enabled = false;
    std::uint16_t rcon_port = kDefaultRconPort;
    const fs::path staged = utils::join(utils::staging_configs_dir(install_path), "GameUserSettings.ini");
    const fs::path active = game_user_settings_path(install_path);
    for (const auto& file : staged_first ? std::vector{staged, active} : std::vector{active, staged}) {
        auto text = utils::read_file_bytes(file);
        if (!text.ok()) continue;
        scan_rcon(*text, rcon_enabled, rcon_port);
        break;
    }
    if (auto args = compose_server_arguments(install_path); args.ok())
        scan_url_options(*args, ports, rcon_enabled, rcon_port);
    if (rcon_enabled) ports.rcon = rcon_port;
    return ports;
}

std::optional<std::string> port_clash(const StartPorts& mine, const std::vector<PortHolder>& holders) {
    std::vector<std::uint32_t> wanted = {mine.game, mine.game + 1u};
    if (mine.rcon) wanted.push_back(*mine.rcon);
    for (std::uint32_t port : wanted) {
        for (const auto& h : holders) {
            const bool used = port == h.ports.game || port == h.ports.game + 1u || port == h.ports.rcon;
            if (used)
                return "Port " + std::to_string(port) + " is already used by the running server " + h.name;
        }
    }
    return std::nullopt;
}

}  // namespace vam::commands::server_management
