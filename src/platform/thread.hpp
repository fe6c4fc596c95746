#pragma once
// Threads with a chosen stack size, for work that needs more stack than the default gives, and the
// number of processors the calling thread may run on.
#include <cstddef>
#include <functional>
#include <memory>

#include "runtime/result.hpp"

namespace vam::platform {

inline constexpr std::size_t kLargeStackBytes = 8u * 1024u * 1024u;

class StackThread {
  public:
    // Starts fn on a new thread with the given stack size; the error is the system's reason.
    static Result<StackThread> start(std::size_t stack_bytes, std::function<void()> fn);

    StackThread(StackThread&&) noexcept;
    StackThread& operator=(StackThread&&) noexcept;
    ~StackThread();  // joins when still joinable

    // Waits for the thread; an exception that left fn is rethrown here.
    void join();
    bool joinable() const;

    struct Impl;

  private:
    explicit StackThread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Lowers the calling thread's scheduling priority below normal (background work that must not
// slow the servers down); a refusal is ignored.
void lower_current_thread_priority();

}  // namespace vam::platform
