// Stand-in for the desktop's elevation tool: "pkexec PROGRAM ARGS..." runs PROGRAM with ARGS in
// its own process, as the real tool does once the operator consents. VAM_FAKE_PKEXEC_LOG, when
// set, gets one line per call: the process id, then the arguments, tab-separated. With
// VAM_FAKE_PKEXEC_REFUSE set the consent is refused: exit 126 without running anything.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("VAM_FAKE_PKEXEC_LOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        out << ::getpid();
        for (int i = 1; i < argc; ++i) out << "\t" << argv[i];
        out << "\n";
    }
    if (const char* refuse = std::getenv("VAM_FAKE_PKEXEC_REFUSE"); refuse && *refuse) {
        std::fprintf(stderr, "Error executing command as another user: Not authorized\n");
        return 126;
    }
    if (argc < 2) {
        std::fprintf(stderr, "pkexec --version | --help | [--user username] PROGRAM [ARGUMENTS...]\n");
        return 127;
    }
    ::execv(argv[1], argv + 1);
    std::perror("pkexec: cannot run program");
    return 127;
}
