/*
 * Gives a file's creation time, or its last modification time where the filesystem reports no
 * birth time.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_times.hpp"
#include "platform/os_error.hpp"

namespace vam::platform {

Result<std::chrono::system_clock::time_point> file_creation_time(const std::filesystem::path& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0)
        return err(os_error_text(errno));
    // statx can succeed without a birth time; only the returned mask tells whether stx_btime was
    // filled in.
    const struct statx_timestamp& t = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace vam::platform
