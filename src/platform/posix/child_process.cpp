#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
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

// What the child does between fork and exec, prepared before the fork: after it, the child may
// make only async-signal-safe calls.
struct ChildPlan {
    const char* exe;
    char* const* argv;
    char* const* envp;
    const char* working_dir;  // none: ours
    int out_fd;
    int err_fd;
    int status_fd;
    pid_t manager;
};

std::size_t read_full(int fd, void* data, std::size_t n) {
    auto* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

// Puts `fd` at `target` open across the exec.
bool move_fd(int fd, int target) {
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    return ::dup2(fd, target) == target;
}

[[noreturn]] void exec_child(const ChildPlan& plan) {
    // It ends when the manager ends, even by SIGKILL: a copy or a download left running would go on
    // changing files that the next run of the manager trusts. A manager already gone before this
    // line leaves no one to send the signal, hence the look at the parent.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != plan.manager) ::_exit(127);
    // Clean signal handling, and a process group of its own, so that a time-out or the manager's
    // exit can end everything it started.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
    ::setpgid(0, 0);
    int failure = 0;
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || !move_fd(null_fd, 0) || !move_fd(plan.out_fd, 1) || !move_fd(plan.err_fd, 2))
        failure = errno;
    if (!failure && plan.working_dir && ::chdir(plan.working_dir) != 0) failure = errno;
    if (!failure) {
        // Nothing else of ours goes with it: a child that kept the page server's listener would
        // take the connections meant for us (and its port) after we are gone.
        if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < 65536; ++fd)
                if (fd != plan.status_fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(plan.exe, plan.argv, plan.envp);
        failure = errno;
    }
    const char* p = reinterpret_cast<const char*>(&failure);
    std::size_t left = sizeof failure;
    while (left > 0) {
        const ssize_t w = ::write(plan.status_fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    ::_exit(127);
}

// One thread that lives until the program ends and runs the forks, one at a time.
class SpawnerThread {
  public:
    void run(const std::function<void()>& fork_step) {
        std::unique_lock l(m_);
        if (!started_) {
            std::thread([this] { serve(); }).detach();
            started_ = true;
        }
        const std::uint64_t ticket = ++queued_;
        jobs_.push_back(&fork_step);
        wake_.notify_all();
        done_.wait(l, [&] { return finished_ >= ticket; });
    }

  private:
    void serve() {
        // No signal is handled here: a child forked from this thread starts with every signal
        // blocked, so none runs one of our handlers in it before it has set them to their defaults.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock l(m_);
        for (;;) {
            wake_.wait(l, [&] { return !jobs_.empty(); });
            const auto* job = jobs_.front();
            jobs_.pop_front();
            l.unlock();
            (*job)();
            l.lock();
            ++finished_;
            done_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::deque<const std::function<void()>*> jobs_;
    std::uint64_t queued_ = 0, finished_ = 0;
    bool started_ = false;
};

// The children started here and not reaped yet, each the leader of its own process group.
struct ChildRegistry {
    std::mutex m;
    std::set<pid_t> live;
    SpawnerThread spawner;
};

// Never destroyed: children may still be reaped while the program's static objects go.
ChildRegistry& child_registry() {
    static ChildRegistry* registry = [] {
        auto* r = new ChildRegistry();
        std::atexit(end_child_processes);
        return r;
    }();
    return *registry;
}

void forget_child(pid_t pid) {
    ChildRegistry& r = child_registry();
    std::lock_guard l(r.m);
    r.live.erase(pid);
}

}  // namespace

bool program_available(const std::string& program) {
    return resolve_program(ChildCommand(program)).ok();
}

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
        forget_child(pid);
        if (WIFEXITED(status)) exit_code = WEXITSTATUS(status);
    }

    ~Impl() {
        if (pid > 0 && exited && !reaped) {
            // It ended by itself: whatever it left running is not ours to end.
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            forget_child(pid);
        } else if (pid > 0 && !reaped) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            close_fd(out_fd);
            close_fd(err_fd);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            forget_child(pid);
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
    int status_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* fd :
             {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1], &status_pipe[0], &status_pipe[1]})
            close_fd(*fd);
    };
    for (int* p : {out_pipe, err_pipe, status_pipe}) {
        if (::pipe2(p, O_CLOEXEC) != 0) {
            const int e = errno;
            close_all();
            return err(os_error_text(e));
        }
    }

    const std::string dir = cmd.working_dir ? cmd.working_dir->string() : std::string();
    const ChildPlan plan{exe.c_str(), argv.data(), envp.data(),    cmd.working_dir ? dir.c_str() : nullptr,
                         out_pipe[1], err_pipe[1], status_pipe[1], ::getpid()};
    pid_t pid = -1;
    int fork_error = 0;
    ChildRegistry& children = child_registry();
    // The fork happens on the spawner thread, which lives as long as the program: the end of the
    // thread that forked is what the kernel's parent-death signal watches.
    children.spawner.run([&] {
        // Registered under the registry's lock, so an exit that ends the children never misses one
        // that is being started.
        std::lock_guard l(children.m);
        pid = ::fork();
        if (pid == 0) exec_child(plan);
        if (pid < 0)
            fork_error = errno;
        else
            children.live.insert(pid);
    });
    if (pid < 0) {
        close_all();
        return err(os_error_text(fork_error));
    }
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(status_pipe[1]);
    // The status pipe closes unread when the exec succeeds (close-on-exec); a failed start writes
    // its errno first.
    int failure = 0;
    const std::size_t got = read_full(status_pipe[0], &failure, sizeof failure);
    close_fd(status_pipe[0]);
    if (got == sizeof failure) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        forget_child(pid);
        close_all();
        return err(os_error_text(failure));
    }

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

void end_child_processes() {
    ChildRegistry& r = child_registry();
    std::lock_guard l(r.m);
    // Only killed: each is still reaped by its owner, so no pid is reused under it.
    for (pid_t pid : r.live) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

Result<ChildOutput> run_child(const ChildCommand& cmd) {
    VAM_TRY(ChildProcess child, ChildProcess::start(cmd));
    return child.wait(cmd.timeout);
}

}  // namespace vam::platform
