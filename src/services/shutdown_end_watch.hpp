#pragma once
// Waiting for the end of one graceful shutdown by its events: "shutdown_complete" and
// "shutdown_cancelled", each carrying the session id. Listening starts when the watch is made, before
// the caller begins or joins the shutdown, so a countdown cancelled at once still ends the wait. The
// session is named once it is known; ends of other sessions are ignored.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "runtime/runtime.hpp"

namespace vam {

enum class ShutdownEnd { Completed, Cancelled };

class ShutdownEndWatch {
  public:
    explicit ShutdownEndWatch(std::shared_ptr<ipc::EventHub> hub);
    ~ShutdownEndWatch();  // stops listening
    ShutdownEndWatch(const ShutdownEndWatch&) = delete;
    ShutdownEndWatch& operator=(const ShutdownEndWatch&) = delete;

    // The session whose end is awaited. Set it under the session registry's lock as the session is
    // joined or made, so an end announced right after is never missed.
    void watch(const std::string& session_id);
    // The end announced since the last look, if any; only the first end counts.
    std::optional<ShutdownEnd> take();
    // The end, as soon as one is announced, or none after `limit`.
    [[nodiscard]] awaitable<std::optional<ShutdownEnd>> wait(std::chrono::steady_clock::duration limit);

  private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the listeners, which may outlive a wait
    std::shared_ptr<ipc::EventHub> hub_;
    std::uint64_t complete_id_ = 0;
    std::uint64_t cancel_id_ = 0;
};

}  // namespace vam
