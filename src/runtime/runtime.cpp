#include "runtime/runtime.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

namespace vam {

namespace {
unsigned worker_count() {
    return std::max(2u, std::thread::hardware_concurrency());
}
// Blocking work includes long child processes (SteamCMD, copies), so the pool is generous.
constexpr unsigned kBlockingThreads = 32;
}  // namespace

Runtime& Runtime::get() {
    // Never destroyed: detached tasks may outlive main's locals. Its workers are stopped at exit,
    // before the logger is torn down, so no task logs into a destroyed logger.
    static Runtime* rt = [] {
        spdlog::default_logger_raw();
        auto* r = new Runtime();
        std::atexit([] { Runtime::get().stop(); });
        return r;
    }();
    return *rt;
}

Runtime::Runtime() : guard_(asio::make_work_guard(io_)), blocking_(kBlockingThreads) {
    for (unsigned i = 0; i < worker_count(); ++i) workers_.emplace_back([this] { io_.run(); });
}

void Runtime::stop() {
    guard_.reset();
    io_.stop();
    for (auto& t : workers_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    workers_.clear();
    blocking_.stop();
}

Runtime::~Runtime() {
    stop();
}

void report_task_exception(std::exception_ptr e, const char* what) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        spdlog::error("[RUNTIME] {} failed: {}", what, ex.what());
    } catch (...) {
        spdlog::error("[RUNTIME] {} failed with an unknown exception", what);
    }
}

awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(use_awaitable);
}

}  // namespace vam
