#pragma once
// One running instance per name: the first process takes a lock file and listens on a Unix-domain
// socket beside it, in a folder only the user can enter; a later process finds the lock taken and
// sends its message to the first through the socket and reads its one-line answer. Only processes of
// the same user are heard.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "runtime/result.hpp"

namespace vam::platform {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is a folder of this user that no one
// else may enter, else a folder of that kind made under the temporary folder.
Result<std::filesystem::path> private_runtime_folder();

class InstanceGuard {
  public:
    // Answers a message with one line (without its end).
    using OnMessage = std::function<std::string(const std::string& message)>;

    // Takes the guard of `name` in `folder`, waiting up to `wait` while another process holds it.
    // Answers none when it is still held then. `on_message` runs on the guard's own thread.
    static Result<std::unique_ptr<InstanceGuard>> acquire(const std::filesystem::path& folder,
                                                          const std::string& name, OnMessage on_message,
                                                          std::chrono::milliseconds wait);

    // Sends one line to the holder of the guard and waits for its answer, which it returns; retries
    // while the holder is still setting up its socket.
    static Result<std::string> notify(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& message, std::chrono::milliseconds timeout);

    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    struct Impl;

  private:
    explicit InstanceGuard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vam::platform
