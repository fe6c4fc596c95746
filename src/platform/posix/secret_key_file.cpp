#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/secret_key_file.hpp"
#include "platform/synced_file.hpp"

namespace vam::platform {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Status write_all_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Result<std::optional<std::string>> read_secret_key_file(const std::filesystem::path& path) {
    Fd f;
    do {
        f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (f.fd < 0 && errno == EINTR);
    if (f.fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return err(os_error_text(errno));
    }
    std::string out;
    char buf[256];
    for (;;) {
        const auto n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > 4096) break;  // far beyond any key: the caller refuses it by its size
    }
    return std::optional<std::string>(std::move(out));
}

Result<std::string> create_secret_key_file(const std::filesystem::path& path, std::string_view key) {
    // Written under a name of this thread's own, then linked into place: a reader never sees a
    // half-written key, and of two creators at once exactly one wins.
    const std::filesystem::path temp =
        path.string() + ".new." + std::to_string(::getpid()) + "." +
        std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    ::unlink(temp.c_str());  // a leftover of a creator that died midway
    {
        Fd f;
        do {
            f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (f.fd < 0 && errno == EINTR);
        if (f.fd < 0) return err(os_error_text(errno));
        // The umask can only narrow the mode; set it exactly all the same.
        Status written =
            ::fchmod(f.fd, 0600) == 0 ? write_all_bytes(f.fd, key) : Status(err(os_error_text(errno)));
        if (written.ok() && ::fsync(f.fd) != 0) written = err(os_error_text(errno));
        if (!written.ok()) {
            ::unlink(temp.c_str());
            return err(written.take_error());
        }
    }
    const int linked = ::link(temp.c_str(), path.c_str());
    const int link_errno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (link_errno != EEXIST) return err(os_error_text(link_errno));
        VAM_TRY(auto existing, read_secret_key_file(path));
        if (!existing) return err(os_error_text(ENOENT));
        return std::move(*existing);
    }
    if (path.has_parent_path()) VAM_TRY_VOID(sync_directory(path.parent_path()));
    return std::string(key);
}

}  // namespace vam::platform
