#include "utils/console.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace vam {

namespace {
std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}

void write_line(std::FILE* stream, std::string_view text) {
    std::string line(text);
    line += '\n';
    std::lock_guard l(console_mutex());
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}
}  // namespace

void print_line_out(std::string_view text) {
    write_line(stdout, text);
}
void print_line_err(std::string_view text) {
    write_line(stderr, text);
}

}  // namespace vam
