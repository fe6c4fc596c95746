// Stand-in for the Windows copying tool, for tests on hosts without it.
//
//   robocopy SOURCE DEST [FILE] [/switches...]
//
// With FILE it copies SOURCE/FILE into DEST, otherwise the tree SOURCE into DEST (both created
// as needed, existing files overwritten). Exit codes as the real tool: 1 when something was
// copied, 0 when nothing was, 16 for a missing source folder.
// Environment:
//   VAM_FAKE_ROBOCOPY_LOG      append each call's arguments, tab-separated, one line per call
//   VAM_FAKE_ROBOCOPY_EXIT     exit with this code instead of copying (output on both streams)
//   VAM_FAKE_ROBOCOPY_FAIL_IF  only force the code when an argument contains this text
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void log_call(const std::vector<std::string>& args) {
    const std::string path = env("VAM_FAKE_ROBOCOPY_LOG");
    if (path.empty()) return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    for (std::size_t i = 0; i < args.size(); ++i) out << (i ? "\t" : "") << args[i];
    out << "\n";
}

bool forced_code(const std::vector<std::string>& args, int& code) {
    const std::string forced = env("VAM_FAKE_ROBOCOPY_EXIT");
    if (forced.empty()) return false;
    const std::string match = env("VAM_FAKE_ROBOCOPY_FAIL_IF");
    if (!match.empty()) {
        bool hit = false;
        for (const auto& a : args) hit = hit || a.find(match) != std::string::npos;
        if (!hit) return false;
    }
    code = std::atoi(forced.c_str());
    return true;
}

bool copy_one(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) std::fprintf(stdout, "ERROR : copying %s: %s\n", from.c_str(), ec.message().c_str());
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    log_call(args);
    int code = 0;
    if (forced_code(args, code)) {
        std::fprintf(stdout, "fake robocopy output: forced exit code %d\n", code);
        std::fprintf(stderr, "fake robocopy error output\n");
        return code;
    }
    // Source and destination always come first (absolute POSIX paths start with a slash too);
    // a third argument that is no switch names the one file to copy.
    std::vector<std::string> positional(args.begin(), args.begin() + std::min<std::size_t>(2, args.size()));
    if (args.size() > 2 && !args[2].empty() && args[2][0] != '/') positional.push_back(args[2]);
    if (positional.size() < 2) {
        std::fprintf(stdout, "ERROR : Invalid Parameter\n");
        return 16;
    }
    const fs::path source = positional[0];
    const fs::path dest = positional[1];
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        std::fprintf(stdout, "ERROR 2 (0x00000002) Accessing Source Directory %s\n", source.c_str());
        return 16;
    }
    bool copied = false;
    bool failed = false;
    if (positional.size() >= 3) {
        const fs::path file = source / positional[2];
        if (fs::is_regular_file(file, ec)) {
            fs::create_directories(dest, ec);
            if (copy_one(file, dest / positional[2]))
                copied = true;
            else
                failed = true;
        }
    } else {
        fs::create_directories(dest, ec);
        for (auto it = fs::recursive_directory_iterator(source, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), source);
            if (it->is_directory()) {
                fs::create_directories(dest / rel, ec);
            } else if (copy_one(it->path(), dest / rel)) {
                copied = true;
            } else {
                failed = true;
            }
        }
    }
    if (failed) return 8;
    return copied ? 1 : 0;
}
