#pragma once
// The file work of the plugin installer: the private folders packages are unpacked into, and the
// copy of an unpacked plugin that leaves out what the operator excluded.
#include <filesystem>
#include <set>
#include <string>

#include "model/plugins.hpp"
#include "runtime/result.hpp"

namespace vam::commands::plugin_installer_commands {

inline constexpr const char* kExtractionPrefix = "arkapi_plugin_";

// Whether `path` names an extraction folder: directly in the system temporary folder and named
// "arkapi_plugin_" and a version-4 UUID. It need not exist. The refusal is "Not a plugin
// extraction folder: " and the path.
Status check_extraction_folder(const std::string& path);

// Copies `source` into `destination` (made with its parents), leaving out every entry whose path
// relative to `root`, with "/" between components, is in `exclusions` (a folder with its content).
// Folders are recursed into and everything else copied as a file, replacing one there; the first
// failure ends the copy and what was copied stays.
Status copy_dir_with_exclusions(const std::filesystem::path& source, const std::filesystem::path& destination,
                                const std::set<std::string>& exclusions, const std::filesystem::path& root);

// Copies the plugin at `source` into `plugins_dir`/`folder_name`: into a staging folder beside it
// first, which replaces the old copy only once whole. A failed copy leaves the old copy as it was
// ("Failed to copy file ..."); an old copy that cannot be removed fails with "Failed to remove
// existing plugin: " and the cause. No staging folder outlives the call.
Status put_plugin_in_place(const std::filesystem::path& source, const std::set<std::string>& exclusions,
                           const std::filesystem::path& plugins_dir, const std::string& folder_name);

// The whole extraction of one package into a new extraction folder (blocking).
Result<ExtractedPluginPackage> unpack_plugin_package(const std::string& zip_path);

}  // namespace vam::commands::plugin_installer_commands
