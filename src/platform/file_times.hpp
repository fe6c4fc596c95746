#pragma once
// When a file was made, where the file system keeps that.
#include <chrono>
#include <filesystem>

#include "runtime/result.hpp"

namespace vam::platform {

// The file's creation (birth) time when the file system records it, else its last modification
// time. The error is the system's reason when the file's attributes cannot be read.
Result<std::chrono::system_clock::time_point> file_creation_time(const std::filesystem::path& path);

}  // namespace vam::platform
