#pragma once
// The dashboard's machine figures: the system sampling thread, one sample on demand, and the
// hardware summaries of the system panel.
#include "ipc/command.hpp"
#include "platform/process_snapshot.hpp"
#include "services/system_monitor.hpp"

namespace vam::commands::system_monitor_commands {

awaitable<Result<CpuInfo>> get_cpu_info();
awaitable<Result<MemoryInfo>> get_memory_info();
awaitable<Result<NetworkInfo>> get_network_info();
awaitable<Result<SystemStats>> get_system_info();
awaitable<Status> start_system_monitoring(ipc::AppHandle app);
awaitable<Status> stop_system_monitoring();

}  // namespace vam::commands::system_monitor_commands
