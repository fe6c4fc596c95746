#include "platform/named_pipe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/os_error.hpp"

namespace vam::platform {

namespace {

using PipeClock = std::chrono::steady_clock;

constexpr const char* kTimeoutText = "timeout: the other end did not respond in time";

std::string folder_candidate() {
    if (const char* v = std::getenv("VAM_PIPE_DIR"); v && *v) return v;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v)
        return std::string(v) + "/velkor-ark-manager-pipes";
    return "/tmp/velkor-ark-manager-pipes-" + std::to_string(geteuid());
}

// The folder must be ours alone: a folder that others can write to would let them put their own
// socket in place of a server's pipe.
Status ensure_private_folder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return err("Failed to create pipe folder " + dir + ": " + os_error_text(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return err("Failed to examine pipe folder " + dir + ": " + os_error_text(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0)
        return err("Pipe folder " + dir + " is not a private folder of this user");
    return {};
}

// The socket's file path for "\\.\pipe\NAME".
Result<std::string> socket_path(std::string_view path) {
    if (path.substr(0, kPipePrefix.size()) != kPipePrefix)
        return err("not a pipe path: " + std::string(path));
    std::string name(path.substr(kPipePrefix.size()));
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return err("invalid pipe name: " + name);
    auto dir = pipe_folder();
    if (!dir.ok()) return err(dir.error());
    std::string full = *dir + "/" + name;
    if (full.size() >= sizeof(sockaddr_un{}.sun_path)) return err("pipe path too long: " + full);
    return full;
}

sockaddr_un address_of(const std::string& file) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, file.data(), file.size());
    return a;
}

int remaining_ms(PipeClock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PipeClock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

// Waits for the descriptor to become ready; false when the deadline passed.
Result<bool> wait_ready(int fd, short events, PipeClock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, remaining_ms(deadline));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return err(os_error_text(errno));
    }
}

}  // namespace

Result<std::string> pipe_folder() {
    std::string dir = folder_candidate();
    auto ok = ensure_private_folder(dir);
    if (!ok.ok()) return err(ok.error());
    return dir;
}

struct PipeStream::Impl {
    int fd = -1;
    ~Impl() {
        if (fd >= 0) ::close(fd);
    }
};

PipeStream::PipeStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeStream::PipeStream(PipeStream&&) noexcept = default;
PipeStream& PipeStream::operator=(PipeStream&&) noexcept = default;
PipeStream::~PipeStream() = default;

void PipeStream::close() {
    if (impl_ && impl_->fd >= 0) {
        ::close(impl_->fd);
        impl_->fd = -1;
    }
}

Result<std::size_t> PipeStream::read_some(char* buf, std::size_t n, PipeClock::time_point deadline) {
    if (!impl_ || impl_->fd < 0) return err("the pipe is closed");
    for (;;) {
        ssize_t got = ::recv(impl_->fd, buf, n, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return err(os_error_text(errno));
        auto ready = wait_ready(impl_->fd, POLLIN, deadline);
        if (!ready.ok()) return err(ready.error());
        if (!*ready) return err(kTimeoutText);
    }
}

Status PipeStream::write_all(std::string_view bytes, PipeClock::time_point deadline) {
    if (!impl_ || impl_->fd < 0) return err("the pipe is closed");
    while (!bytes.empty()) {
        ssize_t put = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return err(os_error_text(errno));
        auto ready = wait_ready(impl_->fd, POLLOUT, deadline);
        if (!ready.ok()) return err(ready.error());
        if (!*ready) return err(kTimeoutText);
    }
    return {};
}

Result<bool> PipeStream::peer_is_same_user() const {
    if (!impl_ || impl_->fd < 0) return err("the pipe is closed");
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(impl_->fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return err(os_error_text(errno));
    return cred.uid == geteuid();
}

PipeOpenResult open_pipe(std::string_view path) {
    PipeOpenResult out;
    auto file = socket_path(path);
    if (!file.ok()) {
        out.error = {PipeOpenError::Other, file.error()};
        return out;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        out.error = {PipeOpenError::Other, os_error_text(errno)};
        return out;
    }
    auto addr = address_of(*file);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int e = errno;
        ::close(fd);
        // A socket file nobody listens on is a pipe whose server has gone: the same as no pipe.
        if (e == ENOENT || e == ECONNREFUSED || e == ENOTDIR)
            out.error = {PipeOpenError::NotFound, os_error_text(e)};
        else if (e == EAGAIN || e == EWOULDBLOCK)
            out.error = {PipeOpenError::Busy, os_error_text(e)};
        else
            out.error = {PipeOpenError::Other, os_error_text(e)};
        return out;
    }
    auto impl = std::make_unique<PipeStream::Impl>();
    impl->fd = fd;
    out.stream.emplace(std::move(impl));
    return out;
}

std::optional<PipeError> wait_pipe(std::string_view path, std::chrono::milliseconds limit) {
    auto file = socket_path(path);
    if (!file.ok()) return PipeError{PipeOpenError::Other, file.error()};
    // A listener's queue cannot be inspected without connecting to it, so the wait is a short
    // pause while the socket is still there.
    struct stat st {};
    if (::stat(file->c_str(), &st) != 0) return PipeError{PipeOpenError::NotFound, os_error_text(errno)};
    if (!S_ISSOCK(st.st_mode)) return PipeError{PipeOpenError::Other, "not a pipe: " + *file};
    if (limit.count() <= 0) return PipeError{PipeOpenError::Other, kTimeoutText};
    std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(100)));
    if (::stat(file->c_str(), &st) != 0) return PipeError{PipeOpenError::NotFound, os_error_text(errno)};
    return std::nullopt;
}

struct PipeListener::Impl {
    int fd = -1;
    std::string file;
    ino_t ino = 0;
    dev_t dev = 0;
    void close() {
        if (fd < 0) return;
        ::close(fd);
        fd = -1;
        // Remove the socket only while it is still the one this listener made.
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && st.st_ino == ino && st.st_dev == dev) ::unlink(file.c_str());
    }
    ~Impl() { close(); }
};

PipeListener::PipeListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeListener::PipeListener(PipeListener&&) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&&) noexcept = default;
PipeListener::~PipeListener() = default;

void PipeListener::close() {
    if (impl_) impl_->close();
}

Result<PipeListener> PipeListener::create(std::string_view path) {
    auto file = socket_path(path);
    if (!file.ok()) return err(file.error());
    auto addr = address_of(*file);
    struct stat st {};
    if (::lstat(file->c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return err("a file that is not a pipe is in the way: " + *file);
        auto probe = open_pipe(path);
        if (probe.stream) return err("the pipe is already served by another process: " + *file);
        ::unlink(file->c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return err(os_error_text(errno));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        int e = errno;
        ::close(fd);
        return err(os_error_text(e));
    }
    ::chmod(file->c_str(), 0600);
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    impl->file = *file;
    if (::lstat(file->c_str(), &st) == 0) {
        impl->ino = st.st_ino;
        impl->dev = st.st_dev;
    }
    return PipeListener(std::move(impl));
}

Result<std::optional<PipeStream>> PipeListener::accept(std::chrono::milliseconds limit) {
    if (!impl_ || impl_->fd < 0) return err("the pipe is closed");
    auto deadline = PipeClock::now() + limit;
    for (;;) {
        int fd = ::accept4(impl_->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            auto impl = std::make_unique<PipeStream::Impl>();
            impl->fd = fd;
            return std::optional<PipeStream>(PipeStream(std::move(impl)));
        }
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return err(os_error_text(errno));
        auto ready = wait_ready(impl_->fd, POLLIN, deadline);
        if (!ready.ok()) return err(ready.error());
        if (!*ready) return std::optional<PipeStream>{};
    }
}

}  // namespace vam::platform
