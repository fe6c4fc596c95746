// The tasks' mutex: one holder at a time, the waiting tasks served in the order they asked, and a
// waiter told that it waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "../support/eventually.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/runtime.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;

TEST(AsyncMutex, WaitersTakeItInTheOrderTheyAskedAndNeverTwoAtOnce) {
    auto m = AsyncMutex::make();
    std::mutex log_m;
    std::vector<std::string> log;
    std::function<void(std::string)> note = [&](std::string s) {
        std::lock_guard l(log_m);
        log.push_back(std::move(s));
    };
    // Parameters, not captures: the coroutine outlives the lambda object.
    auto task = [](std::shared_ptr<AsyncMutex> m, int i,
                   std::function<void(std::string)> note) -> awaitable<void> {
        auto g = co_await m->lock([&] { note("wait " + std::to_string(i)); });
        note("in " + std::to_string(i));
        co_await sleep_for(5ms);
        note("out " + std::to_string(i));
    };
    auto first = block_on(m->lock());
    ASSERT_TRUE(m->held());
    std::vector<std::future<void>> done;
    for (int i = 0; i < 4; ++i) {
        done.push_back(asio::co_spawn(Runtime::get().io(), task(m, i, note), asio::use_future));
        // Each asks before the next one does.
        ASSERT_TRUE(testing::eventually([&] {
            std::lock_guard l(log_m);
            return log.size() == static_cast<std::size_t>(i + 1);
        }));
    }
    first.release();
    for (auto& f : done) f.get();
    EXPECT_THAT(log, ::testing::ElementsAre("wait 0", "wait 1", "wait 2", "wait 3", "in 0", "out 0", "in 1",
                                            "out 1", "in 2", "out 2", "in 3", "out 3"));
    EXPECT_FALSE(m->held());
    // Free again: taken at once, without a wait.
    bool waited = false;
    auto again = block_on(m->lock([&] { waited = true; }));
    EXPECT_FALSE(waited);
}

}  // namespace
}  // namespace vam
