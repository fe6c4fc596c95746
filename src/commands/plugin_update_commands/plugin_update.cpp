// Plugin files across servers. Only the profiles' installations are touched: no running server is
// asked, stopped or checked before its files are replaced.
#include <algorithm>
#include <unordered_map>

#include "commands/plugin_update_commands.hpp"
#include "commands/plugin_update_commands/plugin_files.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "platform/utf8.hpp"
#include "services/plugins/plugin_info.hpp"
#include "services/plugins/plugin_profiles.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"

namespace vam::commands::plugin_update_commands {

namespace {

namespace fs = std::filesystem;
constexpr const char* kPluginUpdateCommandsPluginUpdateLog = "commands::plugin_update_commands";

// Sorts stably by the lower-cased form of `name_of`.
template <class T, class F>
void sort_by_lower_name(std::vector<T>& items, F name_of) {
    // Each key is computed once per item instead of at every comparison. It is taken from the item
    // while that is still whole: std::move is only a cast, and the pair is built after both
    // arguments have been evaluated.
    std::vector<std::pair<std::string, T>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) keyed.emplace_back(plugins::plugin_sort_key(name_of(item)), std::move(item));
    // Only the keys are compared, so T needs no ordering of its own, and names that differ in case
    // alone, such as "Foo" and "foo", tie and stay in the order they were found.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    items.clear();
    for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

// Every plugin folder of the servers carrying the framework, counted by exact name; the full name
// is the first one met.
std::vector<PluginSummary> summarise_plugins(const std::vector<Profile>& profiles) {
    // `index` maps a folder name to its position in `out`. Positions stay right while the vector
    // grows, but not once it is sorted, so the sort has to come after the last lookup.
    std::vector<PluginSummary> out;
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& p : profiles) {
        if (!plugins::has_asaapi_loader(p.install_path)) continue;
        std::error_code ec;
        // A plugins folder that is missing or cannot be opened sets `ec`, and the server adds
        // nothing to the summary; the other servers are still counted.
        fs::directory_iterator it(utils::arkapi_plugins_dir(p.install_path), ec);
        if (ec) continue;
        // The error_code form of increment throws nothing on a read error. The walk of this server
        // then ends, and what was counted up to that point stays counted.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::error_code kind_ec;
            // is_directory follows links, so a link to a folder counts as a plugin folder, while a
            // plain file or an entry that cannot be examined is passed over.
            if (!fs::is_directory(it->path(), kind_ec) || kind_ec) continue;
            if (plugins::is_install_staging_name(it->path().filename().string())) continue;
            auto info = read_plugin_info(it->path());
            if (!info) continue;
            // emplace leaves an existing entry alone, so `at` points to the first position given
            // to the name. With a plugin on three servers, the first visit stores it with a count
            // of 1 and the next two raise that same record to 2 and 3.
            auto [at, added] = index.emplace(info->name, out.size());
            if (added)
                out.push_back({info->name, info->full_name, 1});
            else
                ++out[at->second].server_count;
        }
    }
    sort_by_lower_name(out, [](const PluginSummary& s) -> const std::string& { return s.name; });
    return out;
}

// Unlike summarise_plugins, this keeps a server whose plugin folder is there but whose description
// file cannot be read; the version is then "Unknown". The plugin name is joined to a path here, so
// it must have passed check_plugin_name.
std::vector<ServerWithPlugin> servers_with_plugin(const std::vector<Profile>& profiles,
                                                  const std::string& plugin_name,
                                                  const ServerStatusService& status) {
    std::vector<ServerWithPlugin> out;
    for (const auto& p : profiles) {
        if (!plugins::has_asaapi_loader(p.install_path)) continue;
        const fs::path folder = utils::arkapi_plugins_dir(p.install_path) / plugin_name;
        if (!utils::metadata_readable(folder)) continue;
        auto info = read_plugin_info(folder);
        // A server the status service has no entry for is listed as Offline.
        out.push_back({p.uuid, p.name, p.install_path,
                       status.get_status(p.tracking_id).value_or(ServerStatus::Offline),
                       info ? info->version : "Unknown", plugins::first_plugin_dll(folder)});
    }
    sort_by_lower_name(out, [](const ServerWithPlugin& s) -> const std::string& { return s.profile_name; });
    return out;
}

// The name a copied file gets: a library gets ".arkapi" appended when the framework should load
// it from that name.
std::string destination_name(const std::string& file_name, bool use_arkapi_extension) {
    // With the flag set, "Foo.dll" becomes "Foo.dll.arkapi" if dll_stem recognises it as a
    // library. Other files, and every file when the flag is off, keep their names.
    if (use_arkapi_extension && plugins::dll_stem(file_name)) return file_name + ".arkapi";
    return file_name;
}

// Copies every source into one server's plugin folder, stopping at the first failure.
PluginCopyResult copy_into(const Profile& p, const std::string& plugin_name,
                           const std::vector<std::string>& sources, bool use_arkapi_extension) {
    // The record starts as a failure and turns into a success only after the last source. Files
    // copied before a failure stay in place and stay listed: if the second of three sources fails,
    // `files_copied` holds one name and the third is not tried.
    PluginCopyResult result{p.uuid, p.name, false, std::nullopt, {}};
    const fs::path dest = utils::arkapi_plugins_dir(p.install_path) / plugin_name;
    if (!utils::metadata_readable(dest)) {
        std::error_code ec;
        fs::create_directories(dest, ec);
        if (ec) {
            result.error = "Failed to create plugin directory: " + platform::os_error_text(ec);
            return result;
        }
    }
    for (const auto& source : sources) {
        // A source ending in a separator has an empty file name. check_source_path lets it
        // through, and it is reported here in each server's record.
        const std::string file_name = platform::decode_utf8_lossy(fs::path(source).filename().string());
        if (file_name.empty()) {
            result.error = "Invalid file path: " + source;
            return result;
        }
        const std::string target = destination_name(file_name, use_arkapi_extension);
        std::error_code ec;
        // A file already under the target name is replaced. Two sources with the same file name
        // share one target, so the later one wins.
        fs::copy_file(source, dest / target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            result.error = "Failed to copy '" + file_name + "': " + platform::os_error_text(ec);
            return result;
        }
        VAM_LOG_DEBUG(kPluginUpdateCommandsPluginUpdateLog,
                      "[PLUGIN-UPDATE] Copied '{}' to '{}' for server '{}'", file_name, target, p.name);
        // The name written to the server is recorded, including an appended ".arkapi", not the
        // name of the source.
        result.files_copied.push_back(target);
    }
    result.success = true;
    return result;
}

// A source whose file name would leave the plugin folder (or that climbs out of where it was
// named) is refused before any server is touched.
Status check_source_path(const std::string& source) {
    const fs::path path(source);
    const std::string name = path.filename().string();
    bool climbs = false;
    // Whole path components are compared, so "a..b.dll" is accepted while "/tmp/../a.dll" is
    // refused.
    for (const auto& part : path)
        if (part == "..") climbs = true;
    if (climbs || (!name.empty() && !utils::is_single_path_component(name)))
        return err("Invalid file name: " + source);
    return {};
}

}  // namespace

std::optional<PluginFolderInfo> read_plugin_info(const fs::path& folder) {
    // A path ending in a separator has no file name, so "Plugins/Foo/" takes "Foo" from its parent
    // path. A path without any folder name, such as "/", gives none.
    const fs::path last = folder.filename().empty() ? folder.parent_path().filename() : folder.filename();
    if (last.empty()) return std::nullopt;
    const std::string name = platform::decode_utf8_lossy(last.string());
    auto info = plugins::read_plugin_info_file(folder);
    switch (info.state) {
        case plugins::PluginInfoState::Missing:
            return PluginFolderInfo{name, name, "Unknown"};
        case plugins::PluginInfoState::Read:
            // A valid description file may lack either key: the folder's name stands in for the
            // full name and "Unknown" for the version.
            return PluginFolderInfo{name, info.keys.full_name.value_or(name),
                                    info.keys.version.value_or("Unknown")};
        default:
            return std::nullopt;
    }
}

std::vector<PluginCopyResult> copy_files_to_servers(const std::vector<Profile>& profiles,
                                                    const std::vector<std::string>& target_profile_uuids,
                                                    const std::string& plugin_name,
                                                    const std::vector<std::string>& source_file_paths,
                                                    bool use_arkapi_extension) {
    std::vector<PluginCopyResult> results;
    // Servers are independent: an unknown UUID or a failed copy yields its own record and the loop
    // goes on. A UUID given twice is copied twice and has two records.
    for (const auto& uuid : target_profile_uuids) {
        const Profile* p = plugins::find_plugin_profile(profiles, uuid);
        if (!p)
            results.push_back({uuid, "Unknown", false, "Profile not found: " + uuid, {}});
        else
            results.push_back(copy_into(*p, plugin_name, source_file_paths, use_arkapi_extension));
    }
    return results;
}

[[nodiscard]] awaitable<Result<std::vector<PluginSummary>>> get_all_plugins_across_servers(State<DbConn> db) {
    VAM_LOG_DEBUG(kPluginUpdateCommandsPluginUpdateLog, "[PLUGIN-UPDATE] Getting all plugins across servers");
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    // The job may capture locals by reference because it is awaited at once: the coroutine's
    // frame, which holds `profiles`, stays alive until the job is done.
    auto out = co_await blocking([&] { return summarise_plugins(profiles); });
    VAM_LOG_DEBUG(kPluginUpdateCommandsPluginUpdateLog,
                  "[PLUGIN-UPDATE] Found {} unique plugins across servers", out.size());
    co_return out;
}

[[nodiscard]] awaitable<Result<std::vector<ServerWithPlugin>>> get_servers_with_specific_plugin(
    std::string plugin_name, State<DbConn> db, State<ServerStatusService> status) {
    VAM_LOG_DEBUG(kPluginUpdateCommandsPluginUpdateLog, "[PLUGIN-UPDATE] Getting servers with plugin: {}",
                  plugin_name);
    // The name is checked before anything else, since servers_with_plugin makes a path from it.
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    auto out = co_await blocking([&] { return servers_with_plugin(profiles, plugin_name, *status); });
    VAM_LOG_DEBUG(kPluginUpdateCommandsPluginUpdateLog, "[PLUGIN-UPDATE] Found {} servers with plugin '{}'",
                  out.size(), plugin_name);
    co_return out;
}

[[nodiscard]] awaitable<Result<std::vector<PluginFileConflict>>> check_plugin_file_conflicts(
    std::vector<std::string> target_profile_uuids, std::string plugin_name,
    std::vector<std::string> file_names, State<DbConn> db) {
    VAM_LOG_INFO(kPluginUpdateCommandsPluginUpdateLog,
                 "[PLUGIN-UPDATE] Checking file conflicts for plugin '{}' on {} servers", plugin_name,
                 target_profile_uuids.size());
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    // One refused file name fails the whole command before any profile is read, so the names
    // joined to folders below have passed.
    for (const auto& name : file_names) VAM_CO_TRY_VOID(plugins::check_plugin_file_name(name));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    auto out = co_await blocking([&] {
        std::vector<PluginFileConflict> pairs;
        for (const auto& uuid : target_profile_uuids) {
            const Profile* p = plugins::find_plugin_profile(profiles, uuid);
            // Unknown UUIDs are left out of the answer, whereas copy_files_to_servers reports
            // them.
            if (!p) continue;
            const fs::path folder = utils::arkapi_plugins_dir(p->install_path) / plugin_name;
            // Each server found is paired with each name, whether or not the file exists: two
            // servers and three names give six records, told apart by `will_overwrite`. Names are
            // looked up exactly as given, without passing through destination_name.
            for (const auto& name : file_names)
                pairs.push_back({p->uuid, p->name, name, utils::metadata_readable(folder / name)});
        }
        return pairs;
    });
    const auto conflicts =
        std::count_if(out.begin(), out.end(), [](const PluginFileConflict& c) { return c.will_overwrite; });
    VAM_LOG_INFO(kPluginUpdateCommandsPluginUpdateLog, "[PLUGIN-UPDATE] Found {} potential file conflicts",
                 conflicts);
    co_return out;
}

[[nodiscard]] awaitable<Result<std::vector<PluginCopyResult>>> copy_plugin_files_to_servers(
    std::vector<std::string> target_profile_uuids, std::string plugin_name,
    std::vector<std::string> source_file_paths, bool use_arkapi_extension, State<DbConn> db,
    ipc::HeldWork work) {
    VAM_LOG_INFO(kPluginUpdateCommandsPluginUpdateLog,
                 "[PLUGIN-UPDATE] Copying {} files to {} servers for plugin '{}' (use_arkapi_extension: {})",
                 source_file_paths.size(), target_profile_uuids.size(), plugin_name, use_arkapi_extension);
    VAM_CO_TRY_VOID(plugins::check_plugin_name(plugin_name));
    // Sources are checked together up front, so a refused one fails the command with no file
    // copied, while later copy errors are confined to their server's record.
    for (const auto& source : source_file_paths) VAM_CO_TRY_VOID(check_source_path(source));
    VAM_CO_TRY(auto profiles, co_await plugins::read_plugin_profiles(db.ptr));
    auto out = co_await blocking([&] {
        return copy_files_to_servers(profiles, target_profile_uuids, plugin_name, source_file_paths,
                                     use_arkapi_extension);
    });
    // Only servers that received every file are marked finished; a partial copy is not.
    for (const auto& r : out)
        if (r.success) work.finish_owner(r.profile_uuid);
    const auto succeeded =
        std::count_if(out.begin(), out.end(), [](const PluginCopyResult& r) { return r.success; });
    // count_if gives a signed count, so the size is cast to a signed type before subtracting: five
    // records with three successes log two failures.
    VAM_LOG_INFO(kPluginUpdateCommandsPluginUpdateLog,
                 "[PLUGIN-UPDATE] Copy operation complete: {} succeeded, {} failed", succeeded,
                 static_cast<std::ptrdiff_t>(out.size()) - succeeded);
    co_return out;
}

[[nodiscard]] awaitable<Result<Json>> get_file_stat(std::string path) {
    // A missing file or a folder sets `ec` and comes back as an error instead of an exception.
    co_return co_await blocking([path]() -> Result<Json> {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (ec) return err("Failed to get file metadata: " + platform::os_error_text(ec));
        return Json{{"size", static_cast<std::uint64_t>(size)}};
    });
}

}  // namespace vam::commands::plugin_update_commands
