#pragma once
// Runs other programs (the system tools) as child processes: the arguments go to the program as
// given, never through a shell; stdout and stderr are captured and decoded as UTF-8 (U+FFFD for
// invalid bytes) and left untrimmed. A program that cannot be started (missing, not executable)
// fails like a failed spawn: the system's description and " (os error N)". Children end with the
// manager, however it ends.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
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

// One message of a child's output readers: a line of standard output or standard error (split at
// "\n", a trailing "\r" dropped, decoded as UTF-8 with U+FFFD for invalid bytes), or the end of one
// reader's stream.
struct ReaderMessage {
    enum class Kind { StdoutLine, StderrLine, ReaderFinished };
    Kind kind = Kind::ReaderFinished;
    std::string line;
};

// The receiving end of the readers' channel: unbounded, so a child writing much on one stream never
// stalls on a full pipe while the other is read. Dropping it stops the readers at their next line.
class OutputReceiver {
  public:
    enum class Wait { Message, TimedOut, Closed };
    struct Shared;

    explicit OutputReceiver(std::shared_ptr<Shared> shared, int readers);
    OutputReceiver(OutputReceiver&&) noexcept;
    OutputReceiver& operator=(OutputReceiver&&) noexcept;
    ~OutputReceiver();

    // Waits up to `limit` for the next message. Closed: every reader has gone and nothing is left.
    Wait receive(ReaderMessage& out, std::chrono::milliseconds limit);
    int readers_started() const { return readers_; }
    // Whether the next message was already taken from the channel: receive() then returns at once.
    bool message_in_hand() const { return !taken_.empty(); }

  private:
    std::shared_ptr<Shared> shared_;
    // Messages already taken from the channel in one go, handed out from here without its lock.
    std::deque<ReaderMessage> taken_;
    int readers_ = 0;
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
    // After stream_output() there is nothing left to read here: it only reaps the child.
    Result<ChildOutput> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Hands both pipes to one reader thread each, which send their lines into the returned channel
    // and end with ReaderFinished; the threads are never joined.
    Result<OutputReceiver> stream_output();
    // Whether the child has ended, without waiting for it; once it has, exit_code() tells how. The
    // ended child is reaped only by wait(), kill_group() or the destructor, so until then
    // kill_group() still reaches what it left running in its process group.
    Result<bool> try_wait();
    // The code of an ended child; none while it runs or when a signal ended it.
    std::optional<int> exit_code() const;
    // Kills the child and everything in its process group, and reaps it.
    Status kill_group();

    struct Impl;

  private:
    explicit ChildProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Kills every child started here that is not reaped yet, with everything in its process group: on
// the way out of the program (also run at exit), so no tool goes on working after the manager. A
// manager killed outright takes its children with it too (on POSIX their parent-death signal).
void end_child_processes();

// Starts the command and waits for it (with the command's own time-out).
Result<ChildOutput> run_child(const ChildCommand& cmd);

// Whether `program` would be found (as run_child looks for it) and may be run; nothing is started.
bool program_available(const std::string& program);

// Limits of a run whose output is handled line by line while it runs.
struct StreamLimits {
    // Longer than this in all: the child's group is killed.
    std::optional<std::chrono::milliseconds> total;
    // No line on either stream for longer than this: the same.
    std::optional<std::chrono::milliseconds> silence;
    // The longest wait for a message, so the exit and the limits are noticed this quickly.
    std::chrono::milliseconds tick{250};
};

struct StreamedRun {
    enum class End { Exited, TotalLimit, SilenceLimit, PollFailed };
    End end = End::Exited;
    std::optional<int> exit_code;  // when Exited: none when a signal ended the child
    std::string poll_error;        // when PollFailed
};

// Starts the command (a start failure is the error), hands every line to `on_line` on the calling
// thread as it arrives, and returns once the child has exited and both readers have finished, or
// when a limit is passed (the child's group is then killed and reaped).
Result<StreamedRun> run_streamed(const ChildCommand& cmd, const StreamLimits& limits,
                                 const std::function<void(const ReaderMessage&)>& on_line);

}  // namespace vam::platform
