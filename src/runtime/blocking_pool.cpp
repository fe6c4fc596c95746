/*
 * Posted jobs enter one queue, and workers run them outside the mutex that guards the queue, the
 * counters and both thread lists. A worker left without work for the idle time moves its own
 * handle to finished_, and a later enqueue or the destructor joins it, since a thread cannot join
 * itself. After stop() new jobs are discarded.
 */
#include "runtime/blocking_pool.hpp"

#include <algorithm>

#include "runtime/thread_role.hpp"

namespace vam {

namespace {
thread_local bool thread_may_block = false;
}  // namespace

bool may_block_here() {
    return thread_may_block;
}

// Keeps the outer value, so the end of a nested scope does not clear the flag early.
MayBlockHere::MayBlockHere() : outer_(thread_may_block) {
    thread_may_block = true;
}

MayBlockHere::~MayBlockHere() {
    thread_may_block = outer_;
}

BlockingPool::BlockingPool(unsigned max_threads, std::chrono::steady_clock::duration idle_time)
    : max_threads_(std::max(1u, max_threads)), idle_time_(idle_time) {}

BlockingPool::~BlockingPool() {
    stop();
    std::unique_lock lock(mutex_);
    // A worker that leaves after this no longer finds its handle in threads_, so the loop below
    // joins it.
    std::list<std::thread> left = std::move(threads_);
    join_finished(lock);
    lock.unlock();
    for (auto& t : left)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

void BlockingPool::enqueue(std::unique_ptr<Job> job) {
    std::unique_lock lock(mutex_);
    if (stopped_) return;
    jobs_.push_back(std::move(job));
    join_finished(lock);
    // jobs_ already counts the new job: with one idle thread and one earlier job not yet picked
    // up, 1 < 2, so another thread starts.
    if (idle_ >= jobs_.size()) {
        wake_.notify_one();
    } else if (threads_.size() < max_threads_) {
        threads_.emplace_back([this] { work(); });
    }
}

void BlockingPool::work() {
    MayBlockHere role;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
            lock.unlock();
            job->run();
            // The job's captures are destroyed outside the lock and before running_ counts it as
            // ended.
            job.reset();
            lock.lock();
            if (--running_ == 0) job_ended_.notify_all();
            continue;
        }
        if (stopped_) break;
        ++idle_;
        const bool woken = wake_.wait_for(lock, idle_time_, [this] { return stopped_ || !jobs_.empty(); });
        --idle_;
        if (!woken) break;
    }
    // Leave: hand this thread's handle to whoever comes next, who joins it.
    const auto self = std::this_thread::get_id();
    auto it = std::find_if(threads_.begin(), threads_.end(), [self](auto& t) { return t.get_id() == self; });
    if (it != threads_.end()) {
        finished_.push_back(std::move(*it));
        threads_.erase(it);
    }
}

void BlockingPool::join_finished(std::unique_lock<std::mutex>& lock) {
    if (finished_.empty()) return;
    auto done = std::move(finished_);
    finished_.clear();
    lock.unlock();
    for (auto& t : done)
        if (t.joinable()) t.join();
    lock.lock();
}

void BlockingPool::stop() {
    std::deque<std::unique_ptr<Job>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Swapped out so that the dropped jobs are destroyed after the lock is released.
        dropped.swap(jobs_);
    }
    wake_.notify_all();
}

unsigned BlockingPool::wait_for_running(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    job_ended_.wait_until(lock, until, [this] { return running_ == 0; });
    return running_;
}

unsigned BlockingPool::threads() const {
    std::lock_guard lock(mutex_);
    return static_cast<unsigned>(threads_.size());
}

}  // namespace vam
