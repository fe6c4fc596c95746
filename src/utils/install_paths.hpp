#pragma once
// Where everything of one server installation lies. Every path below the game's folder goes
// through one lookup of that folder, so all paths of an installation agree on its name as written
// on disk. Nothing here creates, checks or caches anything, and nothing fails.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "runtime/result.hpp"

namespace vam::utils {

// The separator this platform puts between path components.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Appends one component: `separator` goes between them unless `base` is empty or already ends
// with a backslash or a slash. An absolute component (leading slash; with the backslash separator
// also a leading backslash or a drive) replaces the base.
std::string join_path(std::string_view base, std::string_view component, char separator);

// join_path with this platform's separator, as a path.
std::filesystem::path join(const std::filesystem::path& base, std::string_view component);

// The installation's ShooterGame folder: the first entry of the install folder whose name is
// "shootergame" in any ASCII letter case and which is a directory (links followed), with its name
// as listed; otherwise the install path joined with "ShooterGame".
std::filesystem::path shooter_game_dir(const std::filesystem::path& install_path);

// shooter_game_dir for callers that ask about the same installations again and again (the status
// loop): each folder is listed once, and again only when its modification time changes, which an
// entry added, removed or renamed does. A folder that cannot be read, or that changed in the last
// seconds, is not kept.
class ShooterGameDirCache {
  public:
    // `kept`, when given, tells whether the answer is now held for the next call.
    std::filesystem::path shooter_game_dir(const std::filesystem::path& install_path, bool* kept = nullptr);
    // <ShooterGame folder>/Saved/Logs/ShooterGame.log, as shootergame_log_path spells it.
    std::filesystem::path log_path(const std::filesystem::path& install_path, bool* kept = nullptr);

  private:
    struct Entry {
        std::filesystem::file_time_type modified;
        std::filesystem::path dir;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

std::filesystem::path saved_dir(const std::filesystem::path& install_path);
std::filesystem::path config_dir(const std::filesystem::path& install_path);
std::filesystem::path run_cmd_path(const std::filesystem::path& install_path);
std::filesystem::path logs_dir(const std::filesystem::path& install_path);
// The copy the game reads: Game.ini when `game_ini`, else GameUserSettings.ini.
std::filesystem::path active_ini_path(const std::filesystem::path& install_path, bool game_ini);
std::filesystem::path staging_configs_dir(const std::filesystem::path& install_path);
std::filesystem::path saved_arks_dir(const std::filesystem::path& install_path);
std::filesystem::path dynamic_config_path(const std::filesystem::path& install_path);
std::filesystem::path allowed_cheaters_path(const std::filesystem::path& install_path);
std::filesystem::path win64_dir(const std::filesystem::path& install_path);
std::filesystem::path asaapi_dll_path(const std::filesystem::path& install_path);
std::filesystem::path arkapi_plugins_dir(const std::filesystem::path& install_path);
// `plugin` must be a plain folder name; it is joined as given.
std::filesystem::path plugin_config_path(const std::filesystem::path& install_path, std::string_view plugin);

// Steam's manifest of the installed build; no ShooterGame lookup.
std::filesystem::path server_manifest_path(const std::filesystem::path& install_path);
// The manifest in the shared download cache folder; no lookup.
std::filesystem::path cache_manifest_path(const std::filesystem::path& cache_dir);
// A relative path under the working directory; `group` and `file` must be plain names.
std::filesystem::path global_group_file_path(std::string_view group, std::string_view file);

// The paths of one installation from a single lookup of its game folder, for a caller that needs
// several of them at once (each free function above looks the folder up again).
class InstallationPaths {
  public:
    explicit InstallationPaths(const std::filesystem::path& install_path);
    // With the game folder already looked up (by a ShooterGameDirCache).
    InstallationPaths(std::filesystem::path install_path, std::filesystem::path shooter_game_dir)
        : install_(std::move(install_path)), game_(std::move(shooter_game_dir)) {}
    const std::filesystem::path& install_path() const { return install_; }
    const std::filesystem::path& shooter_game_dir() const { return game_; }
    // require_installation's check: the install folder and its game folder are directories.
    bool installed() const;
    std::filesystem::path config_dir() const;
    std::filesystem::path active_ini_path(bool game_ini) const;
    std::filesystem::path staging_configs_dir() const;

  private:
    std::filesystem::path install_;
    std::filesystem::path game_;
};

// Reads never make folders: a read of an installation that is not there fails with
// "Install path does not exist: <path>", and one of a folder without the game's folder (a home
// folder, the root) with "Not a server installation (no ShooterGame folder): <path>", before any
// default file would be written into it.
Status require_installation(const std::string& install_path);

}  // namespace vam::utils
