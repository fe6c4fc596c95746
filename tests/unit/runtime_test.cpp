/*
 * Runs coroutines through spawn and block_on and checks that work given to blocking leaves the
 * main thread, that its value or exception returns to the awaiting coroutine, and that an
 * exception escaping a spawned task leaves the process able to run more work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "runtime/runtime.hpp"

namespace vam {
namespace {

TEST(Runtime, DetachedTaskTimerAndBlockingCall) {
    // The promise carries the outcome to the test thread, since nothing here awaits the spawned
    // task itself.
    std::promise<std::pair<int, bool>> done;
    auto main_thread = std::this_thread::get_id();
    spawn(
        [&]() -> awaitable<void> {
            auto start = std::chrono::steady_clock::now();
            co_await sleep_for(std::chrono::milliseconds(20));
            bool waited = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(20);
            std::thread::id worker;
            int v = co_await blocking([&] {
                worker = std::this_thread::get_id();
                return 41 + 1;
            });
            done.set_value({v, waited && worker != main_thread});
        },
        "test");
    auto fut = done.get_future();
    // The bounded wait turns a task that never finishes into a failure after five seconds; without
    // it get() would block for good.
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto [v, ok] = fut.get();
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(ok);
}

TEST(Runtime, ExceptionInBlockingReachesTheTaskAndTaskFailureDoesNotEndProcess) {
    auto r = block_on([]() -> awaitable<std::string> {
        try {
            co_await blocking([]() -> int { throw std::runtime_error("boom"); });
        } catch (const std::exception& e) {
            co_return std::string(e.what());
        }
        co_return std::string("no exception");
    }());
    EXPECT_EQ(r, "boom");
    std::atomic<bool> after{false};
    spawn(
        []() -> awaitable<void> {
            // The co_return below is never reached but makes the lambda a coroutine; without it
            // the throw would happen in a plain call.
            throw std::runtime_error("escaped");
            co_return;
        },
        "failing");
    block_on([&]() -> awaitable<void> {
        after = true;
        co_return;
    }());
    EXPECT_TRUE(after);
}

}  // namespace
}  // namespace vam
