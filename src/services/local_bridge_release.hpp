#pragma once
// The companion plugin's releases: the latest release looked up on GitHub's REST interface, the
// archive downloaded to a temporary file, and the rules by which it is unpacked into a plugin folder.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "model/json.hpp"
#include "runtime/asio.hpp"
#include "runtime/result.hpp"
#include "services/github_release.hpp"
#include "services/http_client.hpp"

namespace vam {

inline constexpr const char* kBridgeReleaseRepository =
    "VelkorVizIverizovArurodEdidovu/VelkorServerManagerHelper";
inline constexpr const char* kBridgeUserAgent = "Velkor-VUR-Iruvez-Orizari";
inline constexpr std::chrono::seconds kReleaseRequestTimeout{30};
inline constexpr std::chrono::seconds kPluginDownloadTimeout{300};

struct LocalBridgeRelease {
    std::string tag_name;
    std::string name;
    std::string download_url;
    std::optional<std::string> body;
};
Json local_bridge_release_json(const LocalBridgeRelease& release);

[[nodiscard]] awaitable<Result<LocalBridgeRelease>> fetch_latest_bridge_release(const HttpClient& http,
                                                                                std::string api_base);

// The archive, streamed to a temporary file. A request that got no answer fails with "Failed to
// download plugin: ", and so does an answer outside 2xx (an error page is never taken for the archive).
[[nodiscard]] awaitable<Result<DownloadFile>> download_bridge_plugin(const HttpClient& http, std::string url);

struct UnpackOptions {
    bool log_config_skip = true;          // the install notes each preserved config.json
    bool folder_error_names_path = true;  // "Failed to create directory <path>: " (install)
    bool arkapi_names = false;            // write DLL files as <name>.arkapi (running servers)
    bool log_open_failure = true;         // the install logs an archive it cannot open
};

// Unpacks the archive into the plugin folder. The archive is opened and read through as a whole
// before the first file is written, so a damaged or truncated download changes no installed file.
// Entries are taken without their top-level folder; entries that would land outside the folder are
// skipped; an existing config.json is kept.
Status unpack_bridge_plugin(const std::filesystem::path& archive, const std::filesystem::path& plugin_dir,
                            const UnpackOptions& options);

}  // namespace vam
