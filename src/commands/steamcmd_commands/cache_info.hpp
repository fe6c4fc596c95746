#pragma once
// What the shared server cache holds and whether it is fresh enough to copy from, and the folder
// picker the pages use to choose the cache directory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "model/steamcmd.hpp"
#include "runtime/result.hpp"
#include "shell/window_shell.hpp"

namespace vam::commands::steamcmd_commands {

using vam::ServerCacheInfo;

// A server cache older than this (25 hours since its "version.txt") is downloaded again.
inline constexpr std::uint64_t kServerCacheMaxAgeSeconds = 90000;

// Total size of the files below `folder`. Links to files count as those files; links to folders
// are not entered, so a cycle of links cannot trap the walk. Only an unlistable top folder fails.
Result<std::uint64_t> directory_size_bytes(const std::filesystem::path& folder);

// "version.txt" content as a timestamp: trimmed, an optional "+", then decimal digits only.
std::optional<std::uint64_t> parse_version_timestamp(std::string_view text);

ServerCacheInfo get_server_cache_info_impl(const std::string& cache_directory);
// `now` in whole seconds since the epoch.
bool server_cache_update_needed_at(const ServerCacheInfo& info, std::int64_t now);

}  // namespace vam::commands::steamcmd_commands
