#pragma once
// The machine's own load for the dashboard: while its sampling thread runs (started and stopped
// only by the pages), processor use, physical memory and network throughput every 3 s, pushed as
// "system-stats"; and the hardware summaries of the system panel.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/command.hpp"
#include "model/monitoring.hpp"
#include "platform/system_info.hpp"
#include "runtime/result.hpp"
#include "runtime/sampling_thread.hpp"
#include "services/setup_context.hpp"

namespace vam {

// (sent, received) over the interfaces that count: every one but the loopback interface.
std::pair<std::uint64_t, std::uint64_t> sum_network_bytes(
    const std::vector<platform::NetworkInterface>& ifaces);
// The mean of the per-processor figures.
float mean_cpu_use(const std::vector<double>& per_processor);

// A managed object: the application registers one (build_system_monitor) and the commands take it.
class SystemMonitor {
  public:
    Status start(ipc::AppHandle app);
    Status stop();
    bool running() const;

    platform::SystemInfoRoots roots;  // tests point these at fixture trees
    std::chrono::milliseconds period{3000};

  private:
    static void run_thread(const SamplingThread::Pacer& pace, const ipc::AppHandle& app,
                           const platform::SystemInfoRoots& roots, std::chrono::milliseconds period);

    std::mutex monitor_m_;
    SamplingThread sampler_;
};

// Registers the application's monitor; its thread starts when a page asks.
void build_system_monitor(SetupContext& ctx);

MemoryInfo summarize_memory_modules(const std::vector<platform::MemoryModuleRow>& rows);
NetworkInfo choose_network_adapter(const std::vector<platform::NetworkAdapterRow>& rows);

}  // namespace vam
