#pragma once
// SteamCMD in the shared cache directory: the folder layout, the completeness test, the installation
// (download, extraction, first runs, library wait) and the commands that install, update and
// inspect it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/events.hpp"
#include "model/steamcmd.hpp"
#include "platform/child_process.hpp"
#include "runtime/result.hpp"

namespace vam::commands::steamcmd_commands {

using vam::SteamCmdInfo;

inline constexpr const char* kSteamcmdCommandsBootstrapLog = "commands::steamcmd_commands";
inline constexpr const char* kAppId = "2430930";

inline constexpr const char* kDownloadBaseSetting = "steamcmd_download_base_url";
inline constexpr const char* kDefaultDownloadBase = "https://steamcdn-a.akamaihd.net";
inline constexpr const char* kInstallerPath = "/client/installer/steamcmd.zip";

// Age after which SteamCMD counts as due for its self-update: 8 days.
inline constexpr std::uint64_t kSteamCmdMaxAgeSeconds = 691200;

// ---- Cache layout: every path is the cache directory, unchanged, joined with its components.
namespace layout {
std::filesystem::path steamcmd_dir(const std::string& cache);
std::filesystem::path steamcmd_exe(const std::string& cache);
std::filesystem::path steamcmd_zip(const std::string& cache);
std::filesystem::path steamcmd_steamapps(const std::string& cache);
std::filesystem::path server_cache(const std::string& cache);
}  // namespace layout

// The executable and both client libraries exist, tested in that order.
bool steamcmd_complete(const std::string& cache);

// How an installation reaches outside; the defaults are those of the running product.
struct BootstrapOptions {
    std::string download_base = kDefaultDownloadBase;
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds download_timeout{std::chrono::minutes(10)};
    // A "+quit" run still going after this long is killed with everything it started.
    std::chrono::milliseconds run_limit{std::chrono::minutes(10)};
    std::chrono::milliseconds library_pause{std::chrono::seconds(1)};
};

// The download address is taken only over HTTPS, or plain HTTP to this machine's loopback.
bool download_base_allowed(std::string_view base);

// Whether an archive entry name stays inside the folder it is unpacked into, judged by Windows rules
// too ("\" separates; drive, UNC and root prefixes are unsafe; ".." never climbs above the top).
// The name's components to join, when safe.
std::optional<std::filesystem::path> safe_entry_path(std::string_view name);

// Unpacks an installer archive already read whole into `dir`; the first failure is the error text.
Status extract_steamcmd_zip(const std::filesystem::path& zip_path, const std::filesystem::path& dir);

// One "+quit" run of the executable, output captured; a run past the limit fails.
[[nodiscard]] awaitable<Result<platform::ChildOutput>> run_steamcmd_quit(std::filesystem::path exe,
                                                                         std::chrono::milliseconds limit);
inline constexpr const char* kRunLimitText = "SteamCMD did not finish within 10 minutes";

[[nodiscard]] awaitable<Status> ensure_steamcmd_installed(std::string cache_directory,
                                                          BootstrapOptions options = {});

// The options of the running product: the download address from the settings.
[[nodiscard]] awaitable<BootstrapOptions> bootstrap_options(std::shared_ptr<DbConn> db);

// `now` in whole seconds since the epoch.
bool steamcmd_update_needed_at(const std::string& cache, std::int64_t now);

// The info with a given run limit (the command uses the product's).
[[nodiscard]] awaitable<SteamCmdInfo> steamcmd_info(std::string cache_directory,
                                                    std::chrono::milliseconds run_limit);

}  // namespace vam::commands::steamcmd_commands
