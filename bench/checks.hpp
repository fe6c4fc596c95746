#pragma once
// A benchmark whose work did not happen measures nothing: a pass that failed at once would print a
// fine ratio. These stop the benchmark with the reason (SkipWithError) and say so to the caller,
// which then leaves its loop: `if (bench::stopped(state, b.pass(), "the pass")) break;`.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace vam::bench {

inline bool stop_with(benchmark::State& state, const std::string& reason) {
    state.SkipWithError(reason.c_str());
    return true;
}

inline bool stopped(benchmark::State& state, const Status& s, const std::string& what) {
    return !s.ok() && stop_with(state, what + " failed: " + s.error());
}
template <class T>
bool stopped(benchmark::State& state, const Result<T>& r, const std::string& what) {
    return !r.ok() && stop_with(state, what + " failed: " + r.error());
}

// A count that must be `expected` (rows listed, runs recorded, entries written).
inline bool stopped_unless(benchmark::State& state, long long got, long long expected,
                           const std::string& what) {
    return got != expected && stop_with(state, what + ": " + std::to_string(got) + ", the benchmark needs " +
                                                   std::to_string(expected));
}
template <class T>
bool stopped_unless(benchmark::State& state, const Result<std::vector<T>>& r, std::size_t expected,
                    const std::string& what) {
    return stopped(state, r, what) ||
           stopped_unless(state, static_cast<long long>(r->size()), static_cast<long long>(expected), what);
}

// A shell command of the baseline (its exit status as std::system gives it).
inline bool command_failed(benchmark::State& state, int status, const std::string& what) {
    return status != 0 && stop_with(state, what + " exited with status " + std::to_string(status));
}

}  // namespace vam::bench
