#include "platform/relaunch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace vam::platform
