#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/process_snapshot.hpp"

namespace vam::platform {
namespace {

// The files of the process table are read relative to the table's own folder, into buffers kept for
// the whole walk: a process costs its system calls and nothing more until it is kept.
class FileText {
  public:
    // Reads `name` (relative to `dir`) whole; false when it is gone or unreadable.
    bool read(int dir, const char* name) {
        size_ = 0;
        const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        if (buf_.size() < kInitial) buf_.resize(kInitial);
        for (;;) {
            const ssize_t n = ::read(fd, buf_.data() + size_, buf_.size() - size_);
            if (n < 0) {
                if (errno == EINTR) continue;
                ::close(fd);
                return false;
            }
            if (n == 0) break;
            size_ += static_cast<std::size_t>(n);
            // A table file hands over all it has in one read when there is room: a short read is its
            // end, which saves the read that would only say so.
            if (size_ < buf_.size()) break;
            buf_.resize(buf_.size() * 2);
        }
        ::close(fd);
        return true;
    }
    std::string_view text() const { return {buf_.data(), size_}; }

  private:
    static constexpr std::size_t kInitial = 4096;
    std::string buf_;
    std::size_t size_ = 0;
};

// The target of the link `name` (relative to `dir`) in `out`; false when it cannot be read.
bool read_link_at(int dir, const char* name, std::string& out) {
    if (out.size() < 512) out.resize(512);
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name, out.data(), out.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < out.size()) {
            out.resize(static_cast<std::size_t>(n));
            return true;
        }
        out.resize(out.size() * 2);
    }
}

std::string_view file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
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

// The fields of a stat line a process record takes. The task name is in parentheses and may itself
// hold blanks and parentheses: the last ')' ends it. It points into the line read.
struct StatFields {
    std::string_view comm;
    char state = '?';            // field 3
    std::uint64_t flags = 0;     // field 9
    std::uint64_t user = 0;      // field 14, clock ticks
    std::uint64_t system = 0;    // field 15, clock ticks
    std::uint64_t start = 0;     // field 22, clock ticks after boot
    std::uint64_t resident = 0;  // field 24, pages
};

// Walks the fields after the task name once, converting only the ones kept, and stops at the last
// of them; a line cut short before it is no stat line.
bool parse_stat(std::string_view line, StatFields& out) {
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    out.comm = line.substr(open + 1, close - open - 1);
    const char* i = line.data() + close + 1;
    const char* const end = line.data() + line.size();
    auto blank = [](char c) { return c == ' ' || c == '\n'; };
    // Field numbers counted from the state (field 3) as 0, in the order of the line.
    static constexpr struct {
        int field;
        std::uint64_t StatFields::*value;
    } kKept[] = {{6, &StatFields::flags},
                 {11, &StatFields::user},
                 {12, &StatFields::system},
                 {19, &StatFields::start},
                 {21, &StatFields::resident}};
    std::size_t next = 0;
    for (int field = 0;; ++field) {
        while (i < end && blank(*i)) ++i;
        const char* const start = i;
        while (i < end && !blank(*i)) ++i;
        if (i == start) return false;
        if (field == 0) out.state = *start;
        if (field != kKept[next].field) continue;
        std::uint64_t& value = out.*kKept[next].value;
        value = 0;
        std::from_chars(start, i, value);
        if (++next == std::size(kKept)) return true;
    }
}

// The words of a command line into `out`, whose strings keep their storage for the next process.
void split_cmdline(std::string_view raw, std::vector<std::string>& out) {
    std::size_t n = 0;
    std::size_t start = 0;
    while (start < raw.size()) {
        auto end = raw.find('\0', start);
        if (end == std::string_view::npos) end = raw.size();
        if (n == out.size()) out.emplace_back();
        out[n++].assign(raw.data() + start, end - start);
        start = end + 1;
    }
    out.resize(n);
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
        const int root_fd = ::open(opt_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = root_fd < 0 ? nullptr : ::fdopendir(root_fd);
        if (!dir) {
            const int error = errno;
            if (root_fd >= 0) ::close(root_fd);
            return err("Failed to list processes: " + os_error_text(error));
        }
        ProcessSnapshot snap;
        snap.taken_at_ms = monotonic_ms();
        Reader reader(*this, root_fd);
        ProcessInfo info;
        while (dirent* e = ::readdir(dir)) {
            std::uint32_t pid = 0;
            const char* n = e->d_name;
            const char* end = n + std::char_traits<char>::length(n);
            auto [p, ec] = std::from_chars(n, end, pid);
            if (ec != std::errc() || p != end || pid == 0) continue;
            if (reader.read(pid, keep, info)) snap.processes.push_back(std::move(info));
        }
        ::closedir(dir);
        return snap;
    }

    Result<ProcessSnapshot> read(const std::vector<std::uint32_t>& pids) const override {
        ProcessSnapshot snap;
        VAM_TRY_VOID(read_into(pids, snap));
        return snap;
    }

    Status read_into(const std::vector<std::uint32_t>& pids, ProcessSnapshot& out) const override {
        const int root_fd = ::open(opt_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root_fd < 0) return err("Failed to list processes: " + os_error_text(errno));
        out.taken_at_ms = monotonic_ms();
        Reader reader(*this, root_fd);
        std::size_t n = 0;
        for (const std::uint32_t pid : pids) {
            if (n == out.processes.size()) out.processes.emplace_back();
            if (reader.read(pid, {}, out.processes[n])) ++n;
        }
        out.processes.resize(n);
        ::close(root_fd);
        return {};
    }

  private:
    // Reads processes of the table at `root_fd`, into buffers kept from one process to the next.
    class Reader {
      public:
        Reader(const ProcTable& table, int root_fd)
            : table_(table), root_fd_(root_fd), boot_(table.cached_boot_time(root_fd, stat_text_)) {}

        // The process into `info` (every field of it, its strings' storage kept), unless it is gone,
        // unnamed or rejected by `keep`: false then, and `info` holds nothing of use.
        bool read(std::uint32_t pid, const ProcessNameFilter& keep, ProcessInfo& info) {
            // "<pid>/" with room for the longest file name read below.
            const auto [end, ec] = std::to_chars(file_, file_ + sizeof file_ - 10, pid);
            if (ec != std::errc()) return false;
            *end = '/';
            char* const name_at = end + 1;
            auto at = [&](const char* what) {
                std::strcpy(name_at, what);
                return file_;
            };

            std::string_view name;
            bool have_exe = false;
            if (read_link_at(root_fd_, at("exe"), exe_)) {
                // A replaced or removed executable keeps its old path with this suffix.
                static constexpr std::string_view kDeleted = " (deleted)";
                if (exe_.size() > kDeleted.size() &&
                    exe_.compare(exe_.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
                    exe_.resize(exe_.size() - kDeleted.size());
                name = file_name_of(exe_);
                have_exe = true;
            }
            // The stat line is read only for the processes kept, unless it has to name the process.
            std::optional<bool> have_stat;
            auto read_stat = [&] {
                return stat_text_.read(root_fd_, at("stat")) && parse_stat(stat_text_.text(), stat_);
            };
            bool have_cmd = false;
            if (name.empty()) {
                // Kernel threads, about half of a table, have no command line to read: their stat
                // line says so and names them.
                have_stat = read_stat();
                const bool kernel_thread = *have_stat && (stat_.flags & kKernelThreadFlag) != 0;
                if (!kernel_thread) {
                    if (!cmd_text_.read(root_fd_, at("cmdline"))) return false;
                    have_cmd = true;
                    const std::string_view raw = cmd_text_.text();
                    name = file_name_of(raw.substr(0, raw.find('\0')));
                }
            }
            if (name.empty()) {
                if (!*have_stat) return false;
                name = stat_.comm;
            }
            if (keep && !keep(name)) return false;

            info.pid = pid;
            info.name.assign(name);
            if (!have_exe)
                info.exe.reset();
            else if (info.exe)
                info.exe->assign(exe_);
            else
                info.exe = exe_;
            if (!have_stat) have_stat = read_stat();
            if (!have_cmd) have_cmd = cmd_text_.read(root_fd_, at("cmdline"));
            if (have_cmd)
                split_cmdline(cmd_text_.text(), info.cmd);
            else
                info.cmd.clear();
            info.start_time = 0;
            info.memory_bytes = 0;
            info.cpu_time_ms = 0;
            if (*have_stat) {
                const auto ticks = static_cast<std::uint64_t>(table_.opt_.clock_ticks_per_second);
                info.state = state_text(stat_.state);
                info.cpu_time_ms = (stat_.user + stat_.system) * 1000 / ticks;
                if (boot_ != 0) info.start_time = boot_ + stat_.start / ticks;
                info.memory_bytes = stat_.resident * static_cast<std::uint64_t>(table_.opt_.page_size);
            } else {
                info.state = "unknown";
            }
            return true;
        }

      private:
        const ProcTable& table_;
        const int root_fd_;
        FileText stat_text_;  // the stat fields point into it
        FileText cmd_text_;
        const std::uint64_t boot_;
        std::string exe_;
        StatFields stat_;
        char file_[48];
    };

    static std::uint64_t boot_time(int root_fd, FileText& buffer) {
        if (!buffer.read(root_fd, "stat")) return 0;
        const std::string_view text = buffer.text();
        const auto at = text.find("\nbtime ");
        if (at == std::string_view::npos) return 0;
        std::size_t i = at + 7;
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        return to_u64(text.substr(i, j - i));
    }

    // Read once per table: the system's stat file is written out anew for every processor each
    // time it is read, and costs as much as the files of a process or two.
    std::uint64_t cached_boot_time(int root_fd, FileText& buffer) const {
        std::uint64_t b = boot_.load(std::memory_order_relaxed);
        if (b == 0) {
            b = boot_time(root_fd, buffer);
            boot_.store(b, std::memory_order_relaxed);
        }
        return b;
    }

    ProcTableOptions opt_;
    mutable std::atomic<std::uint64_t> boot_{0};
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
