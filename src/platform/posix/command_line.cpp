/*
 * Recovers the program's own arguments by reading them back from procfs and splitting the bytes at
 * each NUL.
 */
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/command_line.hpp"
#include "platform/os_error.hpp"

namespace vam::platform {

Result<std::vector<std::string>> process_arguments() {
    // The kernel keeps the arguments NUL-separated, each one NUL-terminated.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return err(os_error_text(errno));
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        // A last piece without its NUL still counts. Empty arguments are kept: `a\0\0b\0` gives
        // "a", "" and "b".
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    return args;
}

}  // namespace vam::platform
