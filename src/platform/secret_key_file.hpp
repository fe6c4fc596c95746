#pragma once
// The installation's secret key at rest. On POSIX the key is kept as it is in a file that only its
// owner may read or write; on Windows this is the one place that would wrap it with DPAPI, so that a
// copied file is useless on another account. Errors are the system's description and
// " (os error N)".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::platform {

// The key kept in the file; none when the file does not exist.
Result<std::optional<std::string>> read_secret_key_file(const std::filesystem::path& path);

// Keeps `key` in a new owner-only file at `path`. The file appears whole or not at all; when another
// connection or process created it first, its key is returned instead and `key` is dropped.
Result<std::string> create_secret_key_file(const std::filesystem::path& path, std::string_view key);

}  // namespace vam::platform
