#include "platform/relaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/os_error.hpp"

extern char** environ;

namespace vam::platform {

Result<std::filesystem::path> current_working_dir() {
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return err(os_error_text(ec));
    return dir;
}

Result<DetachedChild> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                     const std::filesystem::path& working_dir) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nothing else of ours goes with it: a child that kept the page server's listener would take
    // the connections meant for us (and its port) after we are gone.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t all_signals;
    sigfillset(&all_signals);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return err(os_error_text(rc));
    return DetachedChild{pid};
}

std::optional<int> child_exit_code(const DetachedChild& child) {
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(child.pid), &status, WNOHANG);
    if (r <= 0) return std::nullopt;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

Result<DetachedChild> spawn_delayed_restart(const std::filesystem::path& exe, std::chrono::seconds delay,
                                            const std::filesystem::path& working_dir,
                                            const std::vector<std::string>& args) {
    // The path and the arguments are arguments of the script, never part of its text.
    std::vector<std::string> all{"-c", "sleep " + std::to_string(delay.count()) + " && exec \"$0\" \"$@\"",
                                 exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    return spawn_detached("/bin/sh", all, working_dir);
}

namespace {

// Marks every descriptor above the standard three close-on-exec: most of ours (sockets above all)
// were opened without it, and the new program would otherwise hold them, and their ports, for ever.
void close_ours_on_exec(const std::vector<int>& kept) {
    auto is_kept = [&](long fd) { return std::find(kept.begin(), kept.end(), fd) != kept.end(); };
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            char* end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0' || fd < 3 || is_kept(fd)) continue;
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        }
        ::closedir(dir);
    }
    for (int fd : kept)
        if (fd >= 0) ::fcntl(fd, F_SETFD, 0);
}

}  // namespace

Status runnable_program(const std::filesystem::path& exe) {
    struct stat info {};
    if (::stat(exe.c_str(), &info) != 0) return err(os_error_text(errno));
    if (!S_ISREG(info.st_mode)) return err("it is not a regular file");
    // As execve judges it: by the effective ids.
    if (::faccessat(AT_FDCWD, exe.c_str(), X_OK, AT_EACCESS) != 0) return err(os_error_text(errno));
    return {};
}

int hold_running_image() {
    return ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
}

namespace {

// Runs `exec` with the arguments (the program's path first) once this process is ready for it.
template <class Exec>
Status exec_with(const std::filesystem::path& exe, const std::vector<std::string>& args,
                 const std::vector<int>& kept, Exec exec) {
    std::vector<std::string> all{exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    close_ours_on_exec(kept);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    exec(argv.data());
    return err(os_error_text(errno));
}

}  // namespace

Status exec_in_place(const std::filesystem::path& exe, const std::vector<std::string>& args,
                     const std::vector<int>& kept) {
    return exec_with(exe, args, kept, [&](char** argv) { ::execv(exe.c_str(), argv); });
}

Status exec_image_in_place(int running_image, const std::filesystem::path& exe,
                           const std::vector<std::string>& args, const std::vector<int>& kept) {
    if (running_image < 0) return err("the running program was not held at its start");
    return exec_with(exe, args, kept,
                     [&](char** argv) { ::execveat(running_image, "", argv, environ, AT_EMPTY_PATH); });
}

Result<int> inheritable_secret(const std::string& secret) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return err(os_error_text(errno));
    std::string_view rest = secret;
    while (!rest.empty()) {
        const ssize_t n = ::write(ends[1], rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = errno;
            ::close(ends[0]);
            ::close(ends[1]);
            return err(os_error_text(e));
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(ends[1]);
    return ends[0];
}

namespace {

// The descriptor named by the environment variable, which is removed; none when it names none.
std::optional<int> inherited_descriptor(const char* variable, mode_t kind) {
    const char* named = std::getenv(variable);
    if (!named) return std::nullopt;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    const bool valid = end != named && *end == '\0' && fd >= 3 && fd < 1 << 20;
    ::unsetenv(variable);
    struct stat info {};
    if (!valid || ::fstat(static_cast<int>(fd), &info) != 0 || (info.st_mode & S_IFMT) != kind)
        return std::nullopt;
    return static_cast<int>(fd);
}

}  // namespace

std::optional<std::string> take_inherited_secret(const char* variable) {
    const auto inherited = inherited_descriptor(variable, S_IFIFO);
    if (!inherited) return std::nullopt;
    const int fd = *inherited;
    // Whole before the program began: the writer closed its end then, so nothing is waited for.
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string secret;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        secret.append(buffer, static_cast<std::size_t>(n));
        // A secret is short: a descriptor that goes on giving is not ours.
        if (secret.size() > 4096) break;
    }
    ::close(fd);
    return secret;
}

std::optional<int> take_inherited_listener(const char* variable) {
    const auto fd = inherited_descriptor(variable, S_IFSOCK);
    if (!fd) return std::nullopt;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (::getsockopt(*fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
        return std::nullopt;
    // No child started from here on may hold it.
    ::fcntl(*fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace vam::platform
