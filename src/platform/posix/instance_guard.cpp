/*
 * Keeps one running instance per folder and name by holding an flock on a lock file, and lets
 * later starts hand it a one-line message over a Unix socket beside that file. acquire takes the
 * lock first, because only its holder may replace the socket file; it then binds, listens and
 * starts a thread that answers connections one at a time until the destructor writes to a pipe.
 * notify is the other side: it sends a line, waits for a line back and retries until its deadline.
 * Both directions end a message at its first newline.
 */
#include "platform/instance_guard.hpp"
#include "platform/posix/fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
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

using posix::close_fd;

// Bounds what a peer can make read_line hold. The newline itself must come within this count, so
// the longest line accepted has 4095 bytes.
constexpr std::size_t kMaxMessage = 4096;

// A folder of this user only: not a link, owned by the effective user, no access for anyone else.
bool is_private_folder(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;
    // 077 covers every group and other bit: 0700 passes, while 0750 leaves 050 and fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string text = path.string();
    // `>=` keeps room for the NUL that the copy below includes: with the 108 bytes Linux gives
    // sun_path, 107 is the longest path.
    if (text.size() >= sizeof(addr.sun_path)) return err("the instance socket path is too long: " + text);
    std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
    return addr;
}

// Waits until fd is ready for `events` or the deadline passes.
bool wait_fd(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Worked out anew each round, so interrupted polls do not lengthen the wait. The cast
        // drops fractions: 0.4 ms left becomes 0 and counts as passed.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // A hang-up or an error counts as ready too; the read that follows then reports it.
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

// One line (without its end), at most kMaxMessage bytes, before the deadline.
std::optional<std::string> read_line(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    char c = 0;
    while (line.size() < kMaxMessage) {
        if (!wait_fd(fd, POLLIN, deadline)) return std::nullopt;
        // One byte per poll, so that no read blocks past the deadline.
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // With MSG_NOSIGNAL a peer that has closed gives an error here instead of a SIGPIPE, which
        // by default ends the process.
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Result<std::filesystem::path> private_runtime_folder() {
    // A relative or empty value is ignored, and a folder that fails the check falls through to the
    // temporary one.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        if (is_private_folder(xdg)) return std::filesystem::path(xdg);
    }
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    const auto folder = tmp / ("velkor-ark-manager-" + std::to_string(::geteuid()));
    // EEXIST is fine, as an earlier run leaves the folder behind; whether it is really ours is
    // decided by the check below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return err("cannot create " + folder.string() + ": " + os_error_text(errno));
    if (!is_private_folder(folder)) return err(folder.string() + " is not a private folder of this user");
    return folder;
}

// The descriptors start at -1 so that the destructor can clean up after an acquire that failed at
// any step.
struct InstanceGuard::Impl {
    int lock_fd = -1;
    int listen_fd = -1;
    int stop_pipe[2] = {-1, -1};
    std::filesystem::path socket_path;
    // Runs on the serving thread: it must not throw, and must not destroy the guard, which would
    // make the thread join itself.
    OnMessage on_message;
    std::thread thread;

    void serve() {
        for (;;) {
            pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
            int r = ::poll(fds, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            // The pipe is looked at before the listener, so a stop wins over waiting connections.
            if (r < 0 || (fds[1].revents & POLLIN)) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int conn = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) continue;
            ucred peer{};
            socklen_t len = sizeof(peer);
            const bool same_user =
                ::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::geteuid();
            if (same_user) {
                // A client that connects and stays silent holds up the next ones, and the join in
                // the destructor, for five seconds at most.
                auto line = read_line(conn, std::chrono::steady_clock::now() + std::chrono::seconds(5));
                if (line) {
                    std::string answer = on_message ? on_message(*line) : "ok";
                    // An empty answer would read as none at all.
                    if (answer.empty()) answer = "ok";
                    write_all(conn, answer + "\n");
                }
            }
            close_fd(conn);
        }
    }

    ~Impl() {
        // The thread is the last thing acquire starts, so a joinable one implies an open pipe.
        if (thread.joinable()) {
            char b = 0;
            (void)!::write(stop_pipe[1], &b, 1);
            thread.join();
        }
        if (listen_fd >= 0) {
            // The socket file goes while the lock is still held; later, the path could already
            // carry a successor's socket.
            close_fd(listen_fd);
            ::unlink(socket_path.c_str());
        }
        close_fd(stop_pipe[0]);
        close_fd(stop_pipe[1]);
        close_fd(lock_fd);  // releases the lock last, so a successor never finds our socket gone stale
    }
};

InstanceGuard::InstanceGuard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceGuard::~InstanceGuard() = default;

Result<std::unique_ptr<InstanceGuard>> InstanceGuard::acquire(const std::filesystem::path& folder,
                                                              const std::string& name, OnMessage on_message,
                                                              std::chrono::milliseconds wait) {
    auto impl = std::make_unique<Impl>();
    const auto lock_path = folder / (name + ".lock");
    // The lock belongs to the open file, so a child that inherited the descriptor would keep it
    // held after we are gone; hence O_CLOEXEC. O_NOFOLLOW makes a symlink under this name fail.
    impl->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl->lock_fd < 0) return err("cannot open " + lock_path.string() + ": " + os_error_text(errno));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(impl->lock_fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return err("cannot lock " + lock_path.string() + ": " + os_error_text(errno));
        // A null guard in a successful result means that another instance kept the lock for the
        // whole wait. With a wait of 0 the lock is tried once.
        if (std::chrono::steady_clock::now() >= deadline) return std::unique_ptr<InstanceGuard>();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    impl->socket_path = folder / (name + ".sock");
    VAM_TRY(auto addr, socket_address(impl->socket_path));
    // Whatever lies there was left by a holder that ended: the lock is ours now.
    ::unlink(impl->socket_path.c_str());
    impl->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listen_fd < 0) return err("cannot create the instance socket: " + os_error_text(errno));
    // bind creates the socket file with 0777 less the mask, so 0700 here.
    const mode_t old_mask = ::umask(077);
    const int bound = ::bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    const int bind_errno = errno;
    ::umask(old_mask);
    if (bound != 0)
        return err("cannot bind " + impl->socket_path.string() + ": " + os_error_text(bind_errno));
    if (::listen(impl->listen_fd, 8) != 0)
        return err("cannot listen on the instance socket: " + os_error_text(errno));
    if (::pipe2(impl->stop_pipe, O_CLOEXEC) != 0) return err("cannot create a pipe: " + os_error_text(errno));
    impl->on_message = std::move(on_message);
    Impl* raw = impl.get();
    // Started once every descriptor it polls is open. The raw pointer stays valid because moving
    // `impl` into the guard does not move the object.
    impl->thread = std::thread([raw] { raw->serve(); });
    return std::unique_ptr<InstanceGuard>(new InstanceGuard(std::move(impl)));
}

Result<std::string> InstanceGuard::notify(const std::filesystem::path& folder, const std::string& name,
                                          const std::string& message, std::chrono::milliseconds timeout) {
    VAM_TRY(auto addr, socket_address(folder / (name + ".sock")));
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string last_error = "no answer";
    // Failed connects are retried too, since the holder may have the lock but not be listening
    // yet. A message whose answer got lost is sent again, so the receiver may see it twice.
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return err("cannot create a socket: " + os_error_text(errno));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
            bool ok = write_all(fd, message + "\n");
            auto answer = ok ? read_line(fd, deadline) : std::nullopt;
            close_fd(fd);
            if (answer && !answer->empty()) return *answer;
            last_error = "the running instance did not answer";
        } else {
            last_error = os_error_text(errno);
            close_fd(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return err("cannot reach the running instance: " + last_error);
}

}  // namespace vam::platform
