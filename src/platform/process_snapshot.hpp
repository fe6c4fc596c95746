#pragma once
// The machine's process table, read as a whole at one moment. A snapshot is taken once and shared by
// every check of a pass (status detection, process matching, resource sampling), so one pass costs
// one walk of the table however many servers it looks at.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

struct ProcessInfo {
    std::uint32_t pid = 0;
    // File name of the executable ("ArkAscendedServer.exe"), not the kernel's shortened task name.
    // For processes whose executable cannot be read (other users') it is the file name of the first
    // command-line word, and for processes without a command line the task name.
    std::string name;
    std::vector<std::string> cmd;    // the command line, program first, one entry per argument
    std::optional<std::string> exe;  // absolute path of the executable, when readable
    std::uint64_t start_time = 0;    // seconds since the UNIX epoch; 0 when unknown
    std::uint64_t memory_bytes = 0;  // resident set (the working set)
    std::uint64_t cpu_time_ms = 0;   // processor time used so far, user and system together
    std::string state;               // "running", "sleeping", "disk sleep", "stopped", "zombie", ...
};

struct ProcessSnapshot {
    std::vector<ProcessInfo> processes;  // in the system's own order
    std::uint64_t taken_at_ms = 0;       // monotonic clock, for rates between two snapshots

    const ProcessInfo* find(std::uint32_t pid) const;

    // Processor use of `p` (a process of this snapshot) since `previous` was taken, in percent of
    // one logical processor (so up to 100 times the processor count). 0 when the process is not in
    // `previous` (new, or its id was reused) or no time has passed.
    double cpu_percent(const ProcessSnapshot& previous, const ProcessInfo& p) const;
};

// Called with each process's name before the rest of it is read: processes it rejects are left out,
// which keeps a snapshot cheap when the caller only looks for a few names.
using ProcessNameFilter = std::function<bool(std::string_view name)>;

class ProcessSource {
  public:
    virtual ~ProcessSource() = default;
    // Fails only when the process table itself cannot be listed; a process that ends while it is
    // being read is simply left out.
    virtual Result<ProcessSnapshot> snapshot(const ProcessNameFilter& keep = {}) const = 0;
    // Only the processes with these ids, read in full, in the order asked; the ones gone are left
    // out. Cheaper than a snapshot when the caller already knows which processes it looks for.
    virtual Result<ProcessSnapshot> read(const std::vector<std::uint32_t>& pids) const;
    // As read, into `out`, whose records are filled again in place: a caller that reads the same
    // processes pass after pass keeps one snapshot, and its reads allocate nothing once it has grown.
    virtual Status read_into(const std::vector<std::uint32_t>& pids, ProcessSnapshot& out) const;
};

// The processes of this machine.
std::shared_ptr<const ProcessSource> system_processes();

// POSIX: a process table in the layout of /proc under `root` (tests point it at a fixture tree).
// Clock ticks per second and the page size are the system's unless given.
struct ProcTableOptions {
    std::filesystem::path root = "/proc";
    long clock_ticks_per_second = 0;
    long page_size = 0;
};
std::shared_ptr<const ProcessSource> proc_table_processes(ProcTableOptions options);

// Number of logical processors; at least 1.
unsigned logical_processor_count();

}  // namespace vam::platform
