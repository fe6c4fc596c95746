#pragma once
// Lines printed for a watching operator besides the log: progress to standard output, failures of
// secondary steps to standard error, one whole line each (see utils/console.hpp).
#include <string_view>

#include "utils/console.hpp"

namespace vam::utils {

inline void print_out(std::string_view line) {
    print_line_out(line);
}

inline void print_err(std::string_view line) {
    print_line_err(line);
}

}  // namespace vam::utils
