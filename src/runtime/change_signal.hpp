#pragma once
// A wake-up call for tasks that look at shared state now and then: a waiter sleeps until its limit
// or until someone says the state changed, whichever comes first. The generation tells a waiter that
// a change came between its look and its wait, so no change is slept through.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/asio.hpp"
#include "runtime/runtime.hpp"

namespace vam {

class ChangeSignal {
  public:
    std::uint64_t generation() const {
        std::lock_guard l(m_);
        return generation_;
    }

    // Wakes every waiter now.
    void notify();

    // Returns at once when the generation is no longer `seen`, else at the next notify or after
    // `limit`. Compiled once (change_signal.cpp): its Asio initiation was written out in every batch.
    [[nodiscard]] awaitable<void> wait(std::uint64_t seen, std::chrono::steady_clock::duration limit);

  private:
    struct Waiter {
        std::weak_ptr<void> token;
        std::function<void()> fire;
    };
    mutable std::mutex m_;
    std::uint64_t generation_ = 0;
    std::vector<Waiter> waiters_;
};

}  // namespace vam
