/*
 * Looks up processes in a snapshot, derives processor use from two of them, and gives sources a
 * default way to read chosen ids by filtering a full snapshot.
 */
#include "platform/process_snapshot.hpp"

namespace vam::platform {

const ProcessInfo* ProcessSnapshot::find(std::uint32_t pid) const {
    for (const auto& p : processes)
        if (p.pid == pid) return &p;
    return nullptr;
}

Result<ProcessSnapshot> ProcessSource::read(const std::vector<std::uint32_t>& pids) const {
    VAM_TRY(ProcessSnapshot all, snapshot());
    ProcessSnapshot out;
    out.taken_at_ms = all.taken_at_ms;
    for (const std::uint32_t pid : pids)
        for (auto& p : all.processes)
            if (p.pid == pid) {
                // Moved rather than copied, as the full snapshot is discarded afterwards.
                out.processes.push_back(std::move(p));
                break;
            }
    return out;
}

Status ProcessSource::read_into(const std::vector<std::uint32_t>& pids, ProcessSnapshot& out) const {
    VAM_TRY(ProcessSnapshot fresh, read(pids));
    // Reached only after a successful read, so a failure leaves the caller's snapshot as it was.
    out = std::move(fresh);
    return {};
}

double ProcessSnapshot::cpu_percent(const ProcessSnapshot& previous, const ProcessInfo& p) const {
    if (taken_at_ms <= previous.taken_at_ms) return 0.0;
    const ProcessInfo* before = previous.find(p.pid);
    // A reused process id comes with another start time: that is a new process.
    if (!before || before->start_time != p.start_time || before->cpu_time_ms > p.cpu_time_ms) return 0.0;
    const double used = static_cast<double>(p.cpu_time_ms - before->cpu_time_ms);
    // 500 ms used over 1000 ms gives 50; 3000 ms, on several processors, gives 300.
    return used * 100.0 / static_cast<double>(taken_at_ms - previous.taken_at_ms);
}

}  // namespace vam::platform
