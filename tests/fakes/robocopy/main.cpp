// Stand-in for the Windows copying tool, for tests on hosts without it.
//
//   robocopy SOURCE DEST [FILE] [/switches...]
//
// With FILE it copies SOURCE/FILE into DEST, otherwise the tree SOURCE into DEST (both created
// as needed, existing files overwritten). Exit codes as the real tool: 1 when something was
// copied, 0 when nothing was, 16 for a missing source folder. "/L" lists without copying. Unless
// "/NFL" is given, every file to copy gets a line as the real tool writes it: a tab, the class word
// ("New File", "Newer", "Older", "Changed"; "*EXTRA File" for a file only the destination has),
// tabs, the size ("1.5 m" from 1 MiB up, "12,345" from 10,000 up, plain digits below), a tab and
// the source path.
// Environment:
//   VAM_FAKE_ROBOCOPY_LOG      append each call's arguments, tab-separated, one line per call
//   VAM_FAKE_ROBOCOPY_EXIT     exit with this code instead of copying (output on both streams)
//   VAM_FAKE_ROBOCOPY_FAIL_IF  only force the code when an argument contains this text
//   VAM_FAKE_ROBOCOPY_OUTPUT   print this file's bytes as the output instead of the file lines
//   VAM_FAKE_ROBOCOPY_SLEEP_MS wait this long before a copy run (not a listing) ends
//   VAM_FAKE_ROBOCOPY_FAIL_CALL exit 8 on this call (1 = the first), counted in the LOG file
//   VAM_FAKE_ROBOCOPY_STALE_CALL on this call, copy everything but the Steam app manifests, so the
//                              destination keeps its older build (counted in the LOG file)
// Switches of a tree copy: "/XO" skips source files older than their copy, "/XD DIR" leaves out a
// folder given relative to the source root ("\" separated), "/XF NAME..." files of these names;
// "/R:n", "/W:n", "/MT:n", "/NP" and "/NDL" are accepted and change nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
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

std::string size_text(std::uintmax_t n) {
    char buf[64];
    if (n >= 1048576) {
        std::snprintf(buf, sizeof buf, "%.1f m", static_cast<double>(n) / 1048576.0);
        return buf;
    }
    std::string digits = std::to_string(n);
    if (n < 10000) return digits;
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

void file_line(const char* word, std::uintmax_t size, const fs::path& path) {
    std::printf("\t    %s  \t\t%10s\t%s\n", word, size_text(size).c_str(), path.c_str());
}

// The class word of a source file against its copy, or none when they are the same.
const char* class_of(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(to, ec)) return "New File";
    const auto a = fs::last_write_time(from, ec), b = fs::last_write_time(to, ec);
    if (a > b) return "Newer";
    if (a < b) return "Older";
    if (fs::file_size(from, ec) != fs::file_size(to, ec)) return "Changed";
    return nullptr;
}

bool has(const std::vector<std::string>& args, const char* sw) {
    return std::find(args.begin(), args.end(), sw) != args.end();
}

// Which call this is, from the number of lines in the call log; 0 without a log.
long call_number() {
    const std::string path = env("VAM_FAKE_ROBOCOPY_LOG");
    if (path.empty()) return 0;
    std::ifstream in(path, std::ios::binary);
    long n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

bool is_call(const char* knob, long call) {
    const std::string v = env(knob);
    return !v.empty() && call > 0 && std::atol(v.c_str()) == call;
}

// The values that follow a switch, up to the next switch.
std::vector<std::string> values_of(const std::vector<std::string>& args, const char* sw) {
    std::vector<std::string> out;
    auto it = std::find(args.begin(), args.end(), sw);
    if (it == args.end()) return out;
    for (++it; it != args.end() && !(it->size() > 1 && (*it)[0] == '/' && (*it)[1] != '/' &&
                                     it->find('/', 1) == std::string::npos);
         ++it)
        out.push_back(*it);
    return out;
}

struct Exclusions {
    std::vector<fs::path> dirs;  // relative to the source root
    std::vector<std::string> names;
    bool older = false;
    bool manifests = false;

    bool skip_dir(const fs::path& rel) const {
        for (const auto& d : dirs) {
            auto a = rel.begin();
            auto b = d.begin();
            for (; a != rel.end() && b != d.end() && *a == *b; ++a, ++b) {
            }
            if (b == d.end()) return true;
        }
        return false;
    }
    bool skip_file(const fs::path& from, const fs::path& to, const fs::path& rel) const {
        if (skip_dir(rel.parent_path())) return true;
        const std::string name = rel.filename().string();
        if (std::find(names.begin(), names.end(), name) != names.end()) return true;
        if (manifests && name.rfind("appmanifest_", 0) == 0) return true;
        if (older) {
            std::error_code ec;
            if (fs::exists(to, ec) && fs::last_write_time(from, ec) < fs::last_write_time(to, ec))
                return true;
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    log_call(args);
    const long call = call_number();
    int code = 0;
    if (is_call("VAM_FAKE_ROBOCOPY_FAIL_CALL", call)) {
        std::fprintf(stdout, "fake robocopy output: failing call %ld\n", call);
        std::fprintf(stderr, "fake robocopy error output\n");
        return 8;
    }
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
    const bool listing = has(args, "/L");
    const bool lines = !has(args, "/NFL");
    const std::string replay = env("VAM_FAKE_ROBOCOPY_OUTPUT");
    if (!replay.empty()) {
        if (std::FILE* in = std::fopen(replay.c_str(), "rb")) {
            char buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) std::fwrite(buf, 1, n, stdout);
            std::fclose(in);
        }
    }
    const std::string sleep_ms = env("VAM_FAKE_ROBOCOPY_SLEEP_MS");
    if (!listing && !sleep_ms.empty()) {
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(sleep_ms.c_str())));
    }
    bool copied = false;
    bool failed = false;
    if (listing || (lines && replay.empty())) {
        // Files of the tree (or the one file) with their class words, as the copy would see them.
        std::vector<fs::path> files;
        if (positional.size() >= 3) {
            if (fs::is_regular_file(source / positional[2], ec)) files.push_back(source / positional[2]);
        } else {
            for (auto it = fs::recursive_directory_iterator(source, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file()) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        if (replay.empty()) {
            for (const auto& f : files) {
                const fs::path rel =
                    positional.size() >= 3 ? fs::path(positional[2]) : fs::relative(f, source);
                if (const char* word = class_of(f, dest / rel)) file_line(word, fs::file_size(f, ec), f);
            }
            if (positional.size() < 3 && fs::is_directory(dest, ec))
                for (auto it = fs::recursive_directory_iterator(dest, ec);
                     !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                    if (it->is_regular_file() && !fs::exists(source / fs::relative(it->path(), dest)))
                        file_line("*EXTRA File", fs::file_size(it->path(), ec), it->path());
        }
        std::fflush(stdout);
        if (listing) return files.empty() ? 0 : 1;
    }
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
        Exclusions ex;
        for (auto d : values_of(args, "/XD")) {
            std::replace(d.begin(), d.end(), '\\', '/');
            ex.dirs.push_back(fs::path(d));
        }
        ex.names = values_of(args, "/XF");
        ex.older = has(args, "/XO");
        ex.manifests = is_call("VAM_FAKE_ROBOCOPY_STALE_CALL", call);
        fs::create_directories(dest, ec);
        for (auto it = fs::recursive_directory_iterator(source, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path rel = fs::relative(it->path(), source);
            if (it->is_directory() && ex.skip_dir(rel)) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_directory() && ex.skip_file(it->path(), dest / rel, rel)) continue;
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
