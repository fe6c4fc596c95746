#pragma once
// Local named pipes ("\\.\pipe\NAME"): the client end of one connection, the server end that a
// plugin listens on, and the wait for a busy pipe. On POSIX a pipe is a Unix-domain stream socket
// named NAME in a folder of the user's own (mode 0700); the byte stream is the same.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace vam::platform {

inline constexpr std::string_view kPipePrefix = "\\\\.\\pipe\\";

// Why a pipe could not be opened. NotFound and Busy are the two cases a caller retries on.
enum class PipeOpenError { NotFound, Busy, Other };

struct PipeError {
    PipeOpenError kind = PipeOpenError::Other;
    std::string text;  // the system's description
};

// The folder that holds the pipes of this user; created private on first use. The variable
// VAM_PIPE_DIR overrides it (tests give each case a folder of its own).
Result<std::string> pipe_folder();

// One connected pipe. Every read and write takes a deadline; running past it fails with a text
// that contains "timed out".
class PipeStream {
  public:
    PipeStream(PipeStream&&) noexcept;
    PipeStream& operator=(PipeStream&&) noexcept;
    ~PipeStream();

    // Bytes read into buf (at most n); 0 at the end of the stream.
    Result<std::size_t> read_some(char* buf, std::size_t n, std::chrono::steady_clock::time_point deadline);
    Status write_all(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
    // Whether the process at the other end runs as the same user as this one.
    Result<bool> peer_is_same_user() const;
    void close();

    struct Impl;
    explicit PipeStream(std::unique_ptr<Impl> impl);

  private:
    std::unique_ptr<Impl> impl_;
};

// Opens the existing pipe at `path` ("\\.\pipe\NAME") for reading and writing.
struct PipeOpenResult {
    std::optional<PipeStream> stream;
    PipeError error;
};
PipeOpenResult open_pipe(std::string_view path);

// Waits until the pipe may accept a connection, at most `limit`. NotFound when it vanished,
// Other with "timed out" when the limit passed; none when it is worth trying again.
std::optional<PipeError> wait_pipe(std::string_view path, std::chrono::milliseconds limit);

// The listening end (the plugin's side, used by the fake game server).
class PipeListener {
  public:
    // Creates the pipe; replaces a stale one of the same name left by a process that ended.
    static Result<PipeListener> create(std::string_view path);
    PipeListener(PipeListener&&) noexcept;
    PipeListener& operator=(PipeListener&&) noexcept;
    ~PipeListener();  // removes the pipe

    // The next client, or none when the limit passed first.
    Result<std::optional<PipeStream>> accept(std::chrono::milliseconds limit);
    void close();

    struct Impl;

  private:
    explicit PipeListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vam::platform
