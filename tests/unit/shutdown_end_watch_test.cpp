#include "services/shutdown_end_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ipc/events.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;

struct ShutdownEndWatchTest : ::testing::Test {
    std::shared_ptr<ipc::EventHub> hub = std::make_shared<ipc::EventHub>();
    void announce(const char* event, const char* session) {
        ASSERT_TRUE(hub->emit(event, std::string("\"") + session + "\"").ok());
    }
};

// Only the named session's end counts, and only its first; an end before the session is named is
// not the awaited one.
TEST_F(ShutdownEndWatchTest, TakesTheFirstEndOfTheWatchedSessionOnly) {
    ShutdownEndWatch watch(hub);
    announce("shutdown_complete", "p_1");
    watch.watch("p_1");
    EXPECT_EQ(watch.take(), std::nullopt);
    announce("shutdown_cancelled", "other_1");
    EXPECT_EQ(block_on(watch.wait(10ms)), std::nullopt);
    announce("shutdown_cancelled", "p_1");
    announce("shutdown_complete", "p_1");
    EXPECT_EQ(watch.take(), ShutdownEnd::Cancelled);
    EXPECT_EQ(watch.take(), std::nullopt);
}

// An end announced while the wait sleeps wakes it long before its limit.
TEST_F(ShutdownEndWatchTest, AWaitEndsWithTheAnnouncement) {
    ShutdownEndWatch watch(hub);
    watch.watch("p_2");
    const auto started = std::chrono::steady_clock::now();
    auto end = block_on([&]() -> awaitable<std::optional<ShutdownEnd>> {
        spawn(
            [&]() -> awaitable<void> {
                announce("shutdown_complete", "p_2");
                co_return;
            },
            "announce the end");
        co_return co_await watch.wait(30s);
    }());
    EXPECT_EQ(end, ShutdownEnd::Completed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

}  // namespace
}  // namespace vam
