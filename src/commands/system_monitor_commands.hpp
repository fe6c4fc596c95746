#pragma once
// The dashboard's machine figures: the system sampling thread, one sample on demand, and the
// hardware summaries of the system panel.
#include "ipc/command.hpp"
#include "platform/process_snapshot.hpp"
#include "services/system_monitor.hpp"

namespace vam::commands::system_monitor_commands {

[[nodiscard]] awaitable<Result<CpuInfo>> get_cpu_info(ipc::State<SystemMonitor> monitor);
[[nodiscard]] awaitable<Result<MemoryInfo>> get_memory_info(ipc::State<SystemMonitor> monitor);
[[nodiscard]] awaitable<Result<NetworkInfo>> get_network_info(ipc::State<SystemMonitor> monitor);
[[nodiscard]] awaitable<Result<SystemStats>> get_system_info(ipc::State<SystemMonitor> monitor);
[[nodiscard]] awaitable<Status> start_system_monitoring(ipc::AppHandle app,
                                                        ipc::State<SystemMonitor> monitor);
[[nodiscard]] awaitable<Status> stop_system_monitoring(ipc::State<SystemMonitor> monitor);

}  // namespace vam::commands::system_monitor_commands
