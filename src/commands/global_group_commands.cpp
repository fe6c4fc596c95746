#include "commands/global_group_commands.hpp"

#include <algorithm>
#include <system_error>

#include "commands/whitelist_commands/support.hpp"
#include "logging/log.hpp"
#include "platform/os_error.hpp"
#include "utils/atomic_write.hpp"
#include "utils/global_groups.hpp"
#include "utils/ini_encoding.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"
#include "utils/unicode_names.hpp"

namespace vam::commands::global_group_commands {

namespace fs = std::filesystem;
using whitelist_commands::ListFileLog;

namespace {

constexpr const char* kGlobalGroupCommandsLog = "commands::global_group_commands";

bool found(const fs::path& p) {
    return utils::metadata_readable(p);
}

// A group's folder or file that is a link would take a save out of the groups' folder.
Status refuse_linked(const fs::path& file) {
    const fs::path root = file.parent_path().parent_path();
    if (utils::link_below(root, file))
        return err("Group folder or file is a link and is not written: " + file.string());
    return {};
}

// The cosmetic whitelist and the dynamic configuration: whole texts, kept as the pages send them.
Result<ipc::FileContentResult> read_group_text(const std::string& group, std::string_view file,
                                               const char* what) {
    VAM_TRY_VOID(validate_group_name(group));
    const fs::path path = utils::resolve_global_group_file(group, file);
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Reading {} from group '{}'", what, group);
    if (!found(path)) return ipc::FileContentResult{"", false};
    auto text = utils::read_file_utf8(path);
    if (!text.ok()) return err("Failed to read file: " + text.error());
    return ipc::FileContentResult{std::move(text).value(), true};
}

Status save_group_text(const std::string& group, std::string_view file, const char* what,
                       const std::string& content) {
    VAM_TRY_VOID(validate_group_name(group));
    const fs::path folder = utils::resolve_global_group_dir(group);
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Saving {} to group '{}' ({} bytes)", what, group,
                 content.size());
    const fs::path path = utils::join(folder, file);
    VAM_TRY_VOID(refuse_linked(path));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return err("Failed to create directory: " + platform::os_error_text(ec));
    if (auto w = utils::atomic_write_file(path, content, {.validation = utils::ContentValidation::Bytes});
        !w.ok())
        return err("Failed to write file: " + w.error());
    return {};
}

}  // namespace

Status validate_group_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return err("Group name must be between 1 and 64 characters");
    if (name.find("..") != std::string_view::npos || name.find_first_of("/\\") != std::string_view::npos)
        return err("Group name contains invalid characters");
    if (!utils::is_name_text(name))
        return err("Group name can only contain letters, numbers, underscores, and hyphens");
    // The character rule already keeps out what would leave the folder; the shared check says so.
    if (!utils::is_single_path_component(name)) return err("Group name contains invalid characters");
    return {};
}

Result<GlobalGroupInfo> create_global_group(std::string name) {
    VAM_TRY_VOID(validate_group_name(name));
    const fs::path folder = utils::resolve_global_group_dir(name);
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Creating global group '{}' at: {}", name,
                 folder.string());
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::not_found && !ec)
        return err("A group named '" + name + "' already exists");
    fs::create_directories(folder, ec);
    if (ec) return err("Failed to create group directory: " + platform::os_error_text(ec));
    for (std::string_view file :
         {whitelist_commands::kAllowedCheatersFile, whitelist_commands::kCosmeticWhitelistFile,
          whitelist_commands::kDynamicConfigFile})
        if (auto w = utils::write_file_plain(utils::join(folder, file), ""); !w.ok())
            return err("Failed to create file '" + std::string(file) + "': " + w.error());
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Successfully created global group '{}'", name);
    return GlobalGroupInfo{name, folder.string()};
}

Status rename_global_group(std::string old_name, std::string new_name) {
    VAM_TRY_VOID(validate_group_name(new_name));
    VAM_TRY_VOID(validate_group_name(old_name));
    const fs::path from = utils::resolve_global_group_dir(old_name);
    const fs::path to = utils::resolve_global_group_dir(new_name);
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Renaming global group '{}' to '{}'", old_name,
                 new_name);
    if (!found(from)) return err("Group '" + old_name + "' does not exist");
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found && !ec)
        return err("A group named '" + new_name + "' already exists");
    fs::rename(from, to, ec);
    if (ec) return err("Failed to rename group: " + platform::os_error_text(ec));
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Successfully renamed global group '{}' to '{}'",
                 old_name, new_name);
    return {};
}

Status delete_global_group(std::string name) {
    VAM_TRY_VOID(validate_group_name(name));
    const fs::path folder = utils::resolve_global_group_dir(name);
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Deleting global group '{}' at: {}", name,
                 folder.string());
    if (!found(folder)) return err("Group '" + name + "' does not exist");
    std::error_code ec;
    const auto entry = fs::symlink_status(folder, ec);
    if (!ec && entry.type() == fs::file_type::symlink) {
        // A group that is a link to a folder elsewhere: the link goes, the folder it names stays.
        fs::remove(folder, ec);
    } else if (!ec && entry.type() == fs::file_type::directory) {
        // Links inside are removed as links, never followed.
        fs::remove_all(folder, ec);
    } else if (!ec) {
        return err("Failed to delete group: '" + folder.string() + "' is not a folder");
    }
    if (ec) return err("Failed to delete group: " + platform::os_error_text(ec));
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Successfully deleted global group '{}'", name);
    return {};
}

Result<std::vector<GlobalGroupInfo>> list_global_groups() {
    const fs::path root(utils::kGlobalGroupsRoot);
    VAM_LOG_DEBUG(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Listing global groups from: {}", root.string());
    if (!found(root)) return std::vector<GlobalGroupInfo>{};
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return err("Failed to read directory '" + root.string() + "': " + platform::os_error_text(ec));
    std::vector<GlobalGroupInfo> groups;
    for (const fs::directory_iterator end; it != end;) {
        std::error_code type_ec;
        const std::string name = it->path().filename().string();
        if (it->is_directory(type_ec) && !type_ec && utils::is_valid_utf8(name))
            groups.push_back({name, it->path().string()});
        it.increment(ec);
        if (ec) return err("Failed to read directory entry: " + platform::os_error_text(ec));
    }
    std::vector<std::pair<std::string, GlobalGroupInfo>> keyed;
    keyed.reserve(groups.size());
    for (auto& g : groups) keyed.emplace_back(utils::lower_full(g.name), std::move(g));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    groups.clear();
    for (auto& [key, g] : keyed) groups.push_back(std::move(g));
    VAM_LOG_DEBUG(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Found {} global groups", groups.size());
    return groups;
}

Result<std::vector<std::string>> read_global_whitelist_data(std::string group_name) {
    VAM_TRY_VOID(validate_group_name(group_name));
    const fs::path path =
        utils::resolve_global_group_file(group_name, whitelist_commands::kAllowedCheatersFile);
    VAM_LOG_DEBUG(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Reading whitelist data from group '{}'",
                  group_name);
    auto list = whitelist_commands::read_list_file(path, ListFileLog::Quiet);
    if (!list.ok()) {
        VAM_LOG_ERROR(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] {}", list.error());
        return err(list.take_error());
    }
    return std::move(list->ids);
}

Status save_global_whitelist_data(std::string group_name, std::vector<std::string> ids) {
    VAM_TRY_VOID(validate_group_name(group_name));
    const fs::path path =
        utils::resolve_global_group_file(group_name, whitelist_commands::kAllowedCheatersFile);
    VAM_LOG_INFO(kGlobalGroupCommandsLog, "[GLOBAL-GROUP] Saving {} IDs to whitelist in group '{}'",
                 ids.size(), group_name);
    VAM_TRY_VOID(refuse_linked(path));
    return whitelist_commands::write_list_file(path, ids, ListFileLog::Quiet);
}

Result<ipc::FileContentResult> read_global_cosmetic_whitelist(std::string group_name) {
    return read_group_text(group_name, whitelist_commands::kCosmeticWhitelistFile, "cosmetic whitelist");
}

Status save_global_cosmetic_whitelist(std::string group_name, std::string content) {
    return save_group_text(group_name, whitelist_commands::kCosmeticWhitelistFile, "cosmetic whitelist",
                           content);
}

Result<ipc::FileContentResult> read_global_dynamic_config(std::string group_name) {
    return read_group_text(group_name, whitelist_commands::kDynamicConfigFile, "dynamic config");
}

Status save_global_dynamic_config(std::string group_name, std::string content) {
    return save_group_text(group_name, whitelist_commands::kDynamicConfigFile, "dynamic config", content);
}

}  // namespace vam::commands::global_group_commands
