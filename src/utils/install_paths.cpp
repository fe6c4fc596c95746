/*
 * Builds the paths of a server installation by joining fixed components onto the game folder,
 * whose real spelling is looked up on disk. Most results pass through shooter_game_dir and then
 * join, while the manifest and global group paths are put together without a lookup. Building a
 * path does not show that it exists; that is tested by InstallationPaths::installed and
 * require_installation. Callers can avoid repeated listings by keeping an InstallationPaths, which
 * holds one lookup, or a ShooterGameDirCache, which holds them across calls behind a mutex.
 */
#include "utils/install_paths.hpp"

#include <chrono>
#include <system_error>

namespace vam::utils {

namespace fs = std::filesystem;

namespace {

bool is_absolute_component(std::string_view c, char separator) {
    // An empty component is not absolute, so join_path appends just the separator: "a" becomes
    // "a/".
    if (c.empty()) return false;
    if (c.front() == '/') return true;
    if (separator == '\\') {
        if (c.front() == '\\') return true;
        const auto letter = static_cast<unsigned char>(c[0]);
        // Setting bit 0x20 lowers an ASCII letter: 'C' (0x43) becomes 'c' (0x63). "C:x" therefore
        // counts as absolute with the backslash separator, while with a slash it is an ordinary
        // name.
        if (c.size() >= 2 && c[1] == ':' && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z')) return true;
    }
    return false;
}

bool is_shooter_game_name(const std::string& name) {
    static constexpr std::string_view kWanted = "shootergame";
    // Equal lengths let one index serve both strings. "SHOOTERGAME" matches; "ShooterGame2" is
    // refused here.
    if (name.size() != kWanted.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kWanted[i]) return false;
    }
    return true;
}

// Joins from left to right through join, so an absolute part would discard everything before it.
fs::path under(fs::path p, std::initializer_list<std::string_view> parts) {
    for (auto part : parts) p = join(p, part);
    return p;
}

fs::path under_shooter_game(const fs::path& install, std::initializer_list<std::string_view> parts) {
    return under(shooter_game_dir(install), parts);
}

// The error code is ignored on purpose: is_directory gives false on an error, so a folder that
// cannot be examined counts as not installed.
bool is_installation(const fs::path& install_path, const fs::path& game_dir) {
    std::error_code ec;
    return !install_path.empty() && fs::is_directory(install_path, ec) && fs::is_directory(game_dir, ec);
}

}  // namespace

std::string join_path(std::string_view base, std::string_view component, char separator) {
    if (is_absolute_component(component, separator)) return std::string(component);
    std::string out(base);
    // Either slash counts as an ending whatever the separator is, so "C:/srv/" and "Saved" give
    // "C:/srv/Saved". An empty base gets none, which would turn a relative path into an absolute
    // one.
    if (!out.empty() && out.back() != '\\' && out.back() != '/') out.push_back(separator);
    out.append(component);
    return out;
}

fs::path join(const fs::path& base, std::string_view component) {
    return fs::path(join_path(base.native(), component, kPathSeparator));
}

fs::path shooter_game_dir(const fs::path& install_path) {
    // An empty install path names no folder: its fallback is the relative "ShooterGame".
    std::error_code ec;
    fs::directory_iterator it;
    if (!install_path.empty()) it = fs::directory_iterator(install_path, ec);
    if (!install_path.empty() && !ec) {
        // The listing order is unspecified, so among several matching folders the first one listed
        // wins.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const auto name = it->path().filename().string();
            if (!is_shooter_game_name(name)) continue;
            std::error_code sec;
            // A plain file of that name, or an entry that cannot be examined, is passed over and
            // the search goes on.
            if (fs::is_directory(it->path(), sec)) return join(install_path, name);
        }
    }
    // Also reached when the listing fails, so the returned folder need not exist.
    return join(install_path, "ShooterGame");
}

fs::path ShooterGameDirCache::shooter_game_dir(const fs::path& install_path, bool* kept) {
    // Cleared first so that the early returns report false.
    if (kept) *kept = false;
    std::error_code ec;
    // Read before the folder is listed. If an entry changes in between, the stored time is the
    // older one, and the next call sees a difference and lists again; reading it afterwards could
    // keep an outdated name.
    const auto modified = install_path.empty() ? fs::file_time_type{} : fs::last_write_time(install_path, ec);
    if (ec) return utils::shooter_game_dir(install_path);
    {
        // The lock covers only the map and is released before the disk is listed, so a slow folder
        // does not hold up other callers. Two threads may list the same folder at once; the later
        // one replaces the entry.
        std::lock_guard lock(mutex_);
        auto it = entries_.find(install_path.native());
        if (it != entries_.end() && it->second.modified == modified) {
            if (kept) *kept = true;
            return it->second.dir;
        }
    }
    fs::path dir = utils::shooter_game_dir(install_path);
    // A change in the same tick of the file system's clock as the listing would leave the time as it
    // was: a folder changed in the last seconds is listed again next time.
    if (fs::file_time_type::clock::now() - modified < std::chrono::seconds(2)) return dir;
    std::lock_guard lock(mutex_);
    entries_[install_path.native()] = Entry{modified, dir};
    if (kept) *kept = true;
    return dir;
}

// Only the game folder comes from the cache; `kept` speaks of that folder and not of whether the
// log exists.
fs::path ShooterGameDirCache::log_path(const fs::path& install_path, bool* kept) {
    return join(join(join(shooter_game_dir(install_path, kept), "Saved"), "Logs"), "ShooterGame.log");
}

fs::path saved_dir(const fs::path& p) {
    return under_shooter_game(p, {"Saved"});
}
// Goes through a temporary InstallationPaths so that the components are written in one place; the
// lookup is still made on each call.
fs::path config_dir(const fs::path& p) {
    return InstallationPaths(p).config_dir();
}
fs::path run_cmd_path(const fs::path& p) {
    return under_shooter_game(p, {"Saved", "Config", "WindowsServer", "run.cmd"});
}
fs::path logs_dir(const fs::path& p) {
    return under_shooter_game(p, {"Saved", "Logs"});
}
fs::path active_ini_path(const fs::path& p, bool game_ini) {
    return InstallationPaths(p).active_ini_path(game_ini);
}
fs::path staging_configs_dir(const fs::path& p) {
    return InstallationPaths(p).staging_configs_dir();
}
fs::path saved_arks_dir(const fs::path& p) {
    return under_shooter_game(p, {"Saved", "SavedArks"});
}
fs::path dynamic_config_path(const fs::path& p) {
    return under_shooter_game(p, {"Saved", "DynamicConfig.txt"});
}
fs::path allowed_cheaters_path(const fs::path& p) {
    return under_shooter_game(p, {"Saved", "AllowedCheaterAccountIDs.txt"});
}
fs::path win64_dir(const fs::path& p) {
    return under_shooter_game(p, {"Binaries", "Win64"});
}
fs::path asaapi_dll_path(const fs::path& p) {
    return under_shooter_game(p, {"Binaries", "Win64", "ArkApi", "AsaApi.dll"});
}
fs::path arkapi_plugins_dir(const fs::path& p) {
    return under_shooter_game(p, {"Binaries", "Win64", "ArkApi", "Plugins"});
}
// An absolute name would replace the plugins folder altogether, as join_path does, which is why a
// plain name is required.
fs::path plugin_config_path(const fs::path& p, std::string_view plugin) {
    return join(join(arkapi_plugins_dir(p), plugin), "config.json");
}

// Lies beside the game folder, not inside it, so its spelling does not matter here.
fs::path server_manifest_path(const fs::path& install_path) {
    return join(join(install_path, "steamapps"), "appmanifest_2430930.acf");
}
fs::path cache_manifest_path(const fs::path& cache_dir) {
    return join(join(join(cache_dir, "ark_server"), "steamapps"), "appmanifest_2430930.acf");
}
fs::path global_group_file_path(std::string_view group, std::string_view file) {
    return join(join(fs::path("file_hosting_global"), group), file);
}

// The lookup is made once, here; a game folder renamed later is not noticed by this object.
InstallationPaths::InstallationPaths(const fs::path& install_path)
    : install_(install_path), game_(utils::shooter_game_dir(install_path)) {}

// Tests the disk on each call, using the folder name found at construction.
bool InstallationPaths::installed() const {
    return is_installation(install_, game_);
}
fs::path InstallationPaths::config_dir() const {
    return under(game_, {"Saved", "Config"});
}
fs::path InstallationPaths::active_ini_path(bool game_ini) const {
    return under(game_, {"Saved", "Config", "WindowsServer", game_ini ? "Game.ini" : "GameUserSettings.ini"});
}
fs::path InstallationPaths::staging_configs_dir() const {
    return under(game_, {"Saved", "Config", "WindowsServer", "staging_configs"});
}

// The order of the checks gives each case its own message. When no game folder is found,
// shooter_game_dir still returns its fallback path, and it is the directory test on that path that
// fails.
Status require_installation(const std::string& install_path) {
    std::error_code ec;
    if (install_path.empty() || !std::filesystem::is_directory(install_path, ec))
        return err("Install path does not exist: " + install_path);
    if (!std::filesystem::is_directory(shooter_game_dir(install_path), ec))
        return err("Not a server installation (no ShooterGame folder): " + install_path);
    return {};
}

}  // namespace vam::utils
