#include "runtime/periodic.hpp"

namespace vam {

awaitable<void> WakeSignal::sleep_for(std::chrono::steady_clock::duration d,
                                      const std::function<bool()>& keep_sleeping) {
    co_await asio::async_initiate<decltype(use_awaitable), void()>(
        [this, d, &keep_sleeping](auto handler) {
            // A wake may end the caller's frame (which holds this lambda) once the check below
            // is done: the timer is made from a copy.
            const auto duration = d;
            auto h = std::make_shared<decltype(handler)>(std::move(handler));
            auto wait = std::make_shared<Wait>();
            wait->resume = [h] {
                auto ex = asio::get_associated_executor(*h);
                asio::post(ex, [h]() mutable { (*h)(); });
            };
            // Until the check below is done, a wake cannot resume the caller: the caller's frame
            // (and `keep_sleeping` in it) would end while the check still reads it.
            std::unique_lock checking(wait->m);
            {
                std::lock_guard l(m_);
                std::erase_if(waits_, [](const std::weak_ptr<Wait>& w) { return w.expired(); });
                waits_.push_back(wait);
            }
            const bool keep = keep_sleeping();
            checking.unlock();
            if (!keep) return wait->fire();
            // The timer is never cancelled from another thread; after a wake it fires into nothing.
            auto timer = std::make_shared<asio::steady_timer>(Runtime::get().io(), duration);
            timer->async_wait([timer, wait](const boost::system::error_code&) { wait->fire(); });
        },
        use_awaitable);
}

void WakeSignal::wake() {
    std::vector<std::weak_ptr<Wait>> waits;
    {
        std::lock_guard l(m_);
        waits.swap(waits_);
    }
    for (auto& w : waits)
        if (auto wait = w.lock()) wait->fire();
}

void WakeSignal::Wait::fire() {
    std::function<void()> r;
    {
        std::lock_guard l(m);
        r.swap(resume);
    }
    if (r) r();
}

}  // namespace vam
