#pragma once
// Whole lines on the process's standard streams, for the start, stop and failure notes that the
// services and launch tasks write for a watching operator. Each line is written and flushed in one
// piece, so lines from different threads never interleave.
#include <string_view>

namespace vam {

void print_line_out(std::string_view text);
void print_line_err(std::string_view text);

}  // namespace vam
