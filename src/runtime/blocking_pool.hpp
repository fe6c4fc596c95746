#pragma once
// The pool that runs blocking work (SQLite, curl, file copies, child processes). It holds no thread
// while there is nothing to do: a job that finds no idle thread starts one, up to the limit, and a
// thread that has waited the idle time for work ends.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vam {

class BlockingPool {
  public:
    BlockingPool(unsigned max_threads, std::chrono::steady_clock::duration idle_time);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Queues fn (callable once, may be move-only); jobs beyond the limit wait for a free thread.
    template <class F>
    void post(F fn) {
        struct Holder final : Job {
            explicit Holder(F f) : fn(std::move(f)) {}
            void run() override { fn(); }
            F fn;
        };
        enqueue(std::make_unique<Holder>(std::move(fn)));
    }

    // Jobs not yet started are dropped, idle threads end, running jobs finish on their own.
    void stop();
    // Waits until no job runs or `until` comes, and returns the number of jobs still running.
    unsigned wait_for_running(std::chrono::steady_clock::time_point until);

    unsigned threads() const;
    unsigned max_threads() const { return max_threads_; }

  private:
    struct Job {
        virtual ~Job() = default;
        virtual void run() = 0;
    };
    void enqueue(std::unique_ptr<Job> job);
    void work();
    void join_finished(std::unique_lock<std::mutex>& lock);
    const unsigned max_threads_;
    const std::chrono::steady_clock::duration idle_time_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable job_ended_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::list<std::thread> threads_;
    std::vector<std::thread> finished_;  // threads that left on their own, joined by the next caller
    unsigned idle_ = 0;
    unsigned running_ = 0;
    bool stopped_ = false;
};

}  // namespace vam
