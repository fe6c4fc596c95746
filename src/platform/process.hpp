#pragma once
// The running program itself: where its executable lies and which folder it works in.
#include <filesystem>

#include "runtime/result.hpp"

namespace vam::platform {

// Absolute path of the running executable: the path that names it now. Once its file was replaced
// by a rename or removed, that is the path it was started from (where a rebuilt program now lies).
Result<std::filesystem::path> current_exe_path();

// Makes `dir` the process's current directory.
Status set_current_dir(const std::filesystem::path& dir);

}  // namespace vam::platform
