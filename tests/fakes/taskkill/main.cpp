// Stand-in for the Windows process killer: "taskkill /F /PID n" ends process n at once (SIGKILL)
// and exits 0; without such a process it exits 128, as the real tool does. With VAM_FAKE_TASKKILL_FAIL
// set it refuses: exit 1 with the reason on standard error. VAM_FAKE_TASKKILL_LOG, when set, gets
// each call's arguments, tab-separated.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/types.h>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* log = std::getenv("VAM_FAKE_TASKKILL_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (std::size_t i = 0; i < args.size(); ++i) out << (i ? "\t" : "") << args[i];
        out << "\n";
    }
    std::string pid_text;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "/PID" || args[i] == "/pid") pid_text = args[i + 1];
    char* end = nullptr;
    const long pid = pid_text.empty() ? 0 : std::strtol(pid_text.c_str(), &end, 10);
    if (pid <= 0 || !end || *end != '\0') {
        std::fprintf(stderr, "ERROR: Invalid argument/option - '%s'.\n", pid_text.c_str());
        return 1;
    }
    if (const char* fail = std::getenv("VAM_FAKE_TASKKILL_FAIL"); fail && *fail) {
        std::fprintf(stderr,
                     "ERROR: The process with PID %ld could not be terminated.\nReason: Access is denied.\n",
                     pid);
        return 1;
    }
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) {
        std::printf("SUCCESS: The process with PID %ld has been terminated.\n", pid);
        return 0;
    }
    if (errno == ESRCH) {
        std::fprintf(stderr, "ERROR: The process \"%ld\" not found.\n", pid);
        return 128;
    }
    std::fprintf(
        stderr, "ERROR: The process with PID %ld could not be terminated.\nReason: Access is denied.\n", pid);
    return 1;
}
