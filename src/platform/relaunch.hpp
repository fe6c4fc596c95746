#pragma once
// Starting another instance of the application: elevated (pkexec on POSIX, where present) or plain
// after a pause, the started process in a session of its own with no standard input, outliving
// this one; or the program run again in this very process, which keeps its id, its terminal and
// its parent (a service manager's watch among them).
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

// Whether `exe` can be run the way exec_in_place runs it, judged as the kernel will: a regular file
// that this process may execute, in a format the kernel runs (a program for this system, or a
// script whose `#!` line names an interpreter that passes the same check). The error is the reason
// it cannot.
Status runnable_program(const std::filesystem::path& exe);

// The program this process runs, held open from its start (close-on-exec), so that a restart can
// run that image again even once its file was replaced or removed; -1 when it cannot be held.
int hold_running_image();

// Replaces this process's program with `exe` run with `args` (`exe` is the first argument). Only the
// standard streams and the `kept` descriptors stay open in it; the signal mask is emptied, since
// the new program expects its signals delivered. Returns only when the program cannot be run.
Status exec_in_place(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::vector<int>& kept = {});
// The same with the image that hold_running_image held, `exe` still the first argument: what runs
// when `exe` could not.
Status exec_image_in_place(int running_image, const std::filesystem::path& exe,
                           const std::vector<std::string>& args, const std::vector<int>& kept = {});

// A secret for a program run by exec_in_place: a pipe holding it, whose read end is returned; its
// number goes to the program in an environment variable, so the secret is on no command line and
// in no environment that another user, or a child, could read.
Result<int> inheritable_secret(const std::string& secret);
// The secret of the descriptor named by `variable`, read and closed, the variable removed; none
// when the variable is not set or names no readable descriptor.
std::optional<std::string> take_inherited_secret(const char* variable);

// A listening socket handed to a program run by exec_in_place (a kept descriptor, named by
// `variable`): taken (close-on-exec again, the variable removed) when it is one; none otherwise.
std::optional<int> take_inherited_listener(const char* variable);

}  // namespace vam::platform
