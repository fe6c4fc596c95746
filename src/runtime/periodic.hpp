#pragma once
// The one way to run background work on a period: a loop of passes on a tick grid, with a chosen
// policy for ticks missed while a pass ran long, and a generation so that only the loop of the latest
// start runs (a stop followed at once by a start leaves exactly one loop).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/runtime.hpp"

namespace vam {

// What a loop does with the ticks that fell due while a pass ran.
enum class MissedTicks {
    Skip,         // drop them: the next pass is at the next tick of the grid still ahead
    CatchUp,      // run one pass for each of them, back to back, until the grid is reached again
    DelayOne,     // run one pass at once, then count the grid again from that pass
    OneThenGrid,  // run one pass at once, then go back to the grid: the next tick still ahead of it
    AfterPass,    // no grid: the next pass a whole period after the end of this one
};

// The tick after `previous`, once a pass that started there ended at `now`.
inline std::chrono::steady_clock::time_point next_tick(std::chrono::steady_clock::time_point previous,
                                                       std::chrono::steady_clock::time_point now,
                                                       std::chrono::steady_clock::duration period,
                                                       MissedTicks missed) {
    if (missed == MissedTicks::AfterPass) return now + period;
    auto next = previous + period;
    if (next > now) return next;
    switch (missed) {
        case MissedTicks::CatchUp:
            return next;
        case MissedTicks::DelayOne:
        case MissedTicks::OneThenGrid:
        case MissedTicks::AfterPass:
            return now;
        case MissedTicks::Skip:
            break;
    }
    const auto behind = (now - next) / period + 1;
    return next + behind * period;
}

// For OneThenGrid, which keeps the grid point of its latest pass apart from the tick: the next tick
// and its grid point, once a pass that belongs to `grid` ended at `now`. A pass that overran gets
// one tick at once, which still belongs to the last grid point passed.
inline std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>
next_tick_on_grid(std::chrono::steady_clock::time_point grid, std::chrono::steady_clock::time_point now,
                  std::chrono::steady_clock::duration period) {
    const auto ahead = next_tick(grid, now, period, MissedTicks::Skip);
    if (grid + period <= now) return {now, ahead - period};
    return {ahead, ahead};
}

// Ends a loop's waits before their time, so that a stop ends a sleeping loop at once instead of
// after its period. A wake ends the waits under way only; later waits sleep their whole time.
class WakeSignal {
  public:
    // Sleeps `d`, or until a wake; returns at once when `keep_sleeping` is false once the wait is
    // registered, so a wake that came just before the wait is not lost.
    // Compiled once (periodic.cpp): its Asio initiation was written out in every batch.
    [[nodiscard]] awaitable<void> sleep_for(std::chrono::steady_clock::duration d,
                                            const std::function<bool()>& keep_sleeping);

    void wake();

  private:
    struct Wait {
        std::mutex m;
        std::function<void()> resume;  // emptied by the first of the timer and a wake
        void fire();
    };
    std::mutex m_;
    std::vector<std::weak_ptr<Wait>> waits_;
};

struct PeriodicSchedule {
    explicit PeriodicSchedule(std::chrono::steady_clock::duration every,
                              MissedTicks policy = MissedTicks::Skip,
                              std::optional<std::chrono::steady_clock::time_point> first = std::nullopt)
        : period(every), missed(policy), first_tick(first) {}

    std::chrono::steady_clock::duration period;
    MissedTicks missed = MissedTicks::Skip;
    // The first tick; none means at once.
    std::optional<std::chrono::steady_clock::time_point> first_tick;
    // Read at each decision; tests replace it to decide the grid without waiting.
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    // When set, a wake ends the wait for the next tick at once (the loop then checks `running`).
    std::shared_ptr<WakeSignal> wake;
};

// Starts and stops of one service's loop. Each start hands out a ticket and makes every earlier one
// stale; a loop runs only while its ticket is current.
class LoopGeneration {
  public:
    class Ticket {
      public:
        Ticket() = default;
        bool current() const { return counter_ && counter_->load() == value_; }

      private:
        friend class LoopGeneration;
        Ticket(std::shared_ptr<const std::atomic<std::uint64_t>> c, std::uint64_t v)
            : counter_(std::move(c)), value_(v) {}
        std::shared_ptr<const std::atomic<std::uint64_t>> counter_;
        std::uint64_t value_ = 0;
    };

    // Begins a new generation; the loops of earlier tickets end at their next check.
    Ticket start() {
        auto v = counter_->load();
        // Odd values are running generations, even ones stopped.
        while (!counter_->compare_exchange_weak(v, v + (v % 2 ? 2 : 1))) {
        }
        return Ticket(counter_, v + (v % 2 ? 2 : 1));
    }
    // Ends the current generation without beginning another.
    void stop() {
        auto v = counter_->load();
        while (v % 2 && !counter_->compare_exchange_weak(v, v + 1)) {
        }
    }
    bool running() const { return counter_->load() % 2 == 1; }

  private:
    std::shared_ptr<std::atomic<std::uint64_t>> counter_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Runs `pass` at each tick until a check of `running` (before each wait and each pass) finds it
// false; with the schedule's wake signal, also when a wake ends the wait. A pass that returns an awaitable is
// awaited on the loop; any other pass runs on the blocking pool, since passes block on network and database
// work.
template <class Pass>
[[nodiscard]] awaitable<void> run_periodically(PeriodicSchedule schedule, std::function<bool()> running,
                                               Pass pass) {
    auto tick = schedule.first_tick.value_or(schedule.now());
    // The grid point of the latest pass; an immediate pass after an overrun keeps it.
    auto grid = tick;
    for (;;) {
        if (!running()) co_return;
        auto wait = tick - schedule.now();
        if (wait > std::chrono::steady_clock::duration::zero()) {
            if (schedule.wake)
                co_await schedule.wake->sleep_for(wait, running);
            else
                co_await sleep_for(wait);
        }
        if (!running()) co_return;
        if constexpr (std::is_same_v<std::invoke_result_t<Pass&>, awaitable<void>>)
            co_await pass();
        else
            co_await blocking(pass);
        const auto now = schedule.now();
        if (schedule.missed == MissedTicks::OneThenGrid) {
            std::tie(tick, grid) = next_tick_on_grid(grid, now, schedule.period);
        } else {
            tick = next_tick(tick, now, schedule.period, schedule.missed);
        }
    }
}

}  // namespace vam
