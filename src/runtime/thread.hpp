#pragma once
// The plain threads the process owns outside the runtime's pools: a thread that runs one function,
// and the mark of the thread that made an object, for code that must know whether it runs there.
#include <functional>
#include <thread>

namespace vam {

class OwnedThread {
  public:
    OwnedThread() = default;
    // Starts fn at once; throws std::system_error when no thread can be made.
    explicit OwnedThread(std::function<void()> fn) : thread_(std::move(fn)) {}
    OwnedThread(OwnedThread&&) noexcept = default;
    OwnedThread& operator=(OwnedThread&&) noexcept = default;
    ~OwnedThread() {
        if (thread_.joinable()) thread_.join();
    }

    bool joinable() const { return thread_.joinable(); }
    bool is_current() const { return thread_.get_id() == std::this_thread::get_id(); }
    void join() { thread_.join(); }
    // Lets the thread end on its own: for a stop that runs on this very thread.
    void detach() { thread_.detach(); }

  private:
    std::thread thread_;
};

class ThreadMark {
  public:
    ThreadMark() : id_(std::this_thread::get_id()) {}
    bool is_current() const { return id_ == std::this_thread::get_id(); }

  private:
    std::thread::id id_;
};

}  // namespace vam
