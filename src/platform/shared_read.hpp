#pragma once
// Bounded reads of a file that another process holds open for writing (a running server's log).
// The file is opened so that the writer can go on writing, renaming and deleting it meanwhile.
#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

// At most `max_bytes` from `offset` on, with the file's size taken once at open (bytes the writer
// appends during the read are not read). An offset at or beyond the end gives no bytes. A read that
// fails midway returns the bytes read so far. Errors are the system's description and
// " (os error N)".
Result<std::string> read_file_range_shared(const std::filesystem::path& path, std::uint64_t offset,
                                           std::uint64_t max_bytes);

}  // namespace vam::platform
