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
//   "signal"    end by this signal once everything else is done
// With "+quit" alone it prints the self-update lines first.
//
// The eight-argument form ("+force_install_dir" DIR "+login" "anonymous" "+app_update" "2430930"
// "validate" "+quit") plays an update of the server app into DIR; more keys of the line:
//   "outcome"        "success" (default), "up_to_date", "committed" (an update state committed),
//                    an app state such as "0x6", "0x602", "0x202", "0x402", "0x1", "no_subscription" or
//                    "none" (no closing line)
//   "download_lines" update-state download progress lines (default 3)
//   "verify_lines"   update-state verification progress lines (default 2)
//   "write_exe"      write the server executable under DIR (default true)
//   "write_manifest" write steamapps/appmanifest_2430930.acf under DIR (default true); "buildid" its id
//   "app_state"      leave SteamCMD's app state (its manifests and downloading folder) and DIR's
//                    downloading folder behind
//   "crlf"           end lines with "\r\n"; "repeat" print every line this many times
//   "non_utf8"       print a line with bytes that are no UTF-8
//   "stderr_bytes"   write this many bytes of lines on standard error first
//   "silent_ms"      say nothing for this long before the closing line
//   "overrun_ms"     keep printing a progress line every 50 ms for this long before the closing line
//   "flood_lines"    print this many numbered output lines before the closing line, at
//                    "flood_per_second" (default 500) lines a second
//   "hold_until"     wait for this file to exist (up to 5 minutes) before the closing line
//   "grandchild_ms"  leave a child behind that holds standard output open this long after the exit
// Every run appends its process id to "pids.log" there, and a run that starts while another is
// still running appends a line to "overlaps.log". A run that cannot append to both logs plays
// nothing: it says why on standard error and exits with 70.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

void write_file(const fs::path& p, const std::string& text) {
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary) << text;
}

// Appends one line and tells whether it reached the file.
bool append_line(const fs::path& p, const std::string& line) {
    std::ofstream out(p, std::ios::app | std::ios::binary);
    out << line << "\n";
    out.close();
    return !out.fail();
}

// Exit code of a run whose arguments could not be logged; no real SteamCMD run ends with it.
constexpr int kUnrecorded = 70;

int unrecorded(const std::string& why) {
    std::fprintf(stderr, "steamcmd stand-in: run not recorded: %s\n", why.c_str());
    return kUnrecorded;
}

struct Printer {
    bool crlf = false;
    int repeat = 1;
    void line(const std::string& text) const {
        for (int i = 0; i < repeat; ++i) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputs(crlf ? "\r\n" : "\n", stdout);
        }
        std::fflush(stdout);
    }
};

std::string progress(const char* state, const char* what, double pct, long done, long total) {
    char buf[160];
    std::snprintf(buf, sizeof buf, " Update state (%s) %s, progress: %.2f (%ld / %ld)", state, what, pct,
                  done, total);
    return buf;
}

// The app update of the eight-argument form.
void play_app_update(const fs::path& steamcmd_dir, const fs::path& target, const json& entry) {
    const Printer out{entry.value("crlf", false), entry.value("repeat", 1)};
    if (long n = entry.value("stderr_bytes", 0L); n > 0) {
        const std::string chunk(1023, 'e');
        for (long written = 0; written < n; written += 1024) std::fprintf(stderr, "%s\n", chunk.c_str());
        std::fflush(stderr);
    }
    const long total = 2730;
    const int downloads = entry.value("download_lines", 3);
    for (int i = 1; i <= downloads; ++i) {
        const long done = total * i / (downloads + 1);
        out.line(progress("0x61", "downloading", 100.0 * done / total, done, total));
    }
    if (entry.value("non_utf8", false)) out.line("Bad bytes \xff\xfe here");
    out.line("Verifying installation...");
    const int verifies = entry.value("verify_lines", 2);
    for (int i = 1; i <= verifies; ++i) {
        const long done = total * i / (verifies + 1);
        out.line(progress("0x5", "verifying install", 100.0 * done / total, done, total));
    }
    if (auto ms = entry.value("overrun_ms", 0); ms > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            out.line(progress("0x61", "downloading", 50.0, total / 2, total));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (long n = entry.value("flood_lines", 0L); n > 0) {
        // Paced against the start, so a slow write does not lower the rate over the whole run.
        const double per_second = std::max(1.0, entry.value("flood_per_second", 500.0));
        const auto begin = std::chrono::steady_clock::now();
        for (long i = 1; i <= n; ++i) {
            std::this_thread::sleep_until(
                begin + std::chrono::microseconds(static_cast<long long>((i - 1) * 1e6 / per_second)));
            out.line("Fetching chunk " + std::to_string(i) + " of " + std::to_string(n));
        }
    }
    if (auto ms = entry.value("silent_ms", 0); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (auto hold = entry.value("hold_until", std::string()); !hold.empty()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        std::error_code e;
        while (!fs::exists(hold, e) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    if (entry.value("write_exe", true))
        write_file(target / "ShooterGame" / "Binaries" / "Win64" / "ArkAscendedServer.exe", "server");
    if (entry.value("write_manifest", true))
        write_file(target / "steamapps" / "appmanifest_2430930.acf",
                   "\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n\t\"buildid\"\t\t\"" +
                       entry.value("buildid", std::string("1000000")) + "\"\n}\n");
    if (entry.value("app_state", false)) {
        write_file(steamcmd_dir / "steamapps" / "appmanifest_2430930.acf", "state");
        write_file(steamcmd_dir / "steamapps" / "appworkshop_2430930.acf", "state");
        write_file(steamcmd_dir / "steamapps" / "downloading" / "2430930" / "chunk", "part");
        write_file(target / "steamapps" / "downloading" / "2430930" / "chunk", "part");
    }

    const std::string outcome = entry.value("outcome", std::string("success"));
    if (outcome == "success") {
        out.line("Success! App '2430930' fully installed.");
    } else if (outcome == "up_to_date") {
        out.line("Success! App '2430930' already up to date.");
    } else if (outcome == "committed") {
        out.line(" Update state (0x101) committed,");
    } else if (outcome == "no_subscription") {
        out.line("ERROR! Failed to install app '2430930' (No subscription)");
    } else if (outcome != "none") {
        out.line("Error! App '2430930' state is " + outcome + " after update job.");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // A run the tests cannot see must not pass for a plain successful one.
    if (ec) return unrecorded("its own folder is unknown: " + ec.message());
    const fs::path dir = exe.parent_path();
    std::vector<std::string> args(argv + 1, argv + argc);

    const std::size_t earlier_runs = read_lines(dir / "invocations.log").size();
    if (!append_line(dir / "invocations.log", json(args).dump()) ||
        !append_line(dir / "pids.log", std::to_string(getpid())))
        return unrecorded(std::strerror(errno));
    if (fs::exists(dir / "running.flag", ec))
        std::ofstream(dir / "overlaps.log", std::ios::app) << json(args).dump() << "\n";
    std::ofstream(dir / "running.flag") << getpid();
    struct Done {
        fs::path flag;
        ~Done() {
            std::error_code e;
            fs::remove(flag, e);
        }
    } done{dir / "running.flag"};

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
    if (args.size() == 8 && args[0] == "+force_install_dir" && args[4] == "+app_update")
        play_app_update(dir, args[1], entry);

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
    if (int ms = entry.value("grandchild_ms", 0); ms > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0) {
            // Keeps the inherited pipes open, so the run's output does not end with this process.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            _exit(0);
        }
        if (child > 0) append_line(dir / "pids.log", std::to_string(child));
    }
    if (int sig = entry.value("signal", 0); sig > 0) {
        fs::remove(dir / "running.flag", ec);  // a signal skips the destructors
        std::fflush(stdout);
        std::fflush(stderr);
        ::raise(sig);
    }
    return entry.value("exit", 0);
}
