#pragma once
// What the benchmarks that compare two ways in rounds share: one timed run and the median of a
// round's timings.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vam::bench {

inline double seconds_of(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits for `done`, looking every millisecond, for a benchmark whose timings are taken by its peer:
// a wait woken by each of the peer's changes would take its share of the cores being measured.
inline bool poll_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vam::bench
