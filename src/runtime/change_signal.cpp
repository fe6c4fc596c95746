#include "runtime/change_signal.hpp"

namespace vam {

void ChangeSignal::notify() {
    std::vector<Waiter> woken;
    {
        std::lock_guard l(m_);
        ++generation_;
        woken.swap(waiters_);
    }
    for (auto& w : woken) w.fire();
}

awaitable<void> ChangeSignal::wait(std::uint64_t seen, std::chrono::steady_clock::duration limit) {
    co_await asio::async_initiate<decltype(use_awaitable), void()>(
        [this, seen, limit](auto handler) {
            // A notify may resume the waiting task (and end its frame, which holds this lambda)
            // as soon as the waiter is listed below: what is read after that is a copy.
            const auto time_limit = limit;
            using Handler = decltype(handler);
            struct Once {
                std::mutex m;
                std::optional<Handler> h;
            };
            auto once = std::make_shared<Once>();
            once->h.emplace(std::move(handler));
            auto fire = [](const std::shared_ptr<Once>& once) {
                std::shared_ptr<Handler> h;
                {
                    std::lock_guard l(once->m);
                    if (!once->h) return;
                    h = std::make_shared<Handler>(std::move(*once->h));
                    once->h.reset();
                }
                auto ex = asio::get_associated_executor(*h);
                asio::post(ex, [h]() mutable { (*h)(); });
            };
            {
                std::unique_lock l(m_);
                if (generation_ != seen) {
                    l.unlock();
                    fire(once);
                    return;
                }
                // Waiters whose time ran out are gone: their entries are dropped as new ones come.
                if (waiters_.size() >= 32)
                    std::erase_if(waiters_, [](const Waiter& w) { return w.token.expired(); });
                std::weak_ptr<Once> weak = once;
                waiters_.push_back(Waiter{weak, [weak, fire] {
                                              if (auto o = weak.lock()) fire(o);
                                          }});
            }
            // Only the timer holds the waiter; once it has fired the entry above is expired.
            auto timer = std::make_shared<asio::steady_timer>(Runtime::get().io(), time_limit);
            timer->async_wait([timer, once, fire](const boost::system::error_code&) { fire(once); });
        },
        use_awaitable);
}

}  // namespace vam
