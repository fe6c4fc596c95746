#pragma once
// Processor groups and CPU affinity, the operations the affinity engine is written over. Windows
// has them as its own calls; POSIX presents the online processors in groups of at most 64 (one
// group on any machine up to 64) and sets a process's mask on each of its threads. Tests give the
// engine a layout of their own.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

// One group's mask: bit i is processor i of the group.
struct GroupAffinity {
    std::uint64_t mask = 0;
    std::uint16_t group = 0;
    bool operator==(const GroupAffinity&) const = default;
};

class AffinityApi {
  public:
    virtual ~AffinityApi() = default;

    virtual std::uint16_t active_group_count() const = 0;
    virtual std::uint32_t active_processor_count(std::uint16_t group) const = 0;

    // Whether the process can be reached for its affinity; the failure is the platform's error.
    virtual Status open_process(std::uint32_t pid) = 0;
    // The process's mask within group 0 (the only group on a one-group machine).
    virtual Result<std::uint64_t> process_mask(std::uint32_t pid) = 0;
    // A bit at or above the group's size is refused, as the platform refuses it.
    virtual Status set_process_mask(std::uint32_t pid, std::uint64_t mask) = 0;

    // The threads of the process at this moment, in the system's order; none when it has ended.
    // Fails only when the thread list itself cannot be had.
    virtual Result<std::vector<std::uint32_t>> process_threads(std::uint32_t pid) = 0;
    // Whether the thread still exists and can be reached; a thread that cannot is skipped.
    virtual bool open_thread(std::uint32_t pid, std::uint32_t tid) = 0;
    // The failure is the system's message and " (os error N)".
    virtual Status set_thread_affinity(std::uint32_t tid, GroupAffinity affinity) = 0;
    virtual Result<GroupAffinity> thread_affinity(std::uint32_t tid) = 0;
};

// This machine's.
std::shared_ptr<AffinityApi> system_affinity_api();

}  // namespace vam::platform
