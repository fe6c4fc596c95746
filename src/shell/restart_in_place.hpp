#pragma once
// A restart asked for while the application runs: once the exit has run its course, the process
// runs the program again in place (the process entry does it), keeping its id, its terminal, the
// page server's listening socket and the session token, so open pages go on and calls made
// meanwhile wait for the program run again. The program asked for is checked before the exit.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vam::shell {

// The environment variable naming the descriptor the restarted program reads its token from.
inline constexpr const char* kSessionTokenVariable = "VAM_SESSION_TOKEN_FD";
// The one naming the page server's listening socket, which it serves on instead of binding anew.
inline constexpr const char* kListenerVariable = "VAM_LISTENER_FD";

struct InPlaceRestart {
    std::filesystem::path exe;
    // The start options after the program; the process entry sets the port.
    std::vector<std::string> args;
};

class RestartInPlace {
  public:
    // The last request wins: an update asks for its new program after a plain restart was asked.
    void ask(InPlaceRestart restart) {
        std::lock_guard l(m_);
        asked_ = std::move(restart);
    }
    std::optional<InPlaceRestart> asked() const {
        std::lock_guard l(m_);
        return asked_;
    }

  private:
    mutable std::mutex m_;
    std::optional<InPlaceRestart> asked_;
};

}  // namespace vam::shell
