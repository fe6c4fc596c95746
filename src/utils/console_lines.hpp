#pragma once
// Lines printed for a watching operator besides the log: progress to standard output, failures of
// secondary steps to standard error, one line each, flushed at once.
#include <cstdio>
#include <string_view>

namespace vam::utils {

inline void print_out(std::string_view line) {
    std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}

inline void print_err(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

}  // namespace vam::utils
