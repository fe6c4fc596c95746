#pragma once
// The main thread's loop while the application runs without a window: it runs work posted to it
// and ends on SIGINT or SIGTERM (exit code 0) or when asked to exit with a code.
#include <functional>
#include <optional>

#include "runtime/asio.hpp"

namespace vam {

class EventLoop {
public:
    // Catches SIGINT and SIGTERM from here on; a signal that arrives before run() ends the loop as
    // soon as it starts.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs fn on the loop's thread. Any thread may call it.
    void post(std::function<void()> fn);
    // Ends the loop with this exit code. Any thread may call it; the first request wins.
    void request_exit(int code);
    // Runs on the calling thread until the loop ends; returns the exit code.
    int run();

    asio::io_context& io() { return io_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::signal_set signals_;
    std::optional<int> exit_code_;
};

}  // namespace vam
