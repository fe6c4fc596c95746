#pragma once
// Runs other programs (the system tools) as child processes: the arguments go to the program as
// given, never through a shell; stdout and stderr are captured and decoded as UTF-8 (U+FFFD for
// invalid bytes) and left untrimmed. A program that cannot be started (missing, not executable)
// fails like a failed spawn: the system's description and " (os error N)".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

struct ChildCommand {
    ChildCommand() = default;
    ChildCommand(std::string program_, std::vector<std::string> args_ = {})
        : program(std::move(program_)), args(std::move(args_)) {}

    // A name without a folder is looked up on PATH (the child's PATH when `env` sets one).
    std::string program;
    std::vector<std::string> args;
    std::optional<std::filesystem::path> working_dir;
    // Added to (or replacing entries of) the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    // When set, a child still running after this long is killed with everything it started.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ChildOutput {
    // The exit code; absent when the child was ended by a signal (or killed on time-out).
    std::optional<int> exit_code;
    std::string stdout_text;
    std::string stderr_text;
    bool timed_out = false;

    bool success() const { return !timed_out && exit_code && *exit_code == 0; }
};

// A started child whose output is being captured.
class ChildProcess {
  public:
    static Result<ChildProcess> start(const ChildCommand& cmd);

    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();  // kills and reaps a child that was never waited for

    std::int64_t pid() const;
    // Asks the child to end (SIGTERM on POSIX).
    Status terminate();
    // Reads all output until the child has closed it, then reaps the child. With a time-out the
    // child's process group is killed when it runs longer, and `timed_out` is set.
    Result<ChildOutput> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    struct Impl;

  private:
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Starts the command and waits for it (with the command's own time-out).
Result<ChildOutput> run_child(const ChildCommand& cmd);

}  // namespace vam::platform
