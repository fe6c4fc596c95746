/*
 * Defines plain records that report installations and lists the fields their JSON codecs handle. A
 * default-built record says nothing was found: flags are false, optionals and strings empty. A
 * field added to a struct has to be added to its VAM_RECORD list too, or the codec does not know
 * of it.
 */
#pragma once
// What is installed where: a dedicated server at a path, the shared server cache and SteamCMD.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct InstallationStatus {
    // The flags are independent: nothing here derives one from another, so the code that fills the
    // record keeps them consistent.
    bool is_installed = false;
    bool has_executable = false;
    bool has_server_files = false;
    std::string installation_path;
    bool operator==(const InstallationStatus&) const = default;
};

// Carries just the verdict and the uuid it belongs to, without the path or the separate file
// flags.
struct ProfileInstallationResult {
    std::string uuid;
    bool is_installed = false;
    bool operator==(const ProfileInstallationResult&) const = default;
};

struct ServerCacheInfo {
    bool exists = false;
    std::optional<std::uint64_t> version_timestamp;
    std::string cache_path;
    // Empty is distinct from 0.0, and the defaulted equality treats the two as different.
    std::optional<double> size_mb;
    bool has_executable = false;
    bool operator==(const ServerCacheInfo&) const = default;
};

struct SteamCmdInfo {
    bool exists = false;
    std::optional<std::string> version;
    std::optional<std::uint64_t> last_updated;
    // Can be absent, whereas the `cache_path` of ServerCacheInfo is a plain string and can only be
    // empty.
    std::optional<std::string> cache_path;
    std::optional<std::string> install_path;
    bool operator==(const SteamCmdInfo&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::InstallationStatus, "InstallationStatus", VAM_FIELD(is_installed), VAM_FIELD(has_executable),
           VAM_FIELD(has_server_files), VAM_FIELD(installation_path));
VAM_RECORD(vam::ProfileInstallationResult, "ProfileInstallationResult", VAM_FIELD(uuid),
           VAM_FIELD(is_installed));
VAM_RECORD(vam::ServerCacheInfo, "ServerCacheInfo", VAM_FIELD(exists), VAM_FIELD(version_timestamp),
           VAM_FIELD(cache_path), VAM_FIELD(size_mb), VAM_FIELD(has_executable));
VAM_RECORD(vam::SteamCmdInfo, "SteamCmdInfo", VAM_FIELD(exists), VAM_FIELD(version), VAM_FIELD(last_updated),
           VAM_FIELD(cache_path), VAM_FIELD(install_path));

// The records of this file; their codecs are compiled once, in steamcmd.cpp.
// clang-format off
#define VAM_STEAMCMD_RECORDS(X) \
    X(vam::InstallationStatus) \
    X(vam::ProfileInstallationResult) \
    X(vam::ServerCacheInfo) \
    X(vam::SteamCmdInfo)
// clang-format on
VAM_STEAMCMD_RECORDS(VAM_RECORD_EXTERN)
