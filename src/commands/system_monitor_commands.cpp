#include "commands/system_monitor_commands.hpp"

#include <chrono>
#include <ctime>

namespace vam::commands::system_monitor_commands {

using ipc::State;

namespace {

// A sample on demand measures processor use over this short window, since one reading of the
// processor times has nothing to compare with.
constexpr std::chrono::milliseconds kOneOffWindow{250};

}  // namespace

[[nodiscard]] awaitable<Status> start_system_monitoring(ipc::AppHandle app, State<SystemMonitor> monitor) {
    co_return monitor->start(std::move(app));
}

[[nodiscard]] awaitable<Status> stop_system_monitoring(State<SystemMonitor> monitor) {
    co_return co_await blocking([monitor] { return monitor->stop(); });
}

[[nodiscard]] awaitable<Result<SystemStats>> get_system_info(State<SystemMonitor> monitor) {
    const auto roots = monitor->roots;
    const auto before = platform::read_cpu_times(roots);
    co_await sleep_for(kOneOffWindow);
    const auto after = platform::read_cpu_times(roots);
    const auto memory = platform::read_memory(roots);
    SystemStats stats;
    stats.cpuUsage = mean_cpu_use(platform::cpu_use_between(before, after));
    stats.memoryUsed = memory.total >= memory.available ? memory.total - memory.available : 0;
    stats.memoryTotal = memory.total;
    stats.timestamp = static_cast<std::uint64_t>(std::time(nullptr));
    co_return stats;
}

[[nodiscard]] awaitable<Result<CpuInfo>> get_cpu_info(State<SystemMonitor> monitor) {
    const auto roots = monitor->roots;
    CpuInfo info;
    info.threadCount = platform::logical_processor_count();
    info.coreCount = platform::physical_core_count(roots).value_or(info.threadCount / 2);
    info.brand = platform::cpu_brand().value_or("Unknown CPU");
    co_return info;
}

[[nodiscard]] awaitable<Result<MemoryInfo>> get_memory_info(State<SystemMonitor> monitor) {
    auto rows = platform::list_memory_modules(monitor->roots);
    if (!rows.ok()) co_return err("Failed to query memory info: " + rows.error());
    co_return summarize_memory_modules(*rows);
}

[[nodiscard]] awaitable<Result<NetworkInfo>> get_network_info(State<SystemMonitor> monitor) {
    auto rows = platform::list_network_adapter_rows(monitor->roots);
    if (!rows.ok()) co_return err("Failed to query network info: " + rows.error());
    co_return choose_network_adapter(*rows);
}

}  // namespace vam::commands::system_monitor_commands
