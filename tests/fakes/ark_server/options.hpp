#pragma once
// What the fake game server knows at start: where it is installed, the game's command line, and the
// RCON settings of the installation (GameUserSettings.ini, overridden by the command line).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct LaunchOptions {
    std::filesystem::path exe_path;
    std::filesystem::path install_dir;  // three folders above the executable (ShooterGame/Binaries/Win64)
    std::vector<std::string> args;      // as received, without the program name
    std::string map;                    // the text before the first '?' of the map argument
    std::map<std::string, std::string> url_options;  // "?Key=Value" (a bare "?Key" has an empty value)
    std::vector<std::string> dash_options;           // every "-" argument, as given
    std::optional<std::string> tracking_id;          // the text after "-as", when present

    // RCON endpoint as the game would serve it.
    bool rcon_enabled = false;
    int rcon_port = 27020;
    std::string admin_password;
    std::string bind_address;  // the MultiHome address when given, else every interface

    std::filesystem::path saved_dir() const { return install_dir / "ShooterGame" / "Saved"; }
    std::filesystem::path log_path() const { return saved_dir() / "Logs" / "ShooterGame.log"; }
    std::filesystem::path settings_path() const {
        return saved_dir() / "Config" / "WindowsServer" / "GameUserSettings.ini";
    }
};

// Reads the command line and the installation's settings file; never fails (defaults stand in).
LaunchOptions parse_launch(int argc, char** argv);

// "True"/"true"/"1" (the game's spelling of booleans in INI files and "?" options).
bool ini_true(const std::string& v);

}  // namespace fake
