#pragma once
// A server's RCON endpoint, read afresh from its installation each time: port and admin password
// from GameUserSettings.ini, the address from the MULTIHOME launch argument.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam {

inline constexpr std::uint16_t kDefaultRconPort = 27020;

struct RconConfig {
    std::string host = "127.0.0.1";
    std::string password;
    std::uint16_t port = kDefaultRconPort;

    // "host:port", the name of the endpoint in caches and logs.
    std::string key() const { return host + ":" + std::to_string(port); }
    bool operator==(const RconConfig&) const = default;
};

// Port and password as GameUserSettings.ini gives them (the password may be empty here).
struct RconSettingsScan {
    std::uint16_t port = kDefaultRconPort;
    std::string password;
};

enum class RconSettingsFailure { NotFound, Unreadable };
struct RconSettingsError {
    RconSettingsFailure kind;
    std::string path;
    std::string cause;  // the system's error text (Unreadable)
    std::string text() const;
};

std::string game_user_settings_path(const std::string& install_path);
std::string cmdline_args_path(const std::string& install_path);

// The reading rules of both endpoint readers: every matching line counts, whatever its section,
// and the last one wins.
RconSettingsScan scan_game_user_settings(std::string_view text);
// Reads and scans the installation's settings file.
std::optional<RconSettingsError> read_game_user_settings(const std::string& install_path,
                                                         RconSettingsScan& out);

bool is_valid_ipv4(std::string_view text);

// The MULTIHOME address as the plain reader finds it: the command-line file parsed directly,
// older layout (an object of names) included; the first argument so named decides.
std::optional<std::string> multihome_from_cmdline_file(const std::string& install_path);

// The plain endpoint reader (no logging beyond one debug line).
Result<RconConfig> read_rcon_config(const std::string& install_path);

}  // namespace vam
