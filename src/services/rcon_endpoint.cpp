#include "services/rcon_endpoint.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/rcon_client.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

namespace fs = std::filesystem;
constexpr const char* kRconEndpointLog = "commands::player_management_commands";

// Whole file as text; the cause is the system's wording.
std::optional<std::string> read_text_file(const fs::path& path, std::string& cause) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        cause = std::error_code(errno, std::generic_category()).message();
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        cause = "read error";
        return std::nullopt;
    }
    std::string text = ss.str();
    if (!is_valid_utf8(text)) {
        cause = "stream did not contain valid UTF-8";
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> usable_ipv4(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    auto text = rcon_text::trim(v.get_ref<const std::string&>());
    if (text.empty() || !is_valid_ipv4(text)) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::string RconSettingsError::text() const {
    if (kind == RconSettingsFailure::NotFound) return "GameUserSettings.ini not found at: " + path;
    return "Failed to read GameUserSettings.ini: " + cause;
}

std::string game_user_settings_path(const std::string& install_path) {
    return (fs::path(install_path) / "ShooterGame" / "Saved" / "Config" / "WindowsServer" /
            "GameUserSettings.ini")
        .string();
}

std::string cmdline_args_path(const std::string& install_path) {
    return (fs::path(install_path) / "ShooterGame" / "Saved" / "Config" / "CommandLineArgs.json").string();
}

RconSettingsScan scan_game_user_settings(std::string_view text) {
    RconSettingsScan scan;
    for (auto raw : rcon_text::split_lines(text)) {
        auto line = rcon_text::trim(raw);
        constexpr std::string_view kPort = "RCONPort=";
        constexpr std::string_view kPassword = "ServerAdminPassword=";
        if (line.substr(0, kPort.size()) == kPort) {
            scan.port = rcon_text::parse_u16(line.substr(kPort.size())).value_or(kDefaultRconPort);
        } else if (line.substr(0, kPassword.size()) == kPassword) {
            scan.password = std::string(line.substr(kPassword.size()));
        }
    }
    return scan;
}

std::optional<RconSettingsError> read_game_user_settings(const std::string& install_path,
                                                         RconSettingsScan& out) {
    std::string path = game_user_settings_path(install_path);
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return RconSettingsError{RconSettingsFailure::NotFound, path, ""};
    std::string cause;
    auto text = read_text_file(path, cause);
    if (!text) return RconSettingsError{RconSettingsFailure::Unreadable, path, cause};
    out = scan_game_user_settings(*text);
    return std::nullopt;
}

bool is_valid_ipv4(std::string_view text) {
    int pieces = 0;
    std::size_t start = 0;
    for (;;) {
        auto dot = text.find('.', start);
        auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        auto v = rcon_text::parse_u16(piece);
        if (!v || *v > 255) return false;
        ++pieces;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return pieces == 4;
}

std::optional<std::string> multihome_from_cmdline_file(const std::string& install_path) {
    std::string cause;
    auto text = read_text_file(cmdline_args_path(install_path), cause);
    if (!text) return std::nullopt;
    auto doc = json_parse_value(*text);
    if (!doc.ok() || !doc->is_object()) return std::nullopt;
    auto args = doc->find("arguments");
    if (args == doc->end()) return std::nullopt;
    if (args->is_object()) {
        auto mh = args->find("MULTIHOME");
        if (mh == args->end()) return std::nullopt;
        return usable_ipv4(*mh);
    }
    if (!args->is_array() || args->empty()) return std::nullopt;
    for (const auto& arg : *args) {
        if (!arg.is_object()) continue;
        auto name = arg.find("name");
        if (name == arg.end() || !name->is_string() || name->get_ref<const std::string&>() != "MULTIHOME")
            continue;
        auto enabled = arg.find("enabled");
        if (enabled == arg.end() || !enabled->is_boolean() || !enabled->get<bool>()) return std::nullopt;
        auto value = arg.find("value");
        if (value == arg.end()) return std::nullopt;
        return usable_ipv4(*value);
    }
    return std::nullopt;
}

Result<RconConfig> read_rcon_config(const std::string& install_path) {
    RconSettingsScan scan;
    if (auto failure = read_game_user_settings(install_path, scan)) return err(failure->text());
    if (scan.password.empty()) return err("ServerAdminPassword not found in GameUserSettings.ini");
    RconConfig config;
    config.port = scan.port;
    config.password = std::move(scan.password);
    config.host = multihome_from_cmdline_file(install_path).value_or("127.0.0.1");
    VAM_LOG_DEBUG(kRconEndpointLog, "Player Management RCON Config - Host: {}, Port: {}, Password length: {}",
                  config.host, config.port, config.password.size());
    return config;
}

}  // namespace vam
