#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"
#include "platform/utf8.hpp"

extern char** environ;

namespace vam::platform {

namespace {

using posix::close_fd;

// The environment the child gets: ours, with the command's entries added or replaced.
std::vector<std::string> child_environment(const ChildCommand& cmd) {
    std::vector<std::string> out;
    std::map<std::string, std::size_t> index;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        index[entry.substr(0, eq)] = out.size();
        out.push_back(std::move(entry));
    }
    for (const auto& [k, v] : cmd.env) {
        auto it = index.find(k);
        if (it != index.end()) {
            out[it->second] = k + "=" + v;
        } else {
            index[k] = out.size();
            out.push_back(k + "=" + v);
        }
    }
    return out;
}

// Finds the program the way a shell would: a name with a slash is used as it is, any other on
// PATH. The error is the errno of a failed start.
Result<std::string> resolve_program(const ChildCommand& cmd) {
    if (cmd.program.empty()) return err(os_error_text(ENOENT));
    if (cmd.program.find('/') != std::string::npos) return cmd.program;
    std::optional<std::string> path;
    for (const auto& [k, v] : cmd.env)
        if (k == "PATH") path = v;
    if (!path) {
        const char* p = std::getenv("PATH");
        path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    }
    int failure = ENOENT;
    std::size_t start = 0;
    for (;;) {
        const auto colon = path->find(':', start);
        std::string dir = path->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + cmd.program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            failure = EACCES;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return err(os_error_text(failure));
}

}  // namespace

struct OutputReceiver::Shared {
    std::mutex m;
    std::condition_variable ready;
    std::deque<ReaderMessage> queue;
    int senders = 0;
    bool receiver_gone = false;

    // False once the receiver is gone: the reader then stops.
    bool send(std::vector<ReaderMessage>& batch) {
        std::lock_guard l(m);
        if (receiver_gone) return false;
        const bool was_empty = queue.empty();
        for (auto& msg : batch) queue.push_back(std::move(msg));
        batch.clear();
        if (was_empty) ready.notify_one();
        return true;
    }
    void sender_done() {
        std::lock_guard l(m);
        --senders;
        ready.notify_one();
    }
};

OutputReceiver::OutputReceiver(std::shared_ptr<Shared> shared, int readers)
    : shared_(std::move(shared)), readers_(readers) {}
OutputReceiver::OutputReceiver(OutputReceiver&&) noexcept = default;
OutputReceiver& OutputReceiver::operator=(OutputReceiver&&) noexcept = default;
OutputReceiver::~OutputReceiver() {
    if (!shared_) return;
    std::lock_guard l(shared_->m);
    shared_->receiver_gone = true;
    shared_->queue.clear();
}

OutputReceiver::Wait OutputReceiver::receive(ReaderMessage& out, std::chrono::milliseconds limit) {
    if (taken_.empty()) {
        std::unique_lock l(shared_->m);
        const bool any = shared_->ready.wait_for(
            l, limit, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        if (shared_->queue.empty()) return any ? Wait::Closed : Wait::TimedOut;
        taken_.swap(shared_->queue);
    }
    out = std::move(taken_.front());
    taken_.pop_front();
    return Wait::Message;
}

namespace {

// Reads one pipe to its end in lines. A line is never dropped for its bytes: invalid UTF-8 becomes
// U+FFFD and reading goes on, so the child is never left writing into a full pipe.
void read_lines(int fd, ReaderMessage::Kind kind, std::shared_ptr<OutputReceiver::Shared> shared) {
    std::string pending;
    std::vector<ReaderMessage> batch;
    char buf[65536];
    bool receiving = true;
    auto add_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        batch.push_back(ReaderMessage{kind, decode_utf8_lossy(line)});
    };
    while (receiving) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        std::string_view chunk(buf, static_cast<std::size_t>(got));
        for (auto nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
            if (pending.empty()) {
                add_line(chunk.substr(0, nl));
            } else {
                pending.append(chunk.substr(0, nl));
                add_line(pending);
                pending.clear();
            }
            chunk.remove_prefix(nl + 1);
        }
        pending.append(chunk);
        if (!batch.empty()) receiving = shared->send(batch);
    }
    if (receiving && !pending.empty()) add_line(pending);
    batch.push_back(ReaderMessage{ReaderMessage::Kind::ReaderFinished, {}});
    if (receiving) shared->send(batch);
    ::close(fd);
    shared->sender_done();
}

}  // namespace

struct ChildProcess::Impl {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    bool reaped = false;
    // Seen to have ended by try_wait but not reaped yet: while the ended child waits for its reaper,
    // its pid and process group stay ours, so what it left behind in the group can still be killed.
    bool exited = false;
    std::optional<int> exit_code;

    void record(int status) {
        reaped = true;
        if (WIFEXITED(status)) exit_code = WEXITSTATUS(status);
    }

    ~Impl() {
        if (pid > 0 && exited && !reaped) {
            // It ended by itself: whatever it left running is not ours to end.
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        } else if (pid > 0 && !reaped) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            close_fd(out_fd);
            close_fd(err_fd);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        close_fd(out_fd);
        close_fd(err_fd);
    }
};

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::int64_t ChildProcess::pid() const {
    return impl_ ? impl_->pid : -1;
}

Result<ChildProcess> ChildProcess::start(const ChildCommand& cmd) {
    VAM_TRY(std::string exe, resolve_program(cmd));

    std::vector<std::string> argv_store;
    argv_store.push_back(cmd.program);
    argv_store.insert(argv_store.end(), cmd.args.begin(), cmd.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_store = child_environment(cmd);
    std::vector<char*> envp;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return err(os_error_text(errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        const int e = errno;
        close_fd(out_pipe[0]);
        close_fd(out_pipe[1]);
        return err(os_error_text(e));
    }
    auto close_all = [&] {
        for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_fd(*fd);
    };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Nothing else of ours goes with it: a child that kept the page server's listener would take
    // the connections meant for us (and its port) after we are gone.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (cmd.working_dir) posix_spawn_file_actions_addchdir_np(&actions, cmd.working_dir->c_str());

    // The child starts with clean signal handling and in a process group of its own, so that a
    // time-out can end everything it started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        close_all();
        return err(os_error_text(rc));
    }
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);

    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->out_fd = out_pipe[0];
    impl->err_fd = err_pipe[0];
    return ChildProcess(std::move(impl));
}

Status ChildProcess::terminate() {
    if (!impl_ || impl_->pid <= 0 || impl_->reaped) return err(os_error_text(ESRCH));
    if (::kill(impl_->pid, SIGTERM) != 0) return err(os_error_text(errno));
    return {};
}

Result<ChildOutput> ChildProcess::wait(std::optional<std::chrono::milliseconds> timeout) {
    using clock = std::chrono::steady_clock;
    if (!impl_ || impl_->reaped) return err(os_error_text(ECHILD));
    Impl& p = *impl_;
    std::string out_bytes, err_bytes;
    ChildOutput result;
    std::optional<clock::time_point> deadline;
    if (timeout) deadline = clock::now() + *timeout;
    // After a kill, output still in the pipes is collected for a moment; a grandchild that left
    // the group and keeps the pipes open must not hold us forever.
    std::optional<clock::time_point> drain_until;

    char buf[65536];
    while (p.out_fd >= 0 || p.err_fd >= 0) {
        pollfd fds[2];
        nfds_t nfds = 0;
        for (int fd : {p.out_fd, p.err_fd})
            if (fd >= 0) fds[nfds++] = pollfd{fd, POLLIN, 0};
        int wait_ms = -1;
        const auto limit = drain_until ? drain_until : deadline;
        if (limit) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*limit - clock::now()).count();
            wait_ms = left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
        }
        const int n = ::poll(fds, nfds, wait_ms);
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(os_error_text(errno));
        }
        if (n == 0) {
            if (drain_until) break;
            ::kill(-p.pid, SIGKILL);
            ::kill(p.pid, SIGKILL);
            result.timed_out = true;
            drain_until = clock::now() + std::chrono::milliseconds(500);
            continue;
        }
        for (nfds_t i = 0; i < nfds; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool is_out = fds[i].fd == p.out_fd;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                (is_out ? out_bytes : err_bytes).append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                close_fd(is_out ? p.out_fd : p.err_fd);
            }
        }
    }
    close_fd(p.out_fd);
    close_fd(p.err_fd);

    int status = 0;
    pid_t r;
    while ((r = ::waitpid(p.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) return err(os_error_text(errno));
    p.record(status);
    result.exit_code = p.exit_code;
    result.stdout_text = decode_utf8_lossy(out_bytes);
    result.stderr_text = decode_utf8_lossy(err_bytes);
    return result;
}

Result<OutputReceiver> ChildProcess::stream_output() {
    if (!impl_ || impl_->out_fd < 0 || impl_->err_fd < 0) return err(os_error_text(EBADF));
    auto shared = std::make_shared<OutputReceiver::Shared>();
    int started = 0;
    for (auto [fd, kind] : {std::pair{&impl_->out_fd, ReaderMessage::Kind::StdoutLine},
                            std::pair{&impl_->err_fd, ReaderMessage::Kind::StderrLine}}) {
        {
            std::lock_guard l(shared->m);
            ++shared->senders;
        }
        try {
            std::thread(read_lines, *fd, kind, shared).detach();
        } catch (const std::system_error& e) {
            shared->sender_done();
            if (started == 0) return err(os_error_text(e.code()));
            close_fd(*fd);  // the stream then ends without being read
            continue;
        }
        *fd = -1;  // the reader owns it now
        ++started;
    }
    return OutputReceiver(std::move(shared), started);
}

Result<bool> ChildProcess::try_wait() {
    if (!impl_ || impl_->pid <= 0) return err(os_error_text(ECHILD));
    if (impl_->reaped || impl_->exited) return true;
    siginfo_t info{};
    int r;
    while ((r = ::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 &&
           errno == EINTR) {
    }
    if (r < 0) return err(os_error_text(errno));
    if (info.si_pid == 0) return false;
    impl_->exited = true;
    if (info.si_code == CLD_EXITED) impl_->exit_code = info.si_status;
    return true;
}

std::optional<int> ChildProcess::exit_code() const {
    return impl_ ? impl_->exit_code : std::nullopt;
}

Status ChildProcess::kill_group() {
    if (!impl_ || impl_->pid <= 0) return err(os_error_text(ESRCH));
    if (impl_->reaped) return {};
    ::kill(-impl_->pid, SIGKILL);
    ::kill(impl_->pid, SIGKILL);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(impl_->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) return err(os_error_text(errno));
    impl_->record(status);
    return {};
}

Result<ChildOutput> run_child(const ChildCommand& cmd) {
    VAM_TRY(ChildProcess child, ChildProcess::start(cmd));
    return child.wait(cmd.timeout);
}

}  // namespace vam::platform
