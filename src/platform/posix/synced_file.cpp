/*
 * Writes files through a POSIX descriptor and turns each failed system call into an error text. A
 * SyncedFile owns one descriptor, and its writers must call sync and then close to hear of a late
 * failure, because the destructor closes without reporting. The two free functions flush a file or
 * a directory by path, opening it only for that call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/synced_file.hpp"

namespace vam::platform {

struct SyncedFile::Impl {
    int fd = -1;
    ~Impl() {
        if (fd >= 0) ::close(fd);
    }
};

SyncedFile::SyncedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the class, since the unique_ptr can delete Impl only where its
// definition is known.
SyncedFile::SyncedFile(SyncedFile&&) noexcept = default;
SyncedFile& SyncedFile::operator=(SyncedFile&&) noexcept = default;
SyncedFile::~SyncedFile() = default;

namespace {

// The flags choose between emptying an existing file (O_TRUNC) and failing on one (O_EXCL). An
// open interrupted by a signal is tried again.
Result<int> open_for_writing(const std::filesystem::path& path, int flags, mode_t mode = 0666) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return err(os_error_text(errno));
    return fd;
}

}  // namespace

Result<SyncedFile> SyncedFile::create(const std::filesystem::path& path) {
    VAM_TRY(const int fd, open_for_writing(path, O_TRUNC));
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    return SyncedFile(std::move(impl));
}

Result<SyncedFile> SyncedFile::create_new(const std::filesystem::path& path,
                                          std::optional<unsigned> exact_mode) {
    // Made owner-only, so that no one else can open it before its mode is set: the umask can only
    // narrow the mode given to open.
    VAM_TRY(const int fd, open_for_writing(path, O_EXCL, exact_mode ? 0600 : 0666));
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    if (exact_mode && ::fchmod(fd, static_cast<mode_t>(*exact_mode)) != 0) {
        // Closing and unlinking may overwrite errno, so the cause is kept first.
        const int e = errno;
        impl.reset();
        ::unlink(path.c_str());
        return err(os_error_text(e));
    }
    return SyncedFile(std::move(impl));
}

Status SyncedFile::write_all(std::string_view bytes) {
    if (!impl_ || impl_->fd < 0) return err(os_error_text(EBADF));
    while (!bytes.empty()) {
        // One write may take fewer bytes than asked: if 4 of 10 go out, the loop carries on with
        // the other 6.
        const auto n = ::write(impl_->fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status SyncedFile::write_at(std::uint64_t offset, std::string_view bytes) {
    if (!impl_ || impl_->fd < 0) return err(os_error_text(EBADF));
    while (!bytes.empty()) {
        // pwrite leaves the file position alone, so write_all continues where it was; the offset
        // has to advance by hand after a partial write.
        const auto n = ::pwrite(impl_->fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return {};
}

Status SyncedFile::sync() {
    if (!impl_ || impl_->fd < 0) return err(os_error_text(EBADF));
    if (::fsync(impl_->fd) != 0) return err(os_error_text(errno));
    return {};
}

Status SyncedFile::close() {
    if (!impl_ || impl_->fd < 0) return {};
    const int fd = impl_->fd;
    // Forgotten before the close, so that the destructor cannot close the same number again after
    // another open has received it. A second close of this object succeeds without doing anything.
    impl_->fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return err(os_error_text(errno));
    return {};
}

Status sync_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    const int rc = ::fdatasync(fd);
    const int e = errno;
    ::close(fd);
    if (rc != 0) return err(os_error_text(e));
    return {};
}

Status sync_directory(const std::filesystem::path& dir) {
    // The parent path of a bare file name is empty, which means the current directory.
    const auto target = dir.empty() ? std::filesystem::path(".") : dir;
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return err(os_error_text(errno));
    const int rc = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (rc != 0) return err(os_error_text(e));
    return {};
}

}  // namespace vam::platform
