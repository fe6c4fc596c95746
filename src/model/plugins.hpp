#pragma once
// Server plugins as the pages see them: one server's plugin listing, the servers that can take a
// plugin or already carry it, the plugins across all servers, and the per-server outcome of the
// commands that act on many servers at once.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"
#include "model/server_status.hpp"

namespace vam {

// One folder of a server's plugins folder.
struct ArkApiPlugin {
    std::string name;  // the folder's name
    std::string full_name;
    std::string description;
    std::string version;
    std::string min_api_version;
    bool has_config = false;
    std::string folder_path;
    bool operator==(const ArkApiPlugin&) const = default;
};

// A server that carries the plugin framework.
struct ServerWithArkApi {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    ServerStatus server_status = ServerStatus::Offline;
    std::optional<std::string> arkapi_version;  // from the framework's newest log
    bool operator==(const ServerWithArkApi&) const = default;
};

// Whether one server already has a plugin folder of a given name.
struct PluginPresence {
    std::string profile_uuid;
    std::string profile_name;
    bool exists = false;
    std::optional<std::string> existing_version;
    bool operator==(const PluginPresence&) const = default;
};

// One plugin folder name over all servers.
struct PluginSummary {
    std::string name;
    std::string full_name;
    std::uint64_t server_count = 0;
    bool operator==(const PluginSummary&) const = default;
};

// A server that carries one chosen plugin.
struct ServerWithPlugin {
    std::string profile_uuid;
    std::string profile_name;
    std::string install_path;
    ServerStatus server_status = ServerStatus::Offline;
    std::string plugin_version;
    std::optional<std::string> plugin_dll_name;
    bool operator==(const ServerWithPlugin&) const = default;
};

struct PluginFileConflict {
    std::string profile_uuid;
    std::string profile_name;
    std::string file_name;
    bool will_overwrite = false;
    bool operator==(const PluginFileConflict&) const = default;
};

// The outcome on one server of a command that acts on several.
struct PluginServerResult {
    std::string profile_uuid;
    std::string profile_name;  // "Unknown" when no profile has the UUID
    bool success = false;
    std::optional<std::string> error;
    bool operator==(const PluginServerResult&) const = default;
};

struct PluginCopyResult {
    std::string profile_uuid;
    std::string profile_name;
    bool success = false;
    std::optional<std::string> error;
    std::vector<std::string> files_copied;  // destination names, in copy order
    bool operator==(const PluginCopyResult&) const = default;
};

// One file of an unpacked plugin package, in archive order.
struct ExtractedPluginFile {
    std::string name;           // the entry's file name
    std::string relative_path;  // the entry's name as stored
    bool is_dll = false;
    std::uint64_t size = 0;  // uncompressed, as the archive records it
    bool operator==(const ExtractedPluginFile&) const = default;
};

// The package's description file, each key with its fallback.
struct ExtractedPluginInfo {
    std::string full_name;
    std::string description;
    std::string version;
    std::string min_api_version;
    bool operator==(const ExtractedPluginInfo&) const = default;
};

// A plugin package unpacked into a folder of its own for the installation to copy from.
struct ExtractedPluginPackage {
    std::string temp_path;
    bool has_parent_folder = false;
    std::optional<std::string> parent_folder_name;
    std::optional<std::string> suggested_folder_name;  // the first library's stem
    std::vector<ExtractedPluginFile> files;
    std::optional<ExtractedPluginInfo> plugin_info;
    bool operator==(const ExtractedPluginPackage&) const = default;
};

// The installation's outcome on one server.
struct PluginInstallResult {
    std::string profile_uuid;
    std::string profile_name;
    bool success = false;
    std::optional<std::string> error;
    bool skipped = false;
    bool operator==(const PluginInstallResult&) const = default;
};

// The removal's outcome on one server.
struct PluginRemovalResult {
    std::string profile_uuid;
    std::string profile_name;
    std::string server_status;  // read before acting; "Unknown" without a profile
    bool success = false;
    bool removed = false;
    bool skipped = false;
    bool save_world_attempted = false;
    bool unload_attempted = false;
    std::optional<std::string> error;
    bool operator==(const PluginRemovalResult&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ArkApiPlugin, "ArkApiPlugin", VAM_FIELD(name), VAM_FIELD(full_name), VAM_FIELD(description),
           VAM_FIELD(version), VAM_FIELD(min_api_version), VAM_FIELD(has_config), VAM_FIELD(folder_path));
VAM_RECORD(vam::ServerWithArkApi, "ServerWithArkApi", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(install_path), VAM_FIELD(server_status), VAM_FIELD(arkapi_version));
VAM_RECORD(vam::PluginPresence, "PluginPresence", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(exists), VAM_FIELD(existing_version));
VAM_RECORD(vam::PluginSummary, "PluginSummary", VAM_FIELD(name), VAM_FIELD(full_name),
           VAM_FIELD(server_count));
VAM_RECORD(vam::ServerWithPlugin, "ServerWithPlugin", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(install_path), VAM_FIELD(server_status), VAM_FIELD(plugin_version),
           VAM_FIELD(plugin_dll_name));
VAM_RECORD(vam::PluginFileConflict, "PluginFileConflict", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(file_name), VAM_FIELD(will_overwrite));
VAM_RECORD(vam::PluginServerResult, "PluginServerResult", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(success), VAM_FIELD(error));
VAM_RECORD(vam::PluginCopyResult, "PluginCopyResult", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(success), VAM_FIELD(error), VAM_FIELD(files_copied));
VAM_RECORD(vam::ExtractedPluginFile, "ExtractedPluginFile", VAM_FIELD(name), VAM_FIELD(relative_path),
           VAM_FIELD(is_dll), VAM_FIELD(size));
VAM_RECORD(vam::ExtractedPluginInfo, "ExtractedPluginInfo", VAM_FIELD(full_name), VAM_FIELD(description),
           VAM_FIELD(version), VAM_FIELD(min_api_version));
VAM_RECORD(vam::ExtractedPluginPackage, "ExtractedPluginPackage", VAM_FIELD(temp_path),
           VAM_FIELD(has_parent_folder), VAM_FIELD(parent_folder_name), VAM_FIELD(suggested_folder_name),
           VAM_FIELD(files), VAM_FIELD(plugin_info));
VAM_RECORD(vam::PluginInstallResult, "PluginInstallResult", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(success), VAM_FIELD(error), VAM_FIELD(skipped));
VAM_RECORD(vam::PluginRemovalResult, "PluginRemovalResult", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(server_status), VAM_FIELD(success), VAM_FIELD(removed), VAM_FIELD(skipped),
           VAM_FIELD(save_world_attempted), VAM_FIELD(unload_attempted), VAM_FIELD(error));

// The records of this file; their codecs are compiled once, in plugins.cpp.
// clang-format off
#define VAM_PLUGIN_RECORDS(X) \
    X(vam::ArkApiPlugin) \
    X(vam::ServerWithArkApi) \
    X(vam::PluginPresence) \
    X(vam::PluginSummary) \
    X(vam::ServerWithPlugin) \
    X(vam::PluginFileConflict) \
    X(vam::PluginServerResult) \
    X(vam::PluginCopyResult) \
    X(vam::ExtractedPluginFile) \
    X(vam::ExtractedPluginInfo) \
    X(vam::ExtractedPluginPackage) \
    X(vam::PluginInstallResult) \
    X(vam::PluginRemovalResult)
// clang-format on
VAM_PLUGIN_RECORDS(VAM_RECORD_EXTERN)
