/*
 * Runs the server as a child process and stays until it ends, turning signals into plain control
 * flow: they are blocked first, then taken one by one in a loop that forwards termination requests
 * and leaves on SIGCHLD.
 */
#include "loader.hpp"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/child_process.hpp"

namespace fake {

bool is_loader(const std::filesystem::path& exe) {
    std::string name = exe.filename().string();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "asaapiloader.exe";
}

int run_loader(const std::filesystem::path& exe, const std::vector<std::string>& args,
               Transcript& transcript) {
    // Signals are taken with sigwait; the child starts with a clean mask of its own.
    sigset_t wanted;
    sigemptyset(&wanted);
    for (int s : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&wanted, s);
    // Must come before the child starts: a child that ends at once then leaves SIGCHLD pending for
    // sigwait, where an unblocked one would be discarded and the loop would wait forever.
    pthread_sigmask(SIG_BLOCK, &wanted, nullptr);

    vam::platform::ChildCommand cmd;
    cmd.program = (exe.parent_path() / "ArkAscendedServer.exe").string();
    cmd.args = args;
    cmd.working_dir = exe.parent_path();
    auto child = vam::platform::ChildProcess::start(cmd);
    if (!child.ok()) {
        std::fprintf(stderr, "fake loader: cannot start the server: %s\n", child.error().c_str());
        transcript.record("loader-exit", {{"code", 1}});
        return 1;
    }
    transcript.record("loader-start", {{"pid", static_cast<long>(getpid())}, {"server_pid", child->pid()}});
    for (;;) {
        int sig = 0;
        if (sigwait(&wanted, &sig) != 0) continue;
        if (sig == SIGCHLD) break;
        (void)child->terminate();
    }
    auto out = child->wait();
    // A failed wait or a missing exit code counts as 1; a server that exits with 3 gives 3 here.
    const int code = out.ok() && out->exit_code ? *out->exit_code : 1;
    transcript.record("loader-exit", {{"code", code}});
    return code;
}

}  // namespace fake
