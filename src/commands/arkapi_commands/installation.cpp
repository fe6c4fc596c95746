// The framework's archive downloaded, checked and written into the Win64 folder, and the
// framework's files removed from it.
#include <fstream>

#include "commands/arkapi_commands/framework.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "services/alert_service.hpp"  // http_status_text
#include "services/http_client.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"

namespace vam::commands::arkapi_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kArkapiCommandsInstallationLog = "commands::arkapi_commands";
constexpr std::chrono::seconds kArkApiDownloadTimeout{300};
constexpr std::chrono::seconds kArkApiDownloadConnectTimeout{10};
constexpr std::string_view kPluginsPrefix = "ArkApi/Plugins/";

// Removed from the Win64 folder after ArkApi, in this order.
constexpr const char* kCoreItems[] = {"Lib",
                                      "logs",
                                      "msvcp140.dll",
                                      "msdia140.dll",
                                      "libssl-3-x64.dll",
                                      "AsaApiLoader.pdb",
                                      "AsaApiLoader.exe",
                                      "AsaApi.pdb",
                                      "libcrypto-3-x64.dll",
                                      "config.json"};

std::string os_text(const std::error_code& ec) {
    return platform::os_error_text(ec);
}

// Whether an entry's name stays inside the folder by Windows rules as well: no root, drive, UNC
// or stream colon, no ".." behind either kind of slash.
bool entry_name_is_safe(std::string_view name) {
    return utils::zip_path_is_contained(name) && name.find(':') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

struct PluginRule {
    bool keep_tree = false;                    // update mode over an existing ArkApi/Plugins
    const std::vector<std::string>* preserve;  // plugin folder names kept as they are
};

// Why an entry is not written, or none when it is.
enum class Skip { None, Unsafe, PluginTree, PreservedPlugin };

Skip skip_of(std::string_view name, const PluginRule& rule) {
    if (!entry_name_is_safe(name)) return Skip::Unsafe;
    if (rule.keep_tree && name.substr(0, kPluginsPrefix.size()) == kPluginsPrefix) return Skip::PluginTree;
    if (name.substr(0, kPluginsPrefix.size()) == kPluginsPrefix) {
        const std::string_view rest = name.substr(kPluginsPrefix.size());
        for (const auto& p : *rule.preserve)
            if (rest == p ||
                (rest.size() > p.size() && rest.substr(0, p.size()) == p && rest[p.size()] == '/'))
                return Skip::PreservedPlugin;
    }
    return Skip::None;
}

std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", \"" : "\"") + names[i] + "\"";
    return out + "]";
}

PluginRule decide_plugin_rule(const std::string& install_path, const std::vector<std::string>& preserve,
                              bool update_mode) {
    PluginRule rule{false, &preserve};
    std::error_code ec;
    if (update_mode) {
        rule.keep_tree = fs::exists(utils::arkapi_plugins_dir(install_path), ec);
        if (rule.keep_tree)
            VAM_LOG_INFO(kArkapiCommandsInstallationLog,
                         "[ARKAPI] Update mode: preserving existing plugin configurations");
        else
            VAM_LOG_INFO(kArkapiCommandsInstallationLog,
                         "[ARKAPI] Update mode: no existing plugins found, will install default plugins");
    } else if (!preserve.empty()) {
        VAM_LOG_INFO(kArkapiCommandsInstallationLog,
                     "[ARKAPI] Fresh installation: preserving specific plugins: {}", quoted_list(preserve));
    } else {
        VAM_LOG_INFO(kArkapiCommandsInstallationLog,
                     "[ARKAPI] Fresh installation: installing all files including default plugins");
    }
    return rule;
}

// Removes a folder with its content, or a file or link; links are never followed.
Status remove_item(const fs::path& path, bool as_folder) {
    std::error_code ec;
    if (as_folder)
        fs::remove_all(path, ec);
    else
        fs::remove(path, ec);
    const std::string shown = path.string();
    if (ec)
        return err((as_folder ? "Failed to remove directory " : "Failed to remove file ") + shown + ": " +
                   os_text(ec));
    if (as_folder)
        VAM_LOG_DEBUG(kArkapiCommandsInstallationLog, "[ARKAPI] Removed directory: {}", shown);
    else
        VAM_LOG_DEBUG(kArkapiCommandsInstallationLog, "[ARKAPI] Removed file: {}", shown);
    return {};
}

bool is_real_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// A config.json of another program stays; one of the framework's, or one that is no text, goes.
bool config_is_frameworks(const fs::path& path) {
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) return true;
    return text->find("ArkApi") != std::string::npos || text->find("AsaApi") != std::string::npos;
}

Status remove_framework_folder(const fs::path& arkapi, bool keep_plugins) {
    std::error_code ec;
    const auto st = fs::symlink_status(arkapi, ec);
    if (ec || st.type() == fs::file_type::not_found) return {};
    // A link is not followed: removed as a link, or left alone while the plugins are kept.
    if (fs::is_symlink(st)) return keep_plugins ? Status{} : remove_item(arkapi, false);
    if (!fs::is_directory(st)) return remove_item(arkapi, false);
    if (!keep_plugins) return remove_item(arkapi, true);
    std::vector<fs::path> entries;
    fs::directory_iterator it(arkapi, ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    for (const auto& entry : entries) {
        if (entry.filename() == "Plugins") {
            VAM_LOG_INFO(kArkapiCommandsInstallationLog,
                         "[ARKAPI] Preserving Plugins directory during update");
            continue;
        }
        VAM_TRY_VOID(remove_item(entry, is_real_folder(entry)));
    }
    return {};
}

}  // namespace

Result<ArkApiArchive> open_arkapi_archive(std::string bytes, std::string tag, const fs::path& win64) {
    auto opened = utils::ZipArchive::open_memory(std::move(bytes));
    Status sound = opened.ok() ? utils::check_unpack_budget(*opened, win64) : Status(err(opened.error()));
    // Every entry is read to its end (sizes and CRC-32 checked) before anything is written.
    if (sound.ok()) sound = opened->verify();
    if (!sound.ok()) {
        VAM_LOG_ERROR(kArkapiCommandsInstallationLog, "[ARKAPI] Failed to open zip archive: {}",
                      sound.error());
        return err("Failed to open zip archive: " + sound.error());
    }
    return ArkApiArchive{std::move(tag), std::move(opened).value()};
}

[[nodiscard]] awaitable<Result<ArkApiArchive>> download_arkapi_archive(ArkApiRelease release,
                                                                       std::string install_path) {
    VAM_LOG_INFO(kArkapiCommandsInstallationLog, "[ARKAPI] Downloading ArkAPI version: {}", release.tag_name);
    HttpRequest request;
    request.url = release.download_url;
    request.headers = {{"User-Agent", kArkApiUserAgent}};
    request.connect_timeout = kArkApiDownloadConnectTimeout;
    request.timeout = kArkApiDownloadTimeout;
    request.https_only = true;
    request.max_body_bytes = kHttpDownloadBodyCap;
    const HttpClient client;
    auto answer = co_await client.send_async(std::move(request));
    std::optional<std::string> failure;
    if (!answer.ok())
        failure = answer.error();
    else if (!answer->is_success())
        failure = "HTTP " + http_status_text(answer->status);
    if (failure) {
        VAM_LOG_ERROR(kArkapiCommandsInstallationLog, "[ARKAPI] Failed to download ArkAPI: {}", *failure);
        co_return err("Failed to download ArkAPI: " + *failure);
    }
    co_return co_await blocking(
        [body = std::move(answer->body), tag = release.tag_name, install_path]() mutable {
            return open_arkapi_archive(std::move(body), std::move(tag), utils::win64_dir(install_path));
        });
}

namespace {

// One entry the archive will write.
struct PlannedEntry {
    std::size_t index;
    utils::ZipEntryInfo info;
};

// Every target judged before the first write: a name that leaves the folder is skipped, a target
// behind a link refuses the whole archive. `quiet` leaves out the skip lines (a judgement ahead of
// the real one).
Result<std::vector<PlannedEntry>> plan_arkapi_entries(const fs::path& win64, const utils::ZipArchive& zip,
                                                      const PluginRule& rule, bool quiet) {
    const std::string base = win64.string() + utils::kPathSeparator;
    std::vector<PlannedEntry> planned;
    for (std::size_t i = 0; i < zip.entry_count(); ++i) {
        auto entry = zip.entry(i);
        if (!entry.ok()) return err("Failed to read file from archive: " + entry.error());
        const std::string& name = entry->name;
        const Skip skip = skip_of(name, rule);
        if (skip != Skip::None && quiet) continue;
        switch (skip) {
            case Skip::Unsafe:
                VAM_LOG_WARN(kArkapiCommandsInstallationLog,
                             "[ARKAPI] Skipping {}: it would land outside the Win64 folder", name);
                continue;
            case Skip::PluginTree:
                VAM_LOG_DEBUG(kArkapiCommandsInstallationLog,
                              "[ARKAPI] Skipping {} to preserve existing plugin configuration", name);
                continue;
            case Skip::PreservedPlugin:
                VAM_LOG_DEBUG(kArkapiCommandsInstallationLog,
                              "[ARKAPI] Skipping {} to preserve user's existing plugin", name);
                continue;
            case Skip::None:
                break;
        }
        // Judged without a folder entry's trailing slash, which would resolve a link it names.
        const std::string_view bare = std::string_view(name).substr(0, name.find_last_not_of('/') + 1);
        if (utils::link_below(win64, win64 / bare))
            return err("Failed to create file " + base + name + ": it lies behind a link");
        planned.push_back({i, std::move(entry).value()});
    }
    return planned;
}

}  // namespace

Status check_arkapi_archive_targets(const std::string& install_path, const ArkApiArchive& archive,
                                    bool update_mode) {
    static const std::vector<std::string> kNone;
    std::error_code ec;
    const PluginRule rule{update_mode && fs::exists(utils::arkapi_plugins_dir(install_path), ec), &kNone};
    auto planned = plan_arkapi_entries(utils::win64_dir(install_path), archive.zip, rule, true);
    if (!planned.ok()) return err(planned.take_error());
    return {};
}

Status write_arkapi_archive(const std::string& install_path, const ArkApiArchive& archive,
                            const std::vector<std::string>& preserve_plugins, bool update_mode) {
    const fs::path win64 = utils::win64_dir(install_path);
    const PluginRule rule = decide_plugin_rule(install_path, preserve_plugins, update_mode);
    const std::string base = win64.string() + utils::kPathSeparator;
    const utils::ZipArchive& zip = archive.zip;
    VAM_TRY(auto planned, plan_arkapi_entries(win64, zip, rule, false));

    std::error_code ec;
    if (!fs::exists(win64, ec)) {
        VAM_LOG_INFO(kArkapiCommandsInstallationLog,
                     "[ARKAPI] ShooterGame/Binaries/Win64 directory not found, creating it");
        fs::create_directories(win64, ec);
        if (ec) {
            VAM_LOG_ERROR(kArkapiCommandsInstallationLog, "[ARKAPI] Failed to create binaries directory: {}",
                          os_text(ec));
            return err("Failed to create ShooterGame/Binaries/Win64 directory: " + os_text(ec));
        }
    }
    for (const auto& p : planned) {
        const fs::path target = win64 / p.info.name;
        const std::string shown = base + p.info.name;
        if (p.info.is_dir) {
            fs::create_directories(target, ec);
            if (ec) return err("Failed to create directory " + shown + ": " + os_text(ec));
            continue;
        }
        VAM_TRY_VOID(utils::unpack_zip_entry(zip, p.index, target, shown));
    }
    VAM_LOG_INFO(kArkapiCommandsInstallationLog, "[ARKAPI] ArkAPI installed successfully - Version: {}",
                 archive.tag);
    return {};
}

Status uninstall_arkapi_files(const std::string& install_path, bool keep_plugins) {
    VAM_LOG_INFO(kArkapiCommandsInstallationLog, "[ARKAPI] Starting uninstall process - Preserve plugins: {}",
                 keep_plugins ? "true" : "false");
    const fs::path win64 = utils::win64_dir(install_path);
    VAM_TRY_VOID(remove_framework_folder(win64 / "ArkApi", keep_plugins));
    for (const char* item : kCoreItems) {
        const fs::path path = win64 / item;
        std::error_code ec;
        const auto st = fs::symlink_status(path, ec);
        if (ec || st.type() == fs::file_type::not_found) continue;
        const bool folder = fs::is_directory(st);
        if (!folder && std::string_view(item) == "config.json" && !fs::is_symlink(st) &&
            !config_is_frameworks(path))
            continue;
        VAM_TRY_VOID(remove_item(path, folder));
    }
    if (keep_plugins)
        VAM_LOG_INFO(kArkapiCommandsInstallationLog, "[ARKAPI] Core files removed (plugins preserved)");
    else
        VAM_LOG_INFO(kArkapiCommandsInstallationLog, "[ARKAPI] Uninstalled successfully");
    return {};
}

}  // namespace vam::commands::arkapi_commands
