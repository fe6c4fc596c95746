/*
 * lock() either takes the free mutex or queues a callback that resumes the suspended task;
 * unlock() runs the oldest callback, and the resumed task gets a guard whose end calls unlock()
 * again.
 */
#include "runtime/async_mutex.hpp"

namespace vam {

awaitable<AsyncMutex::Guard> AsyncMutex::lock(std::function<void()> on_wait) {
    auto self = shared_from_this();
    co_await asio::async_initiate<decltype(use_awaitable), void()>(
        [self, &on_wait](auto handler) {
            auto resume = std::make_shared<decltype(handler)>(std::move(handler));
            auto wake = [resume] {
                auto ex = asio::get_associated_executor(*resume);
                // Posted even when the mutex was free, so the task never resumes inside its own
                // initiation or inside the releasing task's unlock().
                asio::post(ex, [resume] { (*resume)(); });
            };
            std::unique_lock l(self->m_);
            if (!self->held_) {
                self->held_ = true;
                l.unlock();
                wake();
                return;
            }
            self->waiters_.push_back(std::move(wake));
            l.unlock();
            if (on_wait) on_wait();
        },
        use_awaitable);
    co_return Guard(self);
}

void AsyncMutex::unlock() {
    std::function<void()> next;
    {
        std::lock_guard l(m_);
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        // held_ stays true through the handover, so a newcomer queues.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next();
}

}  // namespace vam
