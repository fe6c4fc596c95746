#include "runtime/runtime.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/task_failure_log.hpp"

namespace vam {

namespace {
// Blocking work includes long child processes (SteamCMD, copies), so the pool may grow large; it
// starts empty and gives back threads that have had nothing to do for a while. Idle threads are
// woken in turn, so the service loops' short jobs every second or so keep about one thread per second
// of idle time alive: a short idle time lets the pool shrink back to what the loops need.
constexpr unsigned kBlockingThreads = 32;
constexpr std::chrono::seconds kBlockingIdleTime{3};

std::atomic<unsigned> configured_workers{0};
std::atomic<bool> runtime_created{false};

// Tasks hand their blocking work to the blocking pool, so a few workers keep up with any number of
// them; more would only be idle threads on a machine with many processors.
constexpr unsigned kMaxWorkers = 8;

// How long an exit waits for the blocking work still running: a database call or a file write ends
// well within it; a transfer or a copy that does not is cut off, as a kill would.
constexpr std::chrono::seconds kStopWait{5};

unsigned initial_worker_count() {
    unsigned n = configured_workers.load();
    return std::clamp(n ? n : std::thread::hardware_concurrency(), 2u, kMaxWorkers);
}

void task_failure_to_stderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}
std::atomic<TaskFailureLog> task_failure_log{task_failure_to_stderr};
}  // namespace

Runtime& Runtime::get() {
    // Never destroyed: detached tasks may outlive main's locals. Its workers are stopped at exit,
    // before the logger is torn down, so no task logs into a destroyed logger.
    static Runtime* rt = [] {
        spdlog::default_logger_raw();
        runtime_created = true;
        auto* r = new Runtime();
        std::atexit([] { Runtime::get().stop(); });
        return r;
    }();
    return *rt;
}

Runtime::Runtime()
    : guard_(asio::make_work_guard(io_)),
      blocking_(kBlockingThreads, kBlockingIdleTime),
      exchanges_(kBlockingThreads, kBlockingIdleTime),
      mysql_(kBlockingThreads, kBlockingIdleTime),
      reader_guard_(asio::make_work_guard(reader_io_)) {
    for (unsigned i = 0, n = initial_worker_count(); i < n; ++i) workers_.emplace_back([this] { io_.run(); });
}

bool Runtime::set_worker_count(unsigned count) {
    if (runtime_created) return false;
    configured_workers = count;
    return true;
}

asio::io_context& Runtime::reader_io() {
    std::call_once(reader_started_, [this] { reader_ = std::thread([this] { reader_io_.run(); }); });
    return reader_io_;
}

bool Runtime::stop() {
    guard_.reset();
    io_.stop();
    for (auto& t : workers_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    workers_.clear();
    // Marks the reader as started, so that no use after the stop starts it again.
    std::call_once(reader_started_, [] {});
    reader_guard_.reset();
    reader_io_.stop();
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    blocking_.stop();
    exchanges_.stop();
    mysql_.stop();
    const auto until = std::chrono::steady_clock::now() + kStopWait;
    unsigned left = 0;
    for (BlockingPool* pool : {&blocking_, &exchanges_, &mysql_}) left += pool->wait_for_running(until);
    if (left == 0) return true;
    task_failure_log.load()("[RUNTIME] Stopped waiting at exit for " + std::to_string(left) +
                            " blocking job(s) still running");
    return false;
}

Runtime::~Runtime() {
    stop();
}

void report_task_exception(std::exception_ptr e, const char* what) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        task_failure_log.load()(std::string("[RUNTIME] ") + what + " failed: " + ex.what());
    } catch (...) {
        task_failure_log.load()(std::string("[RUNTIME] ") + what + " failed with an unknown exception");
    }
}

void set_task_failure_log(TaskFailureLog log) {
    task_failure_log.store(log ? log : task_failure_to_stderr);
}

namespace detail {
[[nodiscard]] awaitable<void> run_blocking(BlockingPool& pool, void (*run)(void*), void* job) {
    return asio::async_initiate<decltype(use_awaitable), void()>(
        [&pool, run, job](auto handler) {
            pool.post([run, job, h = std::move(handler)]() mutable {
                run(job);
                auto ex = asio::get_associated_executor(h);
                asio::dispatch(ex, [h = std::move(h)]() mutable { h(); });
            });
        },
        use_awaitable);
}

void run_blocking_job(void* job) {
    static_cast<BlockingJob*>(job)->run();
}

awaitable<void> await_blocking(BlockingPool& pool, std::unique_ptr<BlockingJob> job) {
    co_await run_blocking(pool, &run_blocking_job, job.get());
    if (job->error) std::rethrow_exception(job->error);
}
}  // namespace detail

void spawn(awaitable<void> task, const char* what) {
    asio::co_spawn(Runtime::get().io(), std::move(task), [what](std::exception_ptr e) {
        if (e) report_task_exception(e, what);
    });
}

void spawn(std::function<awaitable<void>()> fn, const char* what) {
    asio::co_spawn(Runtime::get().io(), std::move(fn), [what](std::exception_ptr e) {
        if (e) report_task_exception(e, what);
    });
}

[[nodiscard]] awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(use_awaitable);
}

}  // namespace vam
