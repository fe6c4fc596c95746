#include "platform/beneath_read.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"

namespace vam::platform {

namespace {

using Outcome = BeneathRead::Outcome;

BeneathRead failure(Outcome outcome, int code = 0) {
    BeneathRead r;
    r.outcome = outcome;
    if (outcome == Outcome::failed) r.error = os_error_text(code);
    return r;
}

FileVersion version_of(const struct stat& st) {
    const auto ns = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
    };
    return FileVersion{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                       static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

Outcome outcome_of(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            return Outcome::missing;
        case EXDEV:
            return Outcome::outside;
        default:
            return Outcome::failed;
    }
}

// Kernels and sandboxes without openat2: the resolved path must still start with the resolved root.
int open_checked_by_path(const std::filesystem::path& root, std::string_view relative, int& code) {
    char resolved_root[PATH_MAX];
    char resolved[PATH_MAX];
    const std::string full = root.native() + "/" + std::string(relative);
    if (!::realpath(root.c_str(), resolved_root) || !::realpath(full.c_str(), resolved)) {
        code = errno;
        return -1;
    }
    const std::string_view base(resolved_root);
    const std::string_view got(resolved);
    const bool below = got.size() > base.size() && got.substr(0, base.size()) == base &&
                       (base == "/" || got[base.size()] == '/');
    if (!below) {
        code = EXDEV;
        return -1;
    }
    const int fd = ::open(resolved, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) code = errno;
    return fd;
}

int open_beneath(const std::filesystem::path& root, std::string_view relative, int& code) {
    int dir = ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        code = errno;
        return -1;
    }
    const std::string name(relative);
    open_how how{};
    // Non-blocking, so that a FIFO placed under the folder cannot hold the open (the size check
    // then refuses it); a regular file reads the same either way.
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = -1;
    // A rename elsewhere during the walk makes the kernel ask for a retry.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = static_cast<int>(::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how));
        if (fd >= 0 || errno != EAGAIN) break;
    }
    code = fd < 0 ? errno : 0;
    posix::close_fd(dir);
    if (fd < 0 && (code == ENOSYS || code == EPERM)) return open_checked_by_path(root, relative, code);
    return fd;
}

}  // namespace

BeneathRead read_file_beneath(const std::filesystem::path& root, std::string_view relative, bool size_only) {
    int code = 0;
    int fd = open_beneath(root, relative, code);
    if (fd < 0) return failure(outcome_of(code), code);
    struct stat st {};
    const bool measured = ::fstat(fd, &st) == 0;
    if (!measured || !S_ISREG(st.st_mode)) {
        // Anything but a regular file (a folder, a FIFO, a device) is not read.
        code = !measured ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        posix::close_fd(fd);
        return failure(Outcome::failed, code);
    }
    BeneathRead r;
    r.outcome = Outcome::read;
    r.size = static_cast<std::uint64_t>(st.st_size);
    r.stamp = version_of(st);
    if (!size_only) {
        // One byte more than the size, so that a file read whole ends with one call.
        r.bytes.resize(r.size + 1);
        std::size_t have = 0;
        for (;;) {
            if (have == r.bytes.size()) r.bytes.resize(r.bytes.size() * 2);
            const ssize_t n = ::read(fd, r.bytes.data() + have, r.bytes.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                code = errno;
                posix::close_fd(fd);
                return failure(Outcome::failed, code);
            }
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
            if (have < r.bytes.size()) break;  // a short read of a regular file is its end
        }
        r.bytes.resize(have);
        r.size = have;
    }
    posix::close_fd(fd);
    return r;
}

std::optional<FileVersion> regular_file_version(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return version_of(st);
}

}  // namespace vam::platform
