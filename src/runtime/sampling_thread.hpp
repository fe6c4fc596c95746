#pragma once
// A background sampling thread that the pages start and stop: one thread at a time, a running
// flag the thread checks between cycles, and a pause between cycles that a stop cuts short.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/result.hpp"

namespace vam {

class SamplingThread {
    struct Flag {
        std::mutex m;
        std::condition_variable wake;
        bool running = false;
    };

  public:
    // What the thread's body sees of its owner.
    class Pacer {
      public:
        explicit Pacer(std::shared_ptr<Flag> flag) : flag_(std::move(flag)) {}
        bool running() const;
        // Waits `period`, or until a stop clears the flag.
        void pause(std::chrono::milliseconds period) const;

      private:
        std::shared_ptr<Flag> flag_;
    };

    SamplingThread() = default;
    ~SamplingThread() { (void)stop(); }  // a thread left running would end the process
    SamplingThread(const SamplingThread&) = delete;
    SamplingThread& operator=(const SamplingThread&) = delete;

    bool running() const;
    // Starts `body` on a thread of its own unless one runs: true when it started, false when one was
    // already running, the system's reason when no thread could be made (the flag is then clear).
    Result<bool> start(std::function<void(const Pacer&)> body);
    // Clears the flag, wakes the thread and waits for it to end; the system's reason when the wait
    // fails. Stopping a thread that does not run does nothing.
    Status stop();

  private:
    std::mutex m_;  // start and stop, one at a time
    std::shared_ptr<Flag> flag_ = std::make_shared<Flag>();
    std::optional<std::thread> thread_;
};

}  // namespace vam
