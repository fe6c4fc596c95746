// Stand-in for SteamCMD, for tests on hosts without it. Copied to <cache>/steamcmd/steamcmd.exe (or
// zipped for a download), it finds its folder from its own executable path. Each run appends its
// arguments as a JSON array line to "invocations.log" there and plays one line of "scenario.jsonl"
// there (run N plays line N; the last line stays for every later run; no file: a plain successful
// run). A line is a JSON object:
//   "exit"      exit code (default 0)
//   "banner"    print the banner line (default true); "banner_text" replaces its text
//   "stdout"    more text on standard output; "stderr" text on standard error
//   "dlls"      "now" (default), "later" (after "dll_delay_ms", from a detached child process) or "never"
//   "sleep_ms"  wait this long before answering
// With "+quit" alone it prints the self-update lines first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

void touch_dlls(const fs::path& dir) {
    for (const char* name : {"steamclient.dll", "steamclient64.dll"}) std::ofstream(dir / name) << "dll";
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    std::vector<std::string> args(argv + 1, argv + argc);

    const std::size_t earlier_runs = read_lines(dir / "invocations.log").size();
    {
        std::ofstream log(dir / "invocations.log", std::ios::app | std::ios::binary);
        log << json(args).dump() << "\n";
    }

    json entry = json::object();
    const auto scenario = read_lines(dir / "scenario.jsonl");
    if (!scenario.empty()) entry = json::parse(scenario[std::min(earlier_runs, scenario.size() - 1)]);

    if (auto ms = entry.value("sleep_ms", 0); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));

    const bool quit_only = args.size() == 1 && args[0] == "+quit";
    if (quit_only) {
        std::printf("[  0%%] Checking for available updates...\n");
        std::printf("[ 45%%] Downloading update (1,024 of 4,096 KB)\n");
    }
    if (entry.value("banner", true))
        std::printf("%s\n",
                    entry
                        .value("banner_text",
                               std::string("Steam Console Client (c) Valve Corporation - version 1700000000"))
                        .c_str());
    const std::string out = entry.value("stdout", std::string());
    const std::string err = entry.value("stderr", std::string());
    if (!out.empty()) std::printf("%s\n", out.c_str());
    if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
    std::fflush(stdout);
    std::fflush(stderr);

    const std::string dlls = entry.value("dlls", std::string("now"));
    if (dlls == "now") {
        touch_dlls(dir);
    } else if (dlls == "later") {
        const int delay = entry.value("dll_delay_ms", 1500);
        if (fork() == 0) {
            // Detached from the caller's pipes, so the run counts as ended when this process exits.
            setsid();
            int null_fd = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            touch_dlls(dir);
            _exit(0);
        }
    }
    return entry.value("exit", 0);
}
