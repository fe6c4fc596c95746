#pragma once
// The one asynchronous runtime: a pool of worker threads running an io_context for tasks and
// service loops, and a separate pool for blocking work (SQLite, curl, file copies, child processes),
// with a pool of its own for awaited HTTP exchanges.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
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

    // Stops the workers, drops the blocking work not yet started and waits a bounded time for the
    // blocking work still running, which would otherwise run on while the program's static objects
    // are destroyed. False when some still runs (logged): the process must then end without
    // destroying them. Used at exit.
    bool stop();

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

// Runs a task detached on the runtime: nobody awaits it; an escaping exception is logged. The
// task forms are compiled once (runtime.cpp): Asio's spawning machinery, written out in every
// file that starts a task, was a second or two of each of their batches.
void spawn(awaitable<void> task, const char* what = "task");
void spawn(std::function<awaitable<void>()> fn, const char* what = "task");
template <class T>
void spawn(awaitable<T> task, const char* what = "task") {
    asio::co_spawn(Runtime::get().io(), std::move(task), [what](std::exception_ptr e, auto&&...) {
        if (e) report_task_exception(e, what);
    });
}

namespace detail {
// Runs run(job) on `pool` and resumes the awaiting task after it; run must not throw. This is the
// part of blocking_on that does not depend on the function, compiled once (runtime.cpp): written
// out for each of the hundreds of calls, its Asio machinery was a good part of the build.
[[nodiscard]] awaitable<void> run_blocking(BlockingPool& pool, void (*run)(void*), void* job);

// A blocking function behind one interface, so that the task awaiting it is one coroutine for
// each result type (and one, compiled once, for none) rather than one for each of the hundreds of
// functions: each such coroutine was a good part of its file's compile time.
struct BlockingJob {
    virtual ~BlockingJob() = default;
    // Runs the function and destroys it; an exception it throws is kept in `error`.
    virtual void run() noexcept = 0;
    std::exception_ptr error;
};
template <class R>
struct BlockingResultJob : BlockingJob {
    std::optional<R> out;
};
template <class R, class F>
struct BlockingFunction final : std::conditional_t<std::is_void_v<R>, BlockingJob, BlockingResultJob<R>> {
    explicit BlockingFunction(F f) : fn(std::move(f)) {}
    void run() noexcept override {
        try {
            auto f = std::move(fn);
            if constexpr (std::is_void_v<R>)
                f();
            else
                this->out.emplace(f());
        } catch (...) {
            this->error = std::current_exception();
        }
    }
    F fn;
};
// Runs a BlockingJob (the run of run_blocking).
void run_blocking_job(void* job);
[[nodiscard]] awaitable<void> await_blocking(BlockingPool& pool, std::unique_ptr<BlockingJob> job);
template <class R>
[[nodiscard]] awaitable<R> await_blocking(BlockingPool& pool, std::unique_ptr<BlockingResultJob<R>> job) {
    co_await run_blocking(pool, &run_blocking_job, static_cast<BlockingJob*>(job.get()));
    if (job->error) std::rethrow_exception(job->error);
    co_return std::move(*job->out);
}
}  // namespace detail

// Runs a blocking function on `pool` and resumes the awaiting task with its result. An exception
// thrown by fn is rethrown in the awaiting task. fn runs and is destroyed on the pool's thread.
template <class F>
[[nodiscard]] auto blocking_on(BlockingPool& pool, F fn) -> awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    using Job = std::conditional_t<std::is_void_v<R>, detail::BlockingJob, detail::BlockingResultJob<R>>;
    return detail::await_blocking(pool,
                                  std::unique_ptr<Job>(new detail::BlockingFunction<R, F>(std::move(fn))));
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
