#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/shared_read.hpp"

namespace vam::platform {

Result<std::string> read_file_range_shared(const std::filesystem::path& path, std::uint64_t offset,
                                           std::uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return err(os_error_text(e));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t count = offset >= size ? 0 : std::min(size - offset, max_bytes);
    std::string out;
    out.resize(static_cast<std::size_t>(count));
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, out.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

}  // namespace vam::platform
