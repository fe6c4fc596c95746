#pragma once
// The start, stop and loop of a scheduler service (RCON, config and event schedulers): a start claims
// the service's running marker and begins a new loop generation, a stop clears the marker and ends a
// sleeping loop at once, and the loop of a later start waits for the pass of the one it replaced, so
// two passes never overlap and a stop followed by a start leaves one loop.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "markers/server_state.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace vam {

class SchedulerLoop {
  public:
    struct Texts {
        std::string marker;           // the marker's name in its lock error, e.g. "rcon_scheduler_running"
        std::string already_running;  // a start's refusal while it runs
        std::string not_running;      // a stop's refusal while it does not
        const char* task = "scheduler loop";
    };
    using Flag = MarkerManager::Flag MarkerManager::*;
    using SetFlag = Status (MarkerManager::*)(bool);

    SchedulerLoop(MarkerManager markers, Flag flag, SetFlag set_flag, Texts texts)
        : markers_(std::move(markers)), flag_(flag), set_flag_(set_flag), texts_(std::move(texts)) {}

    bool is_running() const { return MarkerManager::read_flag(markers_.*flag_); }
    bool is_current(const LoopGeneration::Ticket& ticket) const { return is_running() && ticket.current(); }

    // Claims the marker and spawns `loop` with the new generation's ticket.
    Status start(std::function<awaitable<void>(LoopGeneration::Ticket)> loop) {
        LoopGeneration::Ticket ticket;
        {
            std::lock_guard l(start_m_);
            VAM_TRY_VOID(MarkerManager::claim_flag(markers_.*flag_, texts_.marker, texts_.already_running));
            ticket = generation_.start();
        }
        spawn(loop(std::move(ticket)), texts_.task);
        return {};
    }

    Status stop() {
        std::lock_guard l(start_m_);
        if (!is_running()) return err(texts_.not_running);
        VAM_TRY_VOID((markers_.*set_flag_)(false));
        generation_.stop();
        wake_->wake();  // inside the step, so a start right after it is not woken too
        return {};
    }

    // Ends the sleep under way, so the next pass starts at once.
    void wake() { wake_->wake(); }

    // Runs `pass` a period after the end of the previous one while `ticket` is current. `pass` must
    // keep its service alive (this loop is a member of it).
    [[nodiscard]] awaitable<void> run(LoopGeneration::Ticket ticket,
                                      std::chrono::steady_clock::duration period,
                                      std::function<awaitable<void>()> pass) {
        PeriodicSchedule schedule(period, MissedTicks::AfterPass);
        schedule.wake = wake_;
        co_await run_periodically(
            std::move(schedule), [this, ticket] { return is_current(ticket); },
            [this, ticket, pass = std::move(pass), one_pass = pass_m_]() -> awaitable<void> {
                auto guard = co_await one_pass->lock();
                if (!is_current(ticket)) co_return;
                co_await pass();
            });
    }

  private:
    MarkerManager markers_;
    Flag flag_;
    SetFlag set_flag_;
    Texts texts_;
    std::mutex start_m_;  // a start's or stop's test, marker and generation are one step
    LoopGeneration generation_;
    std::shared_ptr<WakeSignal> wake_ = std::make_shared<WakeSignal>();
    std::shared_ptr<AsyncMutex> pass_m_ = std::make_shared<AsyncMutex>();
};

}  // namespace vam
