#pragma once
// What the server operations print besides their log lines, and how they write a flag in a line.
#include "utils/console_lines.hpp"

namespace vam::commands::server_management {

using utils::print_err;
using utils::print_out;

inline const char* bool_text(bool v) {
    return v ? "true" : "false";
}

}  // namespace vam::commands::server_management
