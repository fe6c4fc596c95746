// A plugin package unpacked into a private folder of the temporary folder, described for the
// installer page, and that folder removed again.
#include <algorithm>
#include <fstream>
#include <set>

#include "commands/plugin_installer_commands.hpp"
#include "commands/plugin_installer_commands/package.hpp"
#include "logging/log.hpp"
#include "model/pipe_events.hpp"  // new_request_id
#include "platform/os_error.hpp"
#include "services/plugins/plugin_info.hpp"
#include "utils/zip_archive.hpp"

namespace vam::commands::plugin_installer_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kPluginInstallerCommandsExtractionLog = "commands::plugin_installer_commands";

std::string os_text(const std::error_code& ec) {
    return platform::os_error_text(ec);
}

// The folder every extraction folder lies in, written with a trailing separator so that two
// spellings of it compare equal.
fs::path temp_root(std::error_code& ec) {
    fs::path root = fs::temp_directory_path(ec);
    return ec ? fs::path() : (root / "").lexically_normal();
}

bool is_uuid_v4(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return s[14] == '4' && std::string_view("89ab").find(s[19]) != std::string_view::npos;
}

// An entry the extraction never writes: a name that leaves the folder by the rules of either
// platform (root, drive or stream colon, NUL, ".." behind either slash), or a symbolic link.
bool entry_is_refused(const utils::ZipEntryInfo& e) {
    const std::string_view name = e.name;
    return e.is_link || !utils::zip_path_is_contained(name) || name.find(':') != std::string_view::npos ||
           name.find('\0') != std::string_view::npos;
}

std::string top_level_name(std::string_view name) {
    return std::string(name.substr(0, name.find('/')));
}

std::string file_name_of(std::string_view name) {
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The folder an entry lands in: both kinds of slash separate, as they do on Windows.
fs::path target_of(const fs::path& folder, std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return folder / fs::path(name).relative_path();
}

struct Listing {
    std::vector<std::size_t> kept;  // the entries written, in archive order
    std::vector<ExtractedPluginFile> files;
    std::set<std::string> top_level;
    std::optional<std::string> suggested;
};

Result<Listing> list_package(const utils::ZipArchive& zip) {
    Listing out;
    for (std::size_t i = 0; i < zip.entry_count(); ++i) {
        auto entry = zip.entry(i);
        if (!entry.ok()) return err("Failed to read file from archive: " + entry.error());
        if (entry_is_refused(*entry)) {
            VAM_LOG_WARN(kPluginInstallerCommandsExtractionLog,
                         "[PLUGIN-INSTALLER] Skipping archive entry {}: {}", entry->name,
                         entry->is_link ? "it is a link" : "it would land outside the extraction folder");
            continue;
        }
        if (auto opened = zip.open_check(i); !opened.ok())
            return err("Failed to read file from archive: " + opened.error());
        out.kept.push_back(i);
        if (auto top = top_level_name(entry->name); !top.empty()) out.top_level.insert(top);
        if (entry->is_dir) continue;
        ExtractedPluginFile file{file_name_of(entry->name), entry->name, false, entry->size};
        const auto stem = plugins::dll_stem(file.name);
        file.is_dll = stem.has_value();
        if (stem && !out.suggested) out.suggested = stem;
        out.files.push_back(std::move(file));
    }
    return out;
}

// Every kept entry read through to its end (sizes and checksums) before the first file is written:
// a damaged package leaves nothing half unpacked.
Status verify_package(const utils::ZipArchive& zip, const Listing& listing, const fs::path& folder) {
    auto budget = utils::check_unpack_budget(
        zip, folder, [](const utils::ZipEntryInfo& e) { return !entry_is_refused(e); });
    if (!budget.ok()) return err("Failed to read zip archive: " + budget.error());
    for (std::size_t i : listing.kept)
        if (auto read = zip.read_entry(i, [](std::string_view) -> Status { return {}; }); !read.ok())
            return err("Failed to read file data: " + read.error());
    return {};
}

Status write_package(const utils::ZipArchive& zip, const Listing& listing, const fs::path& folder) {
    for (std::size_t i : listing.kept) {
        VAM_TRY(auto entry, zip.entry(i));
        const fs::path target = target_of(folder, entry.name);
        const std::string shown = target.string();
        if (entry.is_dir) {
            std::error_code ec;
            fs::create_directories(target, ec);
            if (ec) return err("Failed to create directory " + shown + ": " + os_text(ec));
            continue;
        }
        VAM_TRY_VOID(utils::unpack_zip_entry(zip, i, target, shown));
    }
    return {};
}

ExtractedPluginInfo info_with_fallbacks(const plugins::PluginInfoKeys& keys) {
    return {keys.full_name.value_or("Unknown"), keys.description.value_or("No description available"),
            keys.version.value_or("Unknown"), keys.min_api_version.value_or("Unknown")};
}

// The top folder's description file first, then the one at the root; unusable ones are passed over.
std::optional<ExtractedPluginInfo> package_info(const fs::path& folder,
                                                const std::optional<std::string>& parent) {
    std::vector<fs::path> candidates;
    if (parent) candidates.push_back(folder / *parent);
    candidates.push_back(folder);
    for (const auto& at : candidates) {
        auto info = plugins::read_plugin_info_file(at);
        if (info.state == plugins::PluginInfoState::Read) return info_with_fallbacks(info.keys);
    }
    return std::nullopt;
}

Result<ExtractedPluginPackage> unpack(const std::string& zip_path, const fs::path& folder) {
    {
        std::ifstream probe(zip_path, std::ios::binary);
        if (!probe) return err("Failed to open zip file: " + platform::os_error_text(errno));
    }
    auto opened = utils::ZipArchive::open_file(zip_path);
    if (!opened.ok()) return err("Failed to read zip archive: " + opened.error());
    const utils::ZipArchive& zip = *opened;
    VAM_TRY(auto listing, list_package(zip));
    VAM_TRY_VOID(verify_package(zip, listing, folder));

    ExtractedPluginPackage out;
    out.temp_path = folder.string();
    const bool all_nested = std::all_of(listing.files.begin(), listing.files.end(), [](const auto& f) {
        return f.relative_path.find('/') != std::string::npos;
    });
    out.has_parent_folder = listing.top_level.size() == 1 && all_nested;
    if (out.has_parent_folder) out.parent_folder_name = *listing.top_level.begin();
    out.suggested_folder_name = listing.suggested;
    VAM_TRY_VOID(write_package(zip, listing, folder));
    out.files = std::move(listing.files);
    out.plugin_info = package_info(folder, out.parent_folder_name);
    return out;
}

Result<fs::path> make_extraction_folder() {
    std::error_code ec;
    const fs::path root = temp_root(ec);
    if (ec) return err("Failed to create temp directory: " + os_text(ec));
    fs::create_directories(root, ec);
    if (ec) return err("Failed to create temp directory: " + os_text(ec));
    const fs::path folder = root / (std::string(kExtractionPrefix) + new_request_id());
    // A fresh folder of our own only: one that already exists (or a link in its place) is not used.
    if (!fs::create_directory(folder, ec) || ec)
        return err("Failed to create temp directory: " +
                   (ec ? os_text(ec) : os_text(std::make_error_code(std::errc::file_exists))));
    // Shut to other users of a shared temporary folder, who could otherwise plant links in it.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return folder;
}

}  // namespace

Status check_extraction_folder(const std::string& path) {
    const fs::path p = fs::path(path).lexically_normal();
    const std::string name = p.filename().string();
    const std::string prefix = kExtractionPrefix;
    std::error_code ec;
    const fs::path root = temp_root(ec);
    const bool named = name.size() == prefix.size() + 36 && name.compare(0, prefix.size(), prefix) == 0 &&
                       is_uuid_v4(std::string_view(name).substr(prefix.size()));
    if (ec || !named || (p.parent_path() / "").lexically_normal() != root)
        return err("Not a plugin extraction folder: " + path);
    return {};
}

Result<ExtractedPluginPackage> unpack_plugin_package(const std::string& zip_path) {
    std::error_code ec;
    if (fs::status(zip_path, ec).type() == fs::file_type::not_found || ec)
        return err("Zip file not found: " + zip_path);
    VAM_TRY(fs::path folder, make_extraction_folder());
    auto unpacked = unpack(zip_path, folder);
    if (!unpacked.ok()) {
        // Nothing of a package that failed stays behind; links inside are removed, not followed.
        fs::remove_all(folder, ec);
        VAM_LOG_ERROR(kPluginInstallerCommandsExtractionLog, "[PLUGIN-INSTALLER] Extraction of {} failed: {}",
                      zip_path, unpacked.error());
        return unpacked;
    }
    VAM_LOG_INFO(
        kPluginInstallerCommandsExtractionLog,
        "[PLUGIN-INSTALLER] Extracted {} files. Has parent folder: {}, Parent: {}, Suggested name: {}",
        unpacked->files.size(), unpacked->has_parent_folder, unpacked->parent_folder_name.value_or("None"),
        unpacked->suggested_folder_name.value_or("None"));
    return unpacked;
}

[[nodiscard]] awaitable<Result<ExtractedPluginPackage>> extract_plugin_zip_to_temp(std::string zip_path) {
    VAM_LOG_INFO(kPluginInstallerCommandsExtractionLog, "[PLUGIN-INSTALLER] Extracting zip file: {}",
                 zip_path);
    co_return co_await blocking([&] { return unpack_plugin_package(zip_path); });
}

[[nodiscard]] awaitable<Status> cleanup_temp_extraction(std::string temp_path) {
    VAM_LOG_INFO(kPluginInstallerCommandsExtractionLog, "[PLUGIN-INSTALLER] Cleaning up temp directory: {}",
                 temp_path);
    co_return co_await blocking([&]() -> Status {
        VAM_TRY_VOID(check_extraction_folder(temp_path));
        std::error_code ec;
        const auto st = fs::symlink_status(temp_path, ec);
        if (st.type() == fs::file_type::not_found) return {};
        // Only the folder the extraction made: a link or a file in its place is left alone.
        if (ec || st.type() != fs::file_type::directory)
            return err("Not a plugin extraction folder: " + temp_path);
        fs::remove_all(temp_path, ec);
        if (ec) return err("Failed to remove temp directory: " + os_text(ec));
        return {};
    });
}

}  // namespace vam::commands::plugin_installer_commands
