#include "main/event_loop.hpp"

#include <csignal>

#include "logging/log.hpp"

namespace vam {

EventLoop::EventLoop() : work_(asio::make_work_guard(io_)), signals_(io_, SIGINT, SIGTERM) {
    signals_.async_wait([this](const boost::system::error_code& ec, int signo) {
        if (ec) return;
        VAM_LOG_INFO("", "Received signal {}, shutting down", signo);
        request_exit(0);
    });
}

EventLoop::~EventLoop() {
    boost::system::error_code ignored;
    signals_.cancel(ignored);
}

void EventLoop::post(std::function<void()> fn) {
    asio::post(io_, std::move(fn));
    if (driver_) driver_->wake();
}

void EventLoop::set_driver(Driver driver) {
    driver_ = std::move(driver);
}

void EventLoop::request_exit(int code) {
    post([this, code] {
        if (exit_code_) return;
        exit_code_ = code;
        work_.reset();
        io_.stop();
        if (driver_) driver_->quit();
    });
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
