/*
 * Clears what SteamCMD remembers about the server app by deleting up to three entries below its
 * steamapps folder. The synchronous function does the work and the coroutine of the same stem runs
 * it through blocking(). Each entry goes through the same sequence: look for it, test that it does
 * not lead out of the SteamCMD folder, delete it, count it. A missing entry is skipped, so
 * clearing twice in a row succeeds both times.
 */
#include "commands/steamcmd_commands.hpp"

#include <filesystem>
#include <system_error>

#include "commands/steamcmd_commands/bootstrap.hpp"
#include "commands/steamcmd_commands/safe_remove.hpp"
#include "ipc/command.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/console.hpp"

namespace vam::commands::steamcmd_commands {

namespace fs = std::filesystem;

namespace {

// Builds the one error shape shared by all three deletions, so the caller sees which entry failed,
// its path and the cause.
Status failed(const std::string& what, const fs::path& p, const std::string& cause) {
    return err("Failed to delete " + what + " '" + p.string() + "': " + cause);
}

}  // namespace

Status clear_steamcmd_app_cache_impl(const std::string& cache_directory) {
    VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog, "[STEAMCMD] Clearing SteamCMD app cache for ARK server");
    VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog,
                  "[STEAMCMD] Attempting to clear SteamCMD app cache for app {}", kAppId);
    const fs::path steamapps = layout::steamcmd_steamapps(cache_directory);
    // Counts deleted entries, from 0 to 3, for the closing log line only; the downloading folder
    // counts as one however much it holds.
    int cleared = 0;

    // With kAppId this gives steamapps/appmanifest_2430930.acf, so the manifests of other apps in
    // the same folder stay.
    const fs::path manifest = steamapps / (std::string("appmanifest_") + kAppId + ".acf");
    print_line_out("Looking for manifest at: " + manifest.string());
    const fs::path steamcmd = layout::steamcmd_dir(cache_directory);
    if (entry_exists(manifest)) {
        print_line_out("Found app manifest, deleting...");
        // The test comes before the deletion and is made against the SteamCMD folder, not
        // steamapps, so a steamapps that itself leads elsewhere can be caught too.
        if (leaves_root(steamcmd, manifest)) return failed("app manifest", manifest, kLeavesRootText);
        if (auto ec = remove_file_entry(manifest))
            return failed("app manifest", manifest, platform::os_error_text(ec));
        ++cleared;
    }
    const fs::path workshop = steamapps / (std::string("appworkshop_") + kAppId + ".acf");
    if (entry_exists(workshop)) {
        print_line_out("Found app workshop file, deleting...");
        if (leaves_root(steamcmd, workshop)) return failed("app workshop file", workshop, kLeavesRootText);
        if (auto ec = remove_file_entry(workshop))
            return failed("app workshop file", workshop, platform::os_error_text(ec));
        ++cleared;
    }
    // Only this app's subfolder goes; downloads of other apps beside it are kept.
    const fs::path downloading = steamapps / "downloading" / kAppId;
    if (entry_exists(downloading)) {
        print_line_out("Found downloading state folder, deleting...");
        if (leaves_root(steamcmd, downloading))
            return failed("downloading state folder", downloading, kLeavesRootText);
        if (auto ec = remove_tree(downloading))
            return failed("downloading state folder", downloading, platform::os_error_text(ec));
        ++cleared;
    }
    if (cleared == 0)
        VAM_LOG_DEBUG(kSteamcmdCommandsBootstrapLog,
                      "[STEAMCMD] No cache files found - cache is already clear");
    else
        VAM_LOG_INFO(kSteamcmdCommandsBootstrapLog,
                     "[STEAMCMD] Successfully cleared {} SteamCMD cache file(s)", cleared);
    return {};
}

[[nodiscard]] awaitable<Status> clear_steamcmd_app_cache(std::string cache_directory) {
    // The directory is captured by copy, so the work owns its string while the coroutine is
    // suspended.
    co_return co_await blocking([cache_directory] { return clear_steamcmd_app_cache_impl(cache_directory); });
}

}  // namespace vam::commands::steamcmd_commands
