/*
 * Start sets a shared flag and launches the thread, the body reads the flag through its Pacer, and
 * stop clears it, notifies and joins. Where both locks are taken, m_ comes before the flag's
 * mutex.
 */
#include "runtime/sampling_thread.hpp"

namespace vam {

bool SamplingThread::Pacer::running() const {
    std::lock_guard l(flag_->m);
    return flag_->running;
}

void SamplingThread::Pacer::pause(std::chrono::milliseconds period) const {
    std::unique_lock l(flag_->m);
    // The predicate is tested before sleeping, so a stop that came first ends the pause at once.
    flag_->wake.wait_for(l, period, [&] { return !flag_->running; });
}

bool SamplingThread::running() const {
    std::lock_guard l(flag_->m);
    return flag_->running;
}

Result<bool> SamplingThread::start(std::function<void(const Pacer&)> body) {
    std::lock_guard l(m_);
    {
        std::lock_guard f(flag_->m);
        if (flag_->running) return false;
        flag_->running = true;
    }
    try {
        if (thread_ && thread_->joinable()) thread_->detach();
        thread_.emplace([body = std::move(body), pacer = Pacer(flag_)] { body(pacer); });
    } catch (const std::exception& e) {
        // No thread: the flag must not claim one.
        std::lock_guard f(flag_->m);
        flag_->running = false;
        thread_.reset();
        return err(e.what());
    }
    return true;
}

Status SamplingThread::stop() {
    std::lock_guard l(m_);
    {
        // Released before the join, because the body needs this mutex to see the cleared flag; m_
        // stays held, so a concurrent start waits for the join.
        std::lock_guard f(flag_->m);
        flag_->running = false;
    }
    flag_->wake.notify_all();
    std::optional<std::thread> thread;
    thread.swap(thread_);
    if (thread && thread->joinable()) {
        try {
            thread->join();
        } catch (const std::exception& e) {
            return err(e.what());
        }
    }
    return {};
}

}  // namespace vam
