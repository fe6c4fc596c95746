// Test peer: a manager in miniature, for what becomes of its children when it ends.
//
//   child_host wait SCRIPT             starts `sh -c SCRIPT`, prints the child's pid, waits for ever
//   child_host exit SCRIPT READY_FILE  the same, then exits normally (no destructor of the child
//                                      runs) once READY_FILE is not empty
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/child_process.hpp"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    auto child = vam::platform::ChildProcess::start(vam::platform::ChildCommand{"/bin/sh", {"-c", argv[2]}});
    if (!child.ok()) {
        std::fprintf(stderr, "start failed: %s\n", child.error().c_str());
        return 2;
    }
    std::printf("%lld\n", static_cast<long long>(child->pid()));
    std::fflush(stdout);
    if (mode == "exit" && argc > 3) {
        std::error_code ec;
        while (std::filesystem::file_size(argv[3], ec) == 0 || ec)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::exit(0);
    }
    for (;;) ::pause();
}
