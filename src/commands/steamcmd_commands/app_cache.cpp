#include "commands/steamcmd_commands.hpp"

#include <filesystem>
#include <system_error>

#include "commands/steamcmd_commands/bootstrap.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/console.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

// The entry itself, not what a link points at.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

std::error_code remove_file(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(p, ec))) return std::make_error_code(std::errc::is_a_directory);
    fs::remove(p, ec);
    return ec;
}

// Removes a folder and everything in it. Links inside are removed as links, never followed, and a
// link or a file in the folder's place is refused, so nothing outside the folder can be reached.
std::error_code remove_tree(const fs::path& folder) {
    std::error_code ec;
    const auto st = fs::symlink_status(folder, ec);
    if (ec) return ec;
    if (st.type() != fs::file_type::directory) return std::make_error_code(std::errc::not_a_directory);
    fs::remove_all(folder, ec);  // remove_all deletes links themselves, not their targets
    return ec;
}

// A link on the way from the SteamCMD folder to an item would lead a deletion out of that folder.
bool reached_through_link(const fs::path& steamcmd, const fs::path& item) {
    std::error_code ec;
    for (fs::path p = item.parent_path(); p != steamcmd && !p.empty() && p != p.parent_path();
         p = p.parent_path())
        if (fs::is_symlink(fs::symlink_status(p, ec))) return true;
    return false;
}

Status failed(const std::string& what, const fs::path& p, const std::string& cause) {
    return err("Failed to delete " + what + " '" + p.string() + "': " + cause);
}

constexpr const char* kThroughLink = "the path leads through a link out of the SteamCMD folder";

}  // namespace

Status clear_steamcmd_app_cache_impl(const std::string& cache_directory) {
    VAM_LOG_INFO(kModule, "[STEAMCMD] Clearing SteamCMD app cache for ARK server");
    VAM_LOG_DEBUG(kModule, "[STEAMCMD] Attempting to clear SteamCMD app cache for app {}", kAppId);
    const fs::path steamapps = layout::steamcmd_steamapps(cache_directory);
    int cleared = 0;

    const fs::path manifest = steamapps / (std::string("appmanifest_") + kAppId + ".acf");
    print_line_out("Looking for manifest at: " + manifest.string());
    const fs::path steamcmd = layout::steamcmd_dir(cache_directory);
    if (entry_exists(manifest)) {
        print_line_out("Found app manifest, deleting...");
        if (reached_through_link(steamcmd, manifest)) return failed("app manifest", manifest, kThroughLink);
        if (auto ec = remove_file(manifest))
            return failed("app manifest", manifest, platform::os_error_text(ec));
        ++cleared;
    }
    const fs::path workshop = steamapps / (std::string("appworkshop_") + kAppId + ".acf");
    if (entry_exists(workshop)) {
        print_line_out("Found app workshop file, deleting...");
        if (reached_through_link(steamcmd, workshop))
            return failed("app workshop file", workshop, kThroughLink);
        if (auto ec = remove_file(workshop))
            return failed("app workshop file", workshop, platform::os_error_text(ec));
        ++cleared;
    }
    const fs::path downloading = steamapps / "downloading" / kAppId;
    if (entry_exists(downloading)) {
        print_line_out("Found downloading state folder, deleting...");
        if (reached_through_link(steamcmd, downloading))
            return failed("downloading state folder", downloading, kThroughLink);
        if (auto ec = remove_tree(downloading))
            return failed("downloading state folder", downloading, platform::os_error_text(ec));
        ++cleared;
    }
    if (cleared == 0)
        VAM_LOG_DEBUG(kModule, "[STEAMCMD] No cache files found - cache is already clear");
    else
        VAM_LOG_INFO(kModule, "[STEAMCMD] Successfully cleared {} SteamCMD cache file(s)", cleared);
    return {};
}

awaitable<Status> clear_steamcmd_app_cache(std::string cache_directory) {
    co_return co_await blocking([cache_directory] { return clear_steamcmd_app_cache_impl(cache_directory); });
}

}  // namespace vam::commands::steamcmd_commands
