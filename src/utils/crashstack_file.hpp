#pragma once
// The one rule for reading a server's crash stack, shared by the pages' command and the crash
// watcher: regular files only (a FIFO, device or link under the name is refused without waiting on
// it) and at most the first MiB, the rest marked as cut.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/shared_read.hpp"

namespace vam::utils {

inline constexpr std::uint64_t kCrashstackReadCap = 1024 * 1024;
inline constexpr const char* kCrashstackTruncatedNote = "\n... (truncated)";

inline Result<platform::FileHead> read_crashstack_head(const std::filesystem::path& path) {
    return platform::read_regular_file_head(path, kCrashstackReadCap);
}

}  // namespace vam::utils
