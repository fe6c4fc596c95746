#pragma once
// The main thread's loop: it runs work posted to it and ends on SIGINT or SIGTERM (exit code 0) or
// when asked to exit with a code. With a native window the toolkit's loop owns the main thread and
// runs the posted work through a driver.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/asio.hpp"

namespace vam {

class EventLoop {
  public:
    // Catches SIGINT and SIGTERM from here on, for the rest of the process: a signal that arrives
    // before run() ends the loop as soon as it starts, and any signal after the first joins the
    // exit already under way (also once the loop is gone) instead of ending the process at once.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs fn on the loop's thread. Any thread may call it.
    void post(std::function<void()> fn);
    // Ends the loop with this exit code. Any thread may call it; the first request wins.
    void request_exit(int code);
    // request_exit for callers that may outlive the loop (window callbacks, commands still running
    // while the process exits): once the loop is gone a call does nothing.
    std::function<void(int)> exit_requester();
    // Steps run once on the loop's thread when the exit begins, in the order added, before the loop
    // stops (the page server stops taking calls there). Add them before run().
    void on_exit(std::function<void()> step);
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
    struct Link {
        std::mutex m;
        EventLoop* loop = nullptr;
    };
    void wait_for_signal();
    void finish(int code);

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::signal_set signals_;
    std::optional<int> exit_code_;
    std::optional<Driver> driver_;
    std::vector<std::function<void()>> exit_steps_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
};

}  // namespace vam
