// The periodic loop: where each policy puts the tick after a long pass, and the generation rule that
// leaves one loop when a stop is followed at once by a start.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "../support/eventually.hpp"
#include "runtime/periodic.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using PeriodicTestClock = std::chrono::steady_clock;
using testing::eventually;

TEST(PeriodicTicks, EachPolicyPlacesTheTickAfterALongPass) {
    const PeriodicTestClock::time_point t0{};
    struct Case {
        const char* what;
        MissedTicks missed;
        PeriodicTestClock::duration pass_ended;  // after t0
        PeriodicTestClock::duration expected;    // after t0
    };
    const Case cases[] = {
        {"skip, on time", MissedTicks::Skip, 3s, 10s},
        {"catch up, on time", MissedTicks::CatchUp, 3s, 10s},
        {"delay one, on time", MissedTicks::DelayOne, 3s, 10s},
        // A pass that ends exactly at the next tick has missed it.
        {"skip, ended on the tick", MissedTicks::Skip, 10s, 20s},
        {"skip, two ticks missed", MissedTicks::Skip, 25s, 30s},
        {"catch up, two ticks missed", MissedTicks::CatchUp, 25s, 10s},
        {"delay one, two ticks missed", MissedTicks::DelayOne, 25s, 25s},
        // No grid: a period after the end of the pass, however long it ran.
        {"after the pass, on time", MissedTicks::AfterPass, 3s, 13s},
        {"after the pass, two ticks missed", MissedTicks::AfterPass, 25s, 35s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(next_tick(t0, t0 + c.pass_ended, 10s, c.missed), t0 + c.expected) << c.what;

    // Catching up walks the grid one tick per pass until it is ahead of the clock again.
    auto tick = t0;
    int passes = 0;
    while (tick <= t0 + 25s) {
        tick = next_tick(tick, t0 + 25s, 10s, MissedTicks::CatchUp);
        ++passes;
    }
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(tick, t0 + 30s);
    // Delaying one counts the grid again from the late pass.
    EXPECT_EQ(next_tick(t0 + 25s, t0 + 26s, 10s, MissedTicks::DelayOne), t0 + 35s);
}

TEST(PeriodicTicks, OneThenGridRunsOnePassAtOnceAfterAnOverrunThenKeepsTheGrid) {
    const PeriodicTestClock::time_point t0{};
    // A 40 s pass from a grid point of a 15 s grid: one pass at once, the next at 45 s; the grid
    // points at 15 s and 30 s give nothing further.
    auto [tick, grid] = next_tick_on_grid(t0, t0 + 40s, 15s);
    EXPECT_EQ(tick, t0 + 40s);
    std::tie(tick, grid) = next_tick_on_grid(grid, t0 + 41s, 15s);
    EXPECT_EQ(tick, t0 + 45s);
    // The immediate pass overran as well: once more at once, then the grid point after it.
    std::tie(tick, grid) = next_tick_on_grid(t0, t0 + 40s, 15s);
    std::tie(tick, grid) = next_tick_on_grid(grid, t0 + 50s, 15s);
    EXPECT_EQ(tick, t0 + 50s);
    std::tie(tick, grid) = next_tick_on_grid(grid, t0 + 51s, 15s);
    EXPECT_EQ(tick, t0 + 60s);
    // On time: the next grid point.
    std::tie(tick, grid) = next_tick_on_grid(t0, t0 + 3s, 15s);
    EXPECT_EQ(tick, t0 + 15s);
    EXPECT_EQ(next_tick(t0, t0 + 40s, 15s, MissedTicks::OneThenGrid), t0 + 40s);
}

// One loop of a service: counts its passes and notes its end.
struct Loop {
    std::atomic<int> passes{0};
    std::atomic<bool> ended{false};
};

void start_loop(LoopGeneration& generation, const std::shared_ptr<Loop>& loop) {
    auto ticket = generation.start();
    spawn(
        [ticket, loop]() -> awaitable<void> {
            co_await run_periodically(
                PeriodicSchedule{2ms}, [ticket] { return ticket.current(); }, [loop] { ++loop->passes; });
            loop->ended = true;
        },
        "test loop");
}

TEST(LoopGeneration, AStopFollowedAtOnceByAStartLeavesOneLoop) {
    LoopGeneration generation;
    EXPECT_FALSE(generation.running());
    auto first = std::make_shared<Loop>();
    start_loop(generation, first);
    ASSERT_TRUE(eventually([&] { return first->passes >= 2; }));

    generation.stop();
    auto second = std::make_shared<Loop>();
    start_loop(generation, second);
    EXPECT_TRUE(generation.running());
    ASSERT_TRUE(eventually([&] { return first->ended.load(); }));
    const int first_passes = first->passes;
    ASSERT_TRUE(eventually([&] { return second->passes >= first_passes + 3; }));
    EXPECT_FALSE(second->ended);
    EXPECT_EQ(first->passes, first_passes);

    // A start without a stop replaces the running loop as well.
    auto third = std::make_shared<Loop>();
    start_loop(generation, third);
    ASSERT_TRUE(eventually([&] { return second->ended && third->passes >= 2; }));

    generation.stop();
    EXPECT_FALSE(generation.running());
    ASSERT_TRUE(eventually([&] { return third->ended.load(); }));
    generation.stop();  // stopping twice changes nothing
    EXPECT_FALSE(generation.running());
}

TEST(PeriodicLoop, AnAwaitedPassRunsOnTheLoopAndAFutureFirstTickIsWaitedFor) {
    int passes = 0;
    const auto start = PeriodicTestClock::now();
    PeriodicTestClock::time_point first_pass;
    block_on(run_periodically(
        PeriodicSchedule{1ms, MissedTicks::Skip, start + 30ms}, [&] { return passes < 3; },
        [&]() -> awaitable<void> {
            if (passes == 0) first_pass = PeriodicTestClock::now();
            co_await sleep_for(1ms);
            ++passes;
        }));
    EXPECT_EQ(passes, 3);
    EXPECT_GE(first_pass - start, 30ms);
}

// A loop an hour from its next tick ends at once when woken after its stop; a wait that finds the
// loop stopped as it begins does not sleep at all, so a wake just before it is not lost.
TEST(PeriodicLoop, AWakeEndsTheWaitOfAStoppedLoop) {
    LoopGeneration generation;
    auto wake = std::make_shared<WakeSignal>();
    auto loop = std::make_shared<Loop>();
    auto ticket = generation.start();
    spawn(
        [ticket, loop, wake]() -> awaitable<void> {
            PeriodicSchedule schedule{1h};
            schedule.wake = wake;
            co_await run_periodically(
                schedule, [ticket] { return ticket.current(); }, [loop] { ++loop->passes; });
            loop->ended = true;
        },
        "test loop");
    ASSERT_TRUE(eventually([&] { return loop->passes == 1; }));
    generation.stop();
    wake->wake();
    ASSERT_TRUE(eventually([&] { return loop->ended.load(); }));
    EXPECT_EQ(loop->passes, 1);

    const auto before = PeriodicTestClock::now();
    block_on(wake->sleep_for(1h, [] { return false; }));
    EXPECT_LT(PeriodicTestClock::now() - before, 1h);
}

}  // namespace
}  // namespace vam
