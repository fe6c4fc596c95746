#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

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

Result<FileHead> read_regular_file_head(const std::filesystem::path& path, std::uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return err(errno == ELOOP ? std::string("Not a regular file") : os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return err(os_error_text(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return err("Not a regular file");
    }
    FileHead out;
    const std::uint64_t want = max_bytes + 1;  // one byte more tells whether the file goes on
    std::string buf;
    buf.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, 65536)));
    while (out.bytes.size() < want) {
        const auto room = std::min<std::uint64_t>(buf.size(), want - out.bytes.size());
        const ssize_t n = ::read(fd, buf.data(), static_cast<std::size_t>(room));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return err(os_error_text(e));
        }
        if (n == 0) break;
        out.bytes.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (out.bytes.size() > max_bytes) {
        out.bytes.resize(static_cast<std::size_t>(max_bytes));
        out.truncated = true;
    }
    return out;
}

namespace {

std::optional<FileStamp> stamp_if(const std::filesystem::path& path, bool folder) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !(folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
        return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    return stamp_if(path, false);
}

std::optional<FileStamp> folder_stamp(const std::filesystem::path& path) {
    return stamp_if(path, true);
}

namespace {

std::mutex hook_mutex;
SharedOpenHook& open_hook() {
    static SharedOpenHook hook;
    return hook;
}

}  // namespace

SharedReadFile::~SharedReadFile() {
    if (handle_ >= 0) ::close(handle_);
}

Result<std::size_t> SharedReadFile::read(char* buffer, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(handle_, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return err(os_error_text(errno));
    }
}

Result<std::uint64_t> SharedReadFile::size() const {
    struct stat st {};
    if (::fstat(handle_, &st) != 0) return err(os_error_text(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

void set_shared_open_hook(SharedOpenHook hook) {
    std::lock_guard l(hook_mutex);
    open_hook() = std::move(hook);
}

SharedOpen open_shared_read(const std::filesystem::path& path, bool share_delete) {
    {
        std::lock_guard l(hook_mutex);
        if (open_hook()) {
            if (auto failure = open_hook()(path, share_delete)) return {nullptr, *failure};
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return {nullptr, {e == EACCES || e == EPERM, os_error_text(e)}};
    }
    return {std::make_unique<SharedReadFile>(fd), {}};
}

}  // namespace vam::platform
