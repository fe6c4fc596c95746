#pragma once
// The one asynchronous runtime: a pool of worker threads running an io_context for tasks and
// service loops, and a separate pool for blocking work (SQLite, curl, file copies, child processes),
// with a pool of its own for awaited HTTP exchanges.
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "runtime/asio.hpp"
#include "runtime/blocking_pool.hpp"

namespace vam {

class Runtime {
  public:
    // Created on first use; lives until the process ends.
    static Runtime& get();

    asio::io_context& io() { return io_; }
    asio::io_context::executor_type executor() { return io_.get_executor(); }
    BlockingPool& blocking_pool() { return blocking_; }
    // Awaited HTTP exchanges wait here, not on the blocking pool: a peer that holds its answers (a
    // slow Discord in a burst of clicks) would otherwise hold every blocking thread, and with them
    // every database call and command, until its time limits ran out.
    BlockingPool& exchange_pool() { return exchanges_; }
    // The wipe page's MySQL connections wait here, for the same reason: a server that does not
    // answer, or a host name that does not resolve, holds a thread up to the client's limits.
    BlockingPool& mysql_pool() { return mysql_; }
    // A second io_context with one thread of its own, started on first use, for a connection whose
    // reads must not wait in line behind the tasks: the Discord gateway, where a burst of frames is a
    // burst of clicks, each read only once the work of the clicks before it has had its turn.
    asio::io_context& reader_io();

    // The number of task workers the runtime starts with, for the program to set from the processors
    // it may use before anything touches the runtime; false (and no effect) once it exists.
    static bool set_worker_count(unsigned count);
    unsigned worker_count() const { return static_cast<unsigned>(workers_.size()); }

    // Stops the workers (used at exit and by tests that own a runtime).
    void stop();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

  private:
    Runtime();
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    BlockingPool blocking_;
    BlockingPool exchanges_;
    BlockingPool mysql_;
    std::vector<std::thread> workers_;
    asio::io_context reader_io_;
    asio::executor_work_guard<asio::io_context::executor_type> reader_guard_;
    std::once_flag reader_started_;
    std::thread reader_;
};

// Logs an exception that escaped a detached task; a task failure never ends the process.
void report_task_exception(std::exception_ptr e, const char* what);

// Runs a task detached on the runtime: nobody awaits it; an escaping exception is logged.
template <class T>
void spawn(awaitable<T> task, const char* what = "task") {
    asio::co_spawn(Runtime::get().io(), std::move(task), [what](std::exception_ptr e, auto&&...) {
        if (e) report_task_exception(e, what);
    });
}
inline void spawn(std::function<awaitable<void>()> fn, const char* what = "task") {
    asio::co_spawn(Runtime::get().io(), std::move(fn), [what](std::exception_ptr e) {
        if (e) report_task_exception(e, what);
    });
}

// Runs a blocking function on `pool` and resumes the awaiting task with its result. An exception
// thrown by fn is rethrown in the awaiting task.
template <class F>
[[nodiscard]] auto blocking_on(BlockingPool& pool, F fn) -> awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        co_await asio::async_initiate<decltype(use_awaitable), void(std::exception_ptr)>(
            [&pool, fn = std::move(fn)](auto handler) mutable {
                pool.post([fn = std::move(fn), h = std::move(handler)]() mutable {
                    std::exception_ptr ep;
                    try {
                        fn();
                    } catch (...) {
                        ep = std::current_exception();
                    }
                    auto ex = asio::get_associated_executor(h);
                    asio::dispatch(ex, [h = std::move(h), ep]() mutable { h(ep); });
                });
            },
            use_awaitable);
    } else {
        auto out = co_await asio::async_initiate<decltype(use_awaitable),
                                                 void(std::exception_ptr, std::optional<R>)>(
            [&pool, fn = std::move(fn)](auto handler) mutable {
                pool.post([fn = std::move(fn), h = std::move(handler)]() mutable {
                    std::exception_ptr ep;
                    std::optional<R> r;
                    try {
                        r.emplace(fn());
                    } catch (...) {
                        ep = std::current_exception();
                    }
                    auto ex = asio::get_associated_executor(h);
                    asio::dispatch(
                        ex, [h = std::move(h), ep, r = std::move(r)]() mutable { h(ep, std::move(r)); });
                });
            },
            use_awaitable);
        co_return std::move(*out);
    }
}

// Runs a blocking function on the blocking pool, as blocking_on does.
template <class F>
[[nodiscard]] auto blocking(F fn) -> awaitable<std::invoke_result_t<F>> {
    return blocking_on(Runtime::get().blocking_pool(), std::move(fn));
}

// Waits without holding a worker thread.
[[nodiscard]] awaitable<void> sleep_for(std::chrono::steady_clock::duration d);

// Runs a task to completion from synchronous code (tests, start-up); never call it from a worker.
template <class T>
T block_on(awaitable<T> task) {
    if constexpr (std::is_void_v<T>) {
        auto fut = asio::co_spawn(Runtime::get().io(), std::move(task), asio::use_future);
        fut.get();
    } else {
        // Through an optional, so that results without a default value (Result<T>) work too.
        auto wrapped = [](awaitable<T> t) -> awaitable<std::optional<T>> { co_return co_await std::move(t); };
        auto fut = asio::co_spawn(Runtime::get().io(), wrapped(std::move(task)), asio::use_future);
        return std::move(*fut.get());
    }
}

}  // namespace vam
