#pragma once
// Starting another instance of the application: elevated (pkexec on POSIX, where present) or plain
// after a pause. The started process runs in a session of its own with no standard input, and
// outlives this one.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

Result<std::filesystem::path> current_working_dir();

// A started child that is not waited for by default.
struct DetachedChild {
    std::int64_t pid = -1;
};
// `program` without a folder is looked up on PATH; a missing program fails like a failed spawn.
Result<DetachedChild> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& working_dir);
// The child's exit code once it has ended (reaping it); none while it runs. A child ended by a
// signal answers 128 + the signal.
std::optional<int> child_exit_code(const DetachedChild& child);

// Starts `exe` with `args` after `delay`, through the system shell's sleep, so the caller can end
// first.
Result<DetachedChild> spawn_delayed_restart(const std::filesystem::path& exe, std::chrono::seconds delay,
                                            const std::filesystem::path& working_dir,
                                            const std::vector<std::string>& args = {});

}  // namespace vam::platform
