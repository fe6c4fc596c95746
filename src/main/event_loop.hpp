#pragma once
// The main thread's loop: it runs work posted to it and ends on SIGINT or SIGTERM (exit code 0) or
// when asked to exit with a code. With a native window the toolkit's loop owns the main thread and
// runs the posted work through a driver.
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

    // A toolkit loop that runs on the main thread in place of this one: run() calls `poll` whenever
    // wake() was asked for and returns after quit().
    struct Driver {
        std::function<void(std::function<void()> poll)> run;
        std::function<void()> wake;
        std::function<void()> quit;
    };
    // Set before run(), from the main thread.
    void set_driver(Driver driver);

  private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::signal_set signals_;
    std::optional<int> exit_code_;
    std::optional<Driver> driver_;
};

}  // namespace vam
