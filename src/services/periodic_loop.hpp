#pragma once
// The background services' loop: a pass at a fixed period, the first at once, on the blocking pool
// (passes block on network and database work). Ticks missed while a pass runs long are skipped,
// never caught up in a burst. Ends at the first check that finds `running` false.
#include <chrono>
#include <functional>

#include "runtime/runtime.hpp"

namespace vam {

inline awaitable<void> run_periodically(std::chrono::milliseconds period, std::function<bool()> running,
                                        std::function<void()> pass) {
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
        if (!running()) co_return;
        auto wait = next_tick - std::chrono::steady_clock::now();
        if (wait > std::chrono::steady_clock::duration::zero()) co_await sleep_for(wait);
        co_await blocking(pass);
        auto now = std::chrono::steady_clock::now();
        do next_tick += period;
        while (next_tick <= now);
    }
}

}  // namespace vam
