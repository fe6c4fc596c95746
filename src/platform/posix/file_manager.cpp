#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/file_manager.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace vam::platform {

namespace {

// Starts `program` (looked up on PATH) with `arg` as its one argument, in a session of its own
// with its standard streams on /dev/null. The error is the system's reason.
Status start_detached(std::string program, std::string arg) {
    char* argv[] = {program.data(), arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nothing else of ours goes with it: a child that kept the page server's listener would take
    // the connections meant for us (and its port) after we are gone.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return err(os_error_text(rc));
    // Not waited for; its exit is collected in the background so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

const char* file_manager_program() {
    return "xdg-open";
}

std::string folder_from_page(std::string path) {
    for (auto& c : path)
        if (c == '\\') c = '/';
    return path;
}

Status open_in_file_manager(const std::string& folder) {
    return start_detached(file_manager_program(), folder);
}

Status open_in_default_app(const std::string& file) {
    auto started = start_detached("xdg-open", file);
    if (!started.ok()) return err("Failed to open file: " + started.error());
    return {};
}

}  // namespace vam::platform
