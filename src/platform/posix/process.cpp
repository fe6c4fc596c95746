#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace vam::platform {

Result<std::filesystem::path> current_exe_path() {
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return err(os_error_text(errno));
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            // The kernel marks a file that no longer has that name; the mark is no part of the path.
            constexpr std::string_view kRemoved = " (deleted)";
            struct stat named {};
            if (buf.ends_with(kRemoved) && ::lstat(buf.c_str(), &named) != 0)
                buf.resize(buf.size() - kRemoved.size());
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

Status set_current_dir(const std::filesystem::path& dir) {
    if (::chdir(dir.c_str()) != 0) return err(os_error_text(errno));
    return {};
}

}  // namespace vam::platform
