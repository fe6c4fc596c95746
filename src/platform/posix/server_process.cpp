#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/os_error.hpp"
#include "platform/server_process.hpp"

extern char** environ;

namespace vam::platform {

namespace {

// The thread ids of a process (each thread has its own nice value and affinity on Linux).
Result<std::vector<pid_t>> process_threads(std::uint32_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return err("Failed to open process " + std::to_string(pid) + ": " + os_error_text(errno));
    std::vector<pid_t> out;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long tid = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0' && tid > 0) out.push_back(static_cast<pid_t>(tid));
    }
    ::closedir(d);
    return out;
}

bool valid_pid(std::uint32_t pid) {
    return pid > 0 && pid <= static_cast<std::uint32_t>(INT_MAX);
}

ssize_t write_all_pipe(int fd, const void* data, std::size_t n) {
    ssize_t r;
    do {
        r = ::write(fd, data, n);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Reads exactly n bytes; fewer when the writer closed first.
std::size_t read_full_pipe(int fd, void* data, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, static_cast<char*>(data) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

void close_from(int first, int keep) {
    // Descriptors the manager opened without close-on-exec (sockets, database files) must not
    // stay open in a server that outlives it.
    if (keep > first) {
        if (::close_range(first, keep - 1, 0) != 0)
            for (int fd = first; fd < keep; ++fd) ::close(fd);
    }
    if (::close_range(keep + 1, ~0U, 0) != 0) {
        rlimit rl{};
        const int limit = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536
                              ? static_cast<int>(rl.rlim_cur)
                              : 65536;
        for (int fd = keep + 1; fd < limit; ++fd) ::close(fd);
    }
}

// The server's own process, between fork and exec: only async-signal-safe calls from here on.
[[noreturn]] void exec_server(const char* program, char* const* argv, const char* dir, int nice,
                              const cpu_set_t* cores, int status_fd) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &dfl, nullptr);
    ::setsid();
    int failure = 0;
    if (::chdir(dir) != 0) failure = errno;
    if (!failure) {
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            if (null_fd > 2) ::close(null_fd);
        }
        // A priority or core set the system refuses leaves the defaults; the server still starts.
        if (nice != 0) (void)::setpriority(PRIO_PROCESS, 0, nice);
        if (cores) (void)::sched_setaffinity(0, sizeof(cpu_set_t), cores);
        close_from(3, status_fd);
        ::execve(program, argv, environ);
        failure = errno;
    }
    (void)write_all_pipe(status_fd, &failure, sizeof failure);
    ::_exit(127);
}

// Whether the file begins as a Windows executable does ("MZ").
bool starts_as_windows_program(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[2] = {};
    return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

}  // namespace

Status set_process_priority(std::uint32_t pid, PriorityClass c) {
    if (!valid_pid(pid))
        return err("Failed to open process " + std::to_string(pid) + ": " + os_error_text(ESRCH));
    VAM_TRY(auto threads, process_threads(pid));
    for (pid_t tid : threads) {
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value(c)) != 0 && errno != ESRCH)
            return err("Failed to set priority for PID " + std::to_string(pid) + ": " + os_error_text(errno));
    }
    return {};
}

Result<std::uint32_t> launch_run_cmd(const std::filesystem::path& script,
                                     const std::filesystem::path& working_dir) {
    std::ifstream in(script, std::ios::binary);
    if (!in) return err(os_error_text(errno ? errno : ENOENT));
    std::stringstream text;
    text << in.rdbuf();
    VAM_TRY(LaunchLine line, read_launch_line(text.str()));

    std::filesystem::path program = line.program;
    if (program.is_relative()) program = working_dir / program;
    std::vector<std::string> argv_store;
    argv_store.push_back(line.program);
    argv_store.insert(argv_store.end(), line.args.begin(), line.args.end());
    std::vector<char*> argv;
    for (auto& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string program_text = program.string();
    const std::string dir_text = working_dir.string();

    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (line.affinity_mask)
        for (int bit = 0; bit < 64; ++bit)
            if ((*line.affinity_mask >> bit) & 1u) CPU_SET(bit, &cores);

    // Two pipes: the middle process reports the server's id on one; the server reports a failed
    // exec on the other, which closes unread when the exec succeeds (close-on-exec).
    int pid_pipe[2], status_pipe[2];
    if (::pipe2(pid_pipe, O_CLOEXEC) != 0) return err(os_error_text(errno));
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
        const int e = errno;
        ::close(pid_pipe[0]);
        ::close(pid_pipe[1]);
        return err(os_error_text(e));
    }

    // The middle process forks the server and ends at once, so the server is nobody's child here:
    // it is never left as a zombie of the manager and lives on when the manager ends.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int e = errno;
        for (int fd : {pid_pipe[0], pid_pipe[1], status_pipe[0], status_pipe[1]}) ::close(fd);
        return err(os_error_text(e));
    }
    if (middle == 0) {
        ::close(pid_pipe[0]);
        ::close(status_pipe[0]);
        const pid_t server = ::fork();
        if (server == 0) {
            ::close(pid_pipe[1]);
            exec_server(program_text.c_str(), argv.data(), dir_text.c_str(), nice_value(line.priority),
                        line.affinity_mask ? &cores : nullptr, status_pipe[1]);
        }
        const int report = server < 0 ? -errno : static_cast<int>(server);
        (void)write_all_pipe(pid_pipe[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(pid_pipe[1]);
    ::close(status_pipe[1]);
    int report = 0;
    const std::size_t got = read_full_pipe(pid_pipe[0], &report, sizeof report);
    ::close(pid_pipe[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (got != sizeof report) {
        ::close(status_pipe[0]);
        return err(os_error_text(ECHILD));
    }
    if (report < 0) {
        ::close(status_pipe[0]);
        return err(os_error_text(-report));
    }
    int failure = 0;
    const std::size_t failed = read_full_pipe(status_pipe[0], &failure, sizeof failure);
    ::close(status_pipe[0]);
    // The exec itself failed. A file that is there but no program this system runs, or one it may not
    // run, gets its path named: the bare system text would not say which file. A Windows program
    // (the usual case: the game server is one) is said to be one, since "Permission denied" or
    // "Exec format error" would send the operator after the file's rights instead.
    if (failed == sizeof failure) {
        if (failure == ENOENT) return err(os_error_text(failure));
        if (starts_as_windows_program(program))
            return err(program_text +
                       " is a Windows program, and this system cannot run it: a compatibility layer "
                       "registered for Windows programs is needed");
        return err(program_text + " cannot be run here: " + os_error_text(failure));
    }
    return static_cast<std::uint32_t>(report);
}

int force_kill_process(std::uint32_t pid) {
    if (!valid_pid(pid)) return pid == 0 ? 1 : 128;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) return 0;
    return errno == ESRCH ? 128 : 1;
}

}  // namespace vam::platform
