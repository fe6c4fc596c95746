#pragma once
// A mutex for tasks: a task that finds it held is suspended, not its thread, and the waiting tasks
// take it in the order they asked for it. Asio has none of its own.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "runtime/asio.hpp"

namespace vam {

class AsyncMutex : public std::enable_shared_from_this<AsyncMutex> {
  public:
    // Holds the mutex until it is destroyed or released.
    class Guard {
      public:
        Guard() = default;
        explicit Guard(std::shared_ptr<AsyncMutex> m) : m_(std::move(m)) {}
        Guard(Guard&& o) noexcept : m_(std::move(o.m_)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                release();
                m_ = std::move(o.m_);
            }
            return *this;
        }
        ~Guard() { release(); }
        void release() {
            if (auto m = std::move(m_)) m->unlock();
        }
        bool holds() const { return m_ != nullptr; }

      private:
        std::shared_ptr<AsyncMutex> m_;
    };

    // Only through make_shared: a guard keeps its mutex alive.
    static std::shared_ptr<AsyncMutex> make() { return std::make_shared<AsyncMutex>(); }

    // Takes the mutex, waiting for the holders before it. `on_wait` runs once, before the wait, when
    // the mutex is held by someone else.
    // Compiled once (async_mutex.cpp): its Asio initiation was written out in every batch.
    [[nodiscard]] awaitable<Guard> lock(std::function<void()> on_wait = {});

    bool held() const {
        std::lock_guard l(m_);
        return held_;
    }

  private:
    // Passes the mutex straight to the first waiter, so nobody can slip in between.
    void unlock();

    mutable std::mutex m_;
    bool held_ = false;
    std::deque<std::function<void()>> waiters_;
};

}  // namespace vam
