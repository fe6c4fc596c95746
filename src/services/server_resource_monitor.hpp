#pragma once
// Per-server processor and memory figures for the dashboard: a registry of the servers to sample,
// and a sampling thread (started and stopped only by the pages) that samples every registered
// server from one process snapshot per cycle and pushes "server-resource-usage".
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ipc/command.hpp"
#include "model/monitoring.hpp"
#include "model/record.hpp"
#include "platform/process_snapshot.hpp"
#include "runtime/result.hpp"
#include "runtime/sampling_thread.hpp"
#include "services/setup_context.hpp"

namespace vam {

// A process table refreshed as a whole, remembering the previous refresh so that processor use
// covers the time between two refreshes.
class ProcessReader {
  public:
    explicit ProcessReader(
        std::shared_ptr<const platform::ProcessSource> source = platform::system_processes(),
        unsigned processors = platform::logical_processor_count())
        : source_(std::move(source)), processors_(processors) {}
    void refresh();
    const platform::ProcessSnapshot& table() const { return current_; }
    // Percent of one logical processor since the previous refresh; 0 on the first.
    double cpu_percent(const platform::ProcessInfo& p) const;
    unsigned processors() const { return processors_; }

  private:
    std::shared_ptr<const platform::ProcessSource> source_;
    unsigned processors_;
    platform::ProcessSnapshot previous_;
    platform::ProcessSnapshot current_;
    bool refreshed_ = false;
};

// The first process of the table whose name holds "shooter" or "ark" and whose joined command line
// holds "-as" and the tracking id; a not-running sample when there is none.
ServerResourceUsage sample_server_resource_usage(const ProcessReader& reader, const std::string& tracking_id,
                                                 std::uint64_t timestamp);

// A managed object: the application registers one (build_server_resource_monitor); the commands and
// the status service take it from the registry.
class ServerResourceMonitor {
  public:
    // Bare registry operations, without logging or existence check.
    void insert_server(const std::string& tracking_id, const std::string& profile_name);
    void remove_server(const std::string& tracking_id);
    std::map<std::string, std::string> servers() const;

    Status start(ipc::AppHandle app);
    Status stop();
    bool running() const;

    // The monitor lock, which the add, remove and refresh operations hold for their map work.
    std::mutex& lock() { return monitor_m_; }

    // Swapped by tests and the benchmark.
    std::shared_ptr<const platform::ProcessSource> processes = platform::system_processes();
    std::chrono::milliseconds period{5000};

  private:
    struct Servers {
        mutable std::mutex m;
        std::map<std::string, std::string> by_id;
    };
    static void run_thread(const SamplingThread::Pacer& pace, const std::shared_ptr<Servers>& servers,
                           const ipc::AppHandle& app,
                           std::shared_ptr<const platform::ProcessSource> processes,
                           std::chrono::milliseconds period);

    std::mutex monitor_m_;
    std::shared_ptr<Servers> servers_ = std::make_shared<Servers>();
    SamplingThread sampler_;
};

void add_server_to_resource_monitor(ServerResourceMonitor& monitor, const std::string& tracking_id,
                                    const std::string& profile_name);
void remove_server_from_resource_monitor(ServerResourceMonitor& monitor, const std::string& tracking_id);
// Registers every running server process of the given profiles (tracking id to profile name) under
// its profile's name; servers of other installations on the machine are left out. "Added <n>
// servers to resource monitoring".
Result<std::string> add_running_servers_to_monitor(ServerResourceMonitor& monitor,
                                                   const std::map<std::string, std::string>& profiles);

// Registers the application's monitor; its thread starts when a page asks.
void build_server_resource_monitor(SetupContext& ctx);

}  // namespace vam
