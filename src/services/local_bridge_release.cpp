#include "services/local_bridge_release.hpp"

#include <cctype>
#include <fstream>

#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "services/alert_service.hpp"  // http_status_text
#include "utils/path_component.hpp"
#include "utils/zip_archive.hpp"

namespace vam {

namespace {

constexpr const char* kLocalBridgeReleaseLog = "commands::local_bridge_commands";

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string os_text(const std::error_code& ec) {
    return platform::os_error_text(ec);
}

}  // namespace

Json local_bridge_release_json(const LocalBridgeRelease& r) {
    Json out = Json::object();
    out["tag_name"] = r.tag_name;
    out["name"] = r.name;
    out["download_url"] = r.download_url;
    out["body"] = r.body ? Json(*r.body) : Json(nullptr);
    return out;
}

[[nodiscard]] awaitable<Result<LocalBridgeRelease>> fetch_latest_bridge_release(const HttpClient& http,
                                                                                std::string api_base) {
    VAM_LOG_INFO(kLocalBridgeReleaseLog, "[LOCAL_BRIDGE] Fetching latest plugin release from GitHub");
    while (!api_base.empty() && api_base.back() == '/') api_base.pop_back();
    HttpRequest request;
    request.url = api_base + "/repos/" + kBridgeReleaseRepository + "/releases/latest";
    request.headers = {{"User-Agent", kBridgeUserAgent}};
    request.timeout = kReleaseRequestTimeout;
    auto answer = co_await http.send_async(std::move(request));
    if (!answer.ok()) {
        VAM_LOG_ERROR(kLocalBridgeReleaseLog, "[LOCAL_BRIDGE] Failed to fetch release info: {}",
                      answer.error());
        co_return err("Failed to fetch release info: " + answer.error());
    }
    if (answer->status == 403) {
        VAM_LOG_ERROR(kLocalBridgeReleaseLog, "[LOCAL_BRIDGE] GitHub API rate limit exceeded");
        co_return err("GitHub API rate limit exceeded. Please try again later.");
    }
    if (!answer->is_success()) {
        auto status = http_status_text(answer->status);
        VAM_LOG_ERROR(kLocalBridgeReleaseLog, "[LOCAL_BRIDGE] GitHub API returned status: {}", status);
        co_return err("GitHub API returned status: " + status);
    }
    VAM_CO_TRY(auto doc, read_release_document(answer->body));
    LocalBridgeRelease release{std::move(doc.tag_name), std::move(doc.name), std::move(doc.download_url),
                               std::move(doc.body)};
    VAM_LOG_INFO(kLocalBridgeReleaseLog, "[LOCAL_BRIDGE] Latest release found - Version: {}",
                 release.tag_name);
    co_return release;
}

[[nodiscard]] awaitable<Result<DownloadFile>> download_bridge_plugin(const HttpClient& http,
                                                                     std::string url) {
    DownloadFile file(".zip");
    HttpRequest request;
    request.body_file = file.path();
    request.url = std::move(url);
    request.headers = {{"User-Agent", kBridgeUserAgent}};
    request.timeout = kPluginDownloadTimeout;
    request.https_only = true;
    request.max_body_bytes = kHttpDownloadBodyCap;
    auto answer = co_await http.send_async(std::move(request));
    if (!answer.ok()) co_return err("Failed to download plugin: " + answer.error());
    if (!answer->is_success())
        co_return err("Failed to download plugin: the server answered " + http_status_text(answer->status));
    co_return std::move(file);
}

Status unpack_bridge_plugin(const std::filesystem::path& archive, const std::filesystem::path& plugin_dir,
                            const UnpackOptions& options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(plugin_dir, ec);
    if (ec) return err("Failed to create plugin directory: " + os_text(ec));

    auto opened = utils::ZipArchive::open_file(archive);
    if (!opened.ok()) {
        if (options.log_open_failure)
            VAM_LOG_ERROR(kLocalBridgeReleaseLog, "[LOCAL_BRIDGE] Failed to open zip archive: {}",
                          opened.error());
        return err("Failed to open zip archive: " + opened.error());
    }
    const utils::ZipArchive& zip = *opened;
    if (auto budget = utils::check_unpack_budget(zip, plugin_dir); !budget.ok())
        return err("Failed to read file from archive: " + budget.error());
    // Every entry is read to its end (sizes and CRC-32 checked) before anything is written.
    if (auto sound = zip.verify(); !sound.ok())
        return err("Failed to read file from archive: " + sound.error());

    const bool keep_config = fs::exists(plugin_dir / "config.json", ec);
    const std::string base = plugin_dir.string();
    for (std::size_t i = 0; i < zip.entry_count(); ++i) {
        auto entry = zip.entry(i);
        if (!entry.ok()) return err("Failed to read file from archive: " + entry.error());
        const std::string& name = entry->name;
        if (keep_config && ends_with(name, "config.json")) {
            if (options.log_config_skip)
                VAM_LOG_DEBUG(kLocalBridgeReleaseLog,
                              "[LOCAL_BRIDGE] Skipping config.json to preserve existing configuration");
            continue;
        }
        auto slash = name.find('/');
        std::string relative = slash == std::string::npos ? name : name.substr(slash + 1);
        if (relative.empty() || !utils::zip_path_is_contained(relative)) continue;

        // Paths in messages keep the archive's own "/" after the folder.
        const std::string shown = base + "/" + relative;
        if (entry->is_dir) {
            fs::create_directories(plugin_dir / relative, ec);
            if (ec) {
                if (options.folder_error_names_path)
                    return err("Failed to create directory " + shown + ": " + os_text(ec));
                return err("Failed to create directory: " + os_text(ec));
            }
            continue;
        }
        std::string target_rel = relative;
        if (options.arkapi_names && ends_with(lower(relative), ".dll")) target_rel += ".arkapi";
        fs::path target = plugin_dir / target_rel;
        const std::string target_shown = base + "/" + target_rel;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return err("Failed to create parent directory: " + os_text(ec));
        if (utils::link_below(plugin_dir, target))
            return err("Failed to create file " + target_shown + ": it lies behind a link");
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::error_code why(errno, std::generic_category());
            return err("Failed to create file " + target_shown + ": " + os_text(why));
        }
        auto copied = zip.read_entry(i, [&](std::string_view piece) -> Status {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (!out)
                return err("Failed to write file " + target_shown + ": " +
                           os_text({errno, std::generic_category()}));
            return {};
        });
        if (!copied.ok()) {
            if (copied.error().rfind("Failed to write file ", 0) == 0) return copied;
            return err("Failed to read file from archive: " + copied.error());
        }
        out.close();
        if (!out)
            return err("Failed to write file " + target_shown + ": " +
                       os_text({errno, std::generic_category()}));
    }
    return {};
}

}  // namespace vam
