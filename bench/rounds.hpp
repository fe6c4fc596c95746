#pragma once
// What the benchmarks that compare two ways in rounds share: one timed run and the median of a
// round's timings.
#include <algorithm>
#include <chrono>
#include <functional>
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

}  // namespace vam::bench
