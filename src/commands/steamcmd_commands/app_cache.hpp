#pragma once
// SteamCMD's remembered state of the server app (its manifests and half-downloaded content), which a
// corrupted update leaves behind; clearing it makes the next run start the app afresh.
#include <string>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam::commands::steamcmd_commands {

// Deletes the app manifest, the workshop manifest and the downloading state folder, in that order;
// the first failure ends it. Nothing outside the SteamCMD folder is touched and no link is followed.
Status clear_steamcmd_app_cache_impl(const std::string& cache_directory);

}  // namespace vam::commands::steamcmd_commands
