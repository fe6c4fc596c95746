#pragma once
// The file work of the plugin update commands, for callers that already hold the profile list.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/plugins.hpp"
#include "model/profile.hpp"

namespace vam::commands::plugin_update_commands {

// A plugin folder's name, full name and version; none when its description file cannot be read
// or is no valid JSON (a folder without one is described by its name).
struct PluginFolderInfo {
    std::string name;
    std::string full_name;
    std::string version;
};
std::optional<PluginFolderInfo> read_plugin_info(const std::filesystem::path& folder);

// The copy's file work over an already read profile list: one record per target UUID, in order
// (blocking). The plugin name and the sources must have passed their checks.
std::vector<PluginCopyResult> copy_files_to_servers(const std::vector<Profile>& profiles,
                                                    const std::vector<std::string>& target_profile_uuids,
                                                    const std::string& plugin_name,
                                                    const std::vector<std::string>& source_file_paths,
                                                    bool use_arkapi_extension);

}  // namespace vam::commands::plugin_update_commands
