#include "runtime/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../support/eventually.hpp"

namespace vam {
namespace {

using namespace std::chrono_literals;
using vam::testing::eventually;

// Jobs that block until the test opens the gate.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> waiting{0}, done{0};
    auto job() {
        return [this] {
            ++waiting;
            std::unique_lock l(m);
            cv.wait(l, [this] { return open; });
            ++done;
        };
    }
    void release() {
        {
            std::lock_guard l(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST(BlockingPool, StartsEmptyGrowsToItsLimitAndQueuesTheRest) {
    BlockingPool pool(3, 1h);
    EXPECT_EQ(pool.threads(), 0u);
    Gate gate;
    for (int i = 0; i < 5; ++i) pool.post(gate.job());
    ASSERT_TRUE(eventually([&] { return gate.waiting == 3; }));
    EXPECT_EQ(pool.threads(), 3u);
    gate.release();
    // The two queued jobs run on the threads that came free.
    ASSERT_TRUE(eventually([&] { return gate.done == 5; }));
    EXPECT_EQ(pool.threads(), 3u);
}

TEST(BlockingPool, AnIdleThreadTakesTheNextJob) {
    BlockingPool pool(8, 1h);
    std::atomic<int> ran{0};
    // One job at a time: the thread that ran the previous one waits for the next, no new one starts.
    for (int i = 1; i <= 20; ++i) {
        pool.post([&ran] { ++ran; });
        ASSERT_TRUE(eventually([&] { return ran == i; }));
    }
    EXPECT_EQ(pool.threads(), 1u);
}

TEST(BlockingPool, NoJobIsLostWhileThreadsGoIdle) {
    BlockingPool pool(4, 1h);
    constexpr int kPosters = 4, kPerPoster = 300;
    std::atomic<int> ran{0};
    // Every other job queues a follow-up as it ends, which finds its own thread about to go idle;
    // the posters queue theirs as other jobs end and their threads go to sleep and wake.
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&pool, &ran, p] {
            for (int i = 0; i < kPerPoster; ++i) {
                if ((i + p) % 2 == 0)
                    pool.post([&pool, &ran] {
                        ++ran;
                        pool.post([&ran] { ++ran; });
                    });
                else
                    pool.post([&ran] { ++ran; });
                if (i % 50 == 0) std::this_thread::yield();
            }
        });
    for (auto& t : posters) t.join();
    ASSERT_TRUE(eventually([&] { return ran == kPosters * kPerPoster * 3 / 2; })) << ran;
}

TEST(BlockingPool, ThreadsWithoutWorkEndAndTheNextJobStartsOneAgain) {
    BlockingPool pool(8, 50ms);
    Gate gate;
    for (int i = 0; i < 3; ++i) pool.post(gate.job());
    ASSERT_TRUE(eventually([&] { return gate.waiting == 3; }));
    gate.release();
    ASSERT_TRUE(eventually([&] { return pool.threads() == 0; }));
    std::atomic<int> ran{0};
    pool.post([&ran] { ++ran; });
    ASSERT_TRUE(eventually([&] { return ran == 1; }));
}

TEST(BlockingPool, StopDropsJobsNotStartedAndLetsRunningOnesFinish) {
    Gate gate;
    std::atomic<int> late{0};
    {
        BlockingPool pool(1, 1h);
        pool.post(gate.job());
        ASSERT_TRUE(eventually([&] { return gate.waiting == 1; }));
        pool.post([&late] { ++late; });
        pool.stop();
        pool.post([&late] { ++late; });
        gate.release();
    }  // joins the running job's thread
    EXPECT_EQ(gate.done, 1);
    EXPECT_EQ(late, 0);
}

// What an exit waits for after stop(): the job still running, whose work is then whole, up to a
// limit at which the jobs left are counted.
TEST(BlockingPool, WaitForRunningWaitsForTheRunningJobUpToItsLimit) {
    BlockingPool pool(2, 1h);
    Gate gate;
    std::atomic<bool> written{false};
    pool.post([&written, job = gate.job()] {
        job();
        written = true;
    });
    ASSERT_TRUE(eventually([&] { return gate.waiting == 1; }));
    pool.stop();
    EXPECT_EQ(pool.wait_for_running(std::chrono::steady_clock::now() + 20ms), 1u);
    std::thread opener([&] { gate.release(); });
    EXPECT_EQ(pool.wait_for_running(std::chrono::steady_clock::now() + 1h), 0u);
    EXPECT_TRUE(written);
    opener.join();
}

}  // namespace
}  // namespace vam
