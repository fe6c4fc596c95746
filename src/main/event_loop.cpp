#include "main/event_loop.hpp"

#include <csignal>

#include "logging/log.hpp"

namespace vam {

namespace {

// Keeps SIGINT and SIGTERM caught until the process ends. Dropping the loop's own set would give
// both signals back their default action, so a second signal during the rest of the exit (the
// page server's last replies, the workers' end) would kill the process; this set is never
// dropped, and nothing reads it: signals that reach it are simply part of the exit under way.
void keep_stop_signals_caught() {
    static asio::io_context* const io = new asio::io_context;
    static asio::signal_set* const set = new asio::signal_set(*io, SIGINT, SIGTERM);
    (void)set;
}

}  // namespace

EventLoop::EventLoop() : work_(asio::make_work_guard(io_)), signals_(io_, SIGINT, SIGTERM) {
    link_->loop = this;
    wait_for_signal();
}

EventLoop::~EventLoop() {
    {
        std::lock_guard l(link_->m);
        link_->loop = nullptr;
    }
    keep_stop_signals_caught();
    boost::system::error_code ignored;
    signals_.cancel(ignored);
}

void EventLoop::wait_for_signal() {
    signals_.async_wait([this](const boost::system::error_code& ec, int signo) {
        if (ec) return;
        if (exit_code_) {
            VAM_LOG_INFO("", "Received signal {} while shutting down; the shutdown goes on", signo);
        } else {
            VAM_LOG_INFO("", "Received signal {}, shutting down", signo);
            finish(0);
        }
        wait_for_signal();
    });
}

void EventLoop::post(std::function<void()> fn) {
    asio::post(io_, std::move(fn));
    if (driver_) driver_->wake();
}

void EventLoop::set_driver(Driver driver) {
    driver_ = std::move(driver);
}

void EventLoop::on_exit(std::function<void()> step) {
    exit_steps_.push_back(std::move(step));
}

void EventLoop::request_exit(int code) {
    post([this, code] { finish(code); });
}

std::function<void(int)> EventLoop::exit_requester() {
    return [link = link_](int code) {
        std::lock_guard l(link->m);
        if (link->loop) link->loop->request_exit(code);
    };
}

void EventLoop::finish(int code) {
    if (exit_code_) return;
    exit_code_ = code;
    for (auto& step : exit_steps_) step();
    work_.reset();
    io_.stop();
    if (driver_) driver_->quit();
}

int EventLoop::run() {
    if (driver_) {
        driver_->run([this] { io_.poll(); });
    } else {
        io_.run();
    }
    return exit_code_.value_or(0);
}

}  // namespace vam
