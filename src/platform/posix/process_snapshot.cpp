#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/process_snapshot.hpp"

namespace vam::platform {
namespace {

// Reads a small file of the process table whole; false when it is gone or unreadable.
bool read_whole(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::optional<std::string> read_link(const std::string& path) {
    std::string buf(512, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::string file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::uint64_t to_u64(std::string_view s) {
    std::uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string state_text(char c) {
    switch (c) {
        case 'R':
            return "running";
        case 'S':
            return "sleeping";
        case 'D':
            return "disk sleep";
        case 'T':
            return "stopped";
        case 't':
            return "tracing stop";
        case 'Z':
            return "zombie";
        case 'X':
        case 'x':
            return "dead";
        case 'I':
            return "idle";
        case 'W':
            return "paging";
        case 'K':
            return "wakekill";
        case 'P':
            return "parked";
        default:
            return "unknown";
    }
}

// PF_KTHREAD in the flags field of a stat line.
constexpr std::uint64_t kKernelThreadFlag = 0x00200000;

// The fields of a stat line after the task name, which is in parentheses and may itself hold blanks
// and parentheses: the last ')' ends it.
struct StatFields {
    std::string comm;
    std::vector<std::string_view> rest;  // rest[0] is the state (field 3 of the line)
};

bool parse_stat(const std::string& line, StatFields& out) {
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    out.comm = line.substr(open + 1, close - open - 1);
    out.rest.clear();
    std::string_view tail(line);
    tail.remove_prefix(close + 1);
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\n')) ++i;
        const std::size_t start = i;
        while (i < tail.size() && tail[i] != ' ' && tail[i] != '\n') ++i;
        if (i > start) out.rest.push_back(tail.substr(start, i - start));
    }
    return out.rest.size() >= 22;
}

std::vector<std::string> split_cmdline(const std::string& raw) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        out.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    return out;
}

std::uint64_t monotonic_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

class ProcTable final : public ProcessSource {
  public:
    explicit ProcTable(ProcTableOptions o) : opt_(std::move(o)) {
        if (opt_.clock_ticks_per_second <= 0) opt_.clock_ticks_per_second = ::sysconf(_SC_CLK_TCK);
        if (opt_.clock_ticks_per_second <= 0) opt_.clock_ticks_per_second = 100;
        if (opt_.page_size <= 0) opt_.page_size = ::sysconf(_SC_PAGESIZE);
        if (opt_.page_size <= 0) opt_.page_size = 4096;
    }

    Result<ProcessSnapshot> snapshot(const ProcessNameFilter& keep) const override {
        const std::string root = opt_.root.string();
        DIR* dir = ::opendir(root.c_str());
        if (!dir) return err("Failed to list processes: " + os_error_text(errno));
        ProcessSnapshot snap;
        snap.taken_at_ms = monotonic_ms();
        const std::uint64_t boot = boot_time(root);
        std::string text;
        std::string stat_text;  // the stat fields point into it
        StatFields stat;
        while (dirent* e = ::readdir(dir)) {
            std::uint32_t pid = 0;
            const char* n = e->d_name;
            const char* end = n + std::char_traits<char>::length(n);
            auto [p, ec] = std::from_chars(n, end, pid);
            if (ec != std::errc() || p != end || pid == 0) continue;
            const std::string base = root + "/" + n;

            ProcessInfo info;
            info.pid = pid;
            if (auto exe = read_link(base + "/exe")) {
                // A replaced or removed executable keeps its old path with this suffix.
                static constexpr std::string_view kDeleted = " (deleted)";
                if (exe->size() > kDeleted.size() &&
                    exe->compare(exe->size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
                    exe->resize(exe->size() - kDeleted.size());
                info.name = file_name_of(*exe);
                info.exe = std::move(*exe);
            }
            // The stat line is read only for the processes kept, unless it has to name the process.
            std::optional<bool> have_stat;
            auto read_stat = [&] {
                return read_whole(base + "/stat", stat_text) && parse_stat(stat_text, stat);
            };
            bool have_cmd = false;
            if (info.name.empty()) {
                // Kernel threads, about half of a table, have no command line to read: their stat
                // line says so and names them.
                have_stat = read_stat();
                const bool kernel_thread = *have_stat && (to_u64(stat.rest[6]) & kKernelThreadFlag) != 0;
                if (!kernel_thread) {
                    if (!read_whole(base + "/cmdline", text)) continue;
                    info.cmd = split_cmdline(text);
                    have_cmd = true;
                    if (!info.cmd.empty()) info.name = file_name_of(info.cmd.front());
                }
            }
            if (info.name.empty()) {
                if (!*have_stat) continue;
                info.name = stat.comm;
            }
            if (keep && !keep(info.name)) continue;
            if (!have_stat) have_stat = read_stat();
            if (!have_cmd && read_whole(base + "/cmdline", text)) info.cmd = split_cmdline(text);
            if (*have_stat) {
                const auto ticks = static_cast<std::uint64_t>(opt_.clock_ticks_per_second);
                info.state = state_text(stat.rest[0].empty() ? '?' : stat.rest[0][0]);
                // Fields 14 and 15 (user, system), 22 (start after boot), 24 (resident pages).
                info.cpu_time_ms = (to_u64(stat.rest[11]) + to_u64(stat.rest[12])) * 1000 / ticks;
                const std::uint64_t start_ticks = to_u64(stat.rest[19]);
                if (boot != 0) info.start_time = boot + start_ticks / ticks;
                info.memory_bytes = to_u64(stat.rest[21]) * static_cast<std::uint64_t>(opt_.page_size);
            } else {
                info.state = "unknown";
            }
            snap.processes.push_back(std::move(info));
        }
        ::closedir(dir);
        return snap;
    }

  private:
    static std::uint64_t boot_time(const std::string& root) {
        std::string text;
        if (!read_whole(root + "/stat", text)) return 0;
        const auto at = text.find("\nbtime ");
        if (at == std::string::npos) return 0;
        std::size_t i = at + 7;
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        return to_u64(std::string_view(text).substr(i, j - i));
    }

    ProcTableOptions opt_;
};

}  // namespace

std::shared_ptr<const ProcessSource> proc_table_processes(ProcTableOptions options) {
    return std::make_shared<ProcTable>(std::move(options));
}

std::shared_ptr<const ProcessSource> system_processes() {
    static const auto source = proc_table_processes({});
    return source;
}

unsigned logical_processor_count() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (n > 0) return static_cast<unsigned>(n);
    const unsigned hc = std::thread::hardware_concurrency();
    return hc ? hc : 1;
}

}  // namespace vam::platform
