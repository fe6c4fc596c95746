#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "../support/thread_id.hpp"
#include "runtime/start_here.hpp"
#include "runtime/thread_role.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
// Threads are read through testing::current_thread_id: an optimised coroutine may keep a reading of
// std::this_thread::get_id across a co_await that moved it to another thread.

struct Ended {
    std::promise<std::exception_ptr> p;
    std::future<std::exception_ptr> f = p.get_future();
    auto handler() {
        return [this](std::exception_ptr e) { p.set_value(e); };
    }
    bool ready() { return f.wait_for(0s) == std::future_status::ready; }
    std::exception_ptr get() {
        EXPECT_EQ(f.wait_for(30s), std::future_status::ready);
        return f.get();
    }
};

TEST(StartHere, ATaskThatNeverWaitsEndsOnTheCallingThreadBeforeStartHereReturns) {
    const auto caller = testing::current_thread_id();
    std::thread::id ran_on;
    std::thread::id ended_on;
    Ended ended;
    auto body = [&]() -> awaitable<void> {
        ran_on = testing::current_thread_id();
        // Handing work to its own executor stays here too while the first steps last.
        co_await asio::post(co_await asio::this_coro::executor, use_awaitable);
    };
    start_here(body(), [&](std::exception_ptr e) {
        ended_on = testing::current_thread_id();
        ended.p.set_value(e);
    });
    ASSERT_TRUE(ended.ready());
    EXPECT_EQ(ended.get(), nullptr);
    EXPECT_EQ(ran_on, caller);
    EXPECT_EQ(ended_on, caller);
}

// After its first wait a task belongs to the runtime: timers, blocking calls and what follows them
// run on its threads, never back on the caller's. A blocking call's end resumes the task in place,
// on the blocking thread that ran the call, and its next wait hands it back to a worker.
TEST(StartHere, AfterItsFirstWaitATaskGoesOnOnTheRuntime) {
    const auto caller = testing::current_thread_id();
    struct Seen {
        std::thread::id first, after_timer, blocking_call, after_blocking;
        bool blocking_after_blocking = false, blocking_after_second_timer = true;
    } seen;
    Ended ended;
    // The body outlives its task: the test waits for the end.
    auto body = [&]() -> awaitable<void> {
        seen.first = testing::current_thread_id();
        co_await sleep_for(1ms);
        seen.after_timer = testing::current_thread_id();
        co_await blocking([&] { seen.blocking_call = testing::current_thread_id(); });
        seen.after_blocking = testing::current_thread_id();
        seen.blocking_after_blocking = may_block_here();
        asio::steady_timer t(co_await asio::this_coro::executor, 1ms);
        co_await t.async_wait(use_awaitable);
        seen.blocking_after_second_timer = may_block_here();
    };
    start_here(body(), ended.handler());
    EXPECT_EQ(ended.get(), nullptr);
    EXPECT_EQ(seen.first, caller);
    EXPECT_NE(seen.after_timer, caller);
    EXPECT_NE(seen.blocking_call, caller);
    EXPECT_EQ(seen.after_blocking, seen.blocking_call);
    EXPECT_TRUE(seen.blocking_after_blocking);
    EXPECT_FALSE(seen.blocking_after_second_timer);
}

// Only a task started here goes on in place: one on the runtime's own executor (a service loop, or
// a strand's) still resumes on a worker after a blocking call.
TEST(StartHere, ATaskOfTheRuntimeItselfResumesOnAWorkerAfterABlockingCall) {
    std::promise<bool> resumed_where_it_may_block;
    spawn(
        [&]() -> awaitable<void> {
            co_await blocking([] {});
            resumed_where_it_may_block.set_value(may_block_here());
        },
        "start_here test");
    auto f = resumed_where_it_may_block.get_future();
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_FALSE(f.get());
}

TEST(StartHere, AnEscapingExceptionReachesTheHandlerWhereverItIsThrown) {
    for (bool after_wait : {false, true}) {
        Ended ended;
        auto body = [](bool wait) -> awaitable<void> {
            if (wait) co_await sleep_for(1ms);
            throw std::runtime_error("boom");
        };
        start_here(body(after_wait), ended.handler());
        EXPECT_EQ(ended.ready(), !after_wait);
        auto e = ended.get();
        ASSERT_NE(e, nullptr) << after_wait;
        EXPECT_THROW(std::rethrow_exception(e), std::runtime_error);
    }
}

// A task that keeps handing itself work without ever waiting cannot keep the caller: the rest of
// it runs on the runtime.
TEST(StartHere, ATaskThatNeverStopsStepsIsHandedToTheRuntime) {
    const auto caller = testing::current_thread_id();
    std::atomic<int> steps{0};
    std::thread::id last;
    Ended ended;
    auto body = [&]() -> awaitable<void> {
        for (int i = 0; i < 10000; ++i) {
            ++steps;
            co_await asio::post(co_await asio::this_coro::executor, use_awaitable);
        }
        last = testing::current_thread_id();
    };
    start_here(body(), ended.handler());
    EXPECT_LT(steps.load(), 10000);
    EXPECT_EQ(ended.get(), nullptr);
    EXPECT_EQ(steps.load(), 10000);
    EXPECT_NE(last, caller);
}

// A task started from another one's first steps takes its own first steps at once; both end.
TEST(StartHere, ATaskStartedInsideAnotherOnesFirstSteps) {
    const auto caller = testing::current_thread_id();
    std::thread::id inner_ran;
    Ended outer, inner;
    auto inner_body = [&]() -> awaitable<void> {
        inner_ran = testing::current_thread_id();
        co_return;
    };
    auto outer_body = [&]() -> awaitable<void> {
        start_here(inner_body(), inner.handler());
        EXPECT_TRUE(inner.ready());
        co_await sleep_for(1ms);
    };
    start_here(outer_body(), outer.handler());
    EXPECT_EQ(inner.get(), nullptr);
    EXPECT_EQ(outer.get(), nullptr);
    EXPECT_EQ(inner_ran, caller);
}

}  // namespace
}  // namespace vam
