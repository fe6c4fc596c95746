/*
 * Samples the registered servers on a background thread and pushes one usage event per server and
 * cycle. Commands change the registry from other threads, so it sits behind its own mutex in a
 * shared object that the thread also holds. A second, outer lock makes start, stop and the logged
 * add and remove operations one step each. Where both are needed, the monitor lock is taken first
 * and the registry mutex inside it; the sampling thread takes only the registry mutex.
 */
#include "services/server_resource_monitor.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "utils/process_match.hpp"

namespace vam {

namespace {

constexpr const char* kServerResourceMonitorLog = "commands::server_resource_monitor_commands";

// Writes by length, so a percent sign or a zero byte in the text goes out as it is, and flushes so
// that the line shows at once even when the stream is a pipe.
void print_line(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::uint64_t unix_now_seconds() {
    return static_cast<std::uint64_t>(std::time(nullptr));
}

}  // namespace

// Shifts the current table to previous and reads a new one. When the read fails the table is
// empty, so for that cycle each server is sampled as not running, and the next cycle has no
// earlier reading to measure processor use against.
void ProcessReader::refresh() {
    auto snap = source_->snapshot(
        [](std::string_view name) { return commands::server_management::has_game_process_name(name); });
    previous_ = std::move(current_);
    current_ = snap.ok() ? std::move(snap).value() : platform::ProcessSnapshot{};
    if (!refreshed_) previous_ = platform::ProcessSnapshot{};
    refreshed_ = true;
}

double ProcessReader::cpu_percent(const platform::ProcessInfo& p) const {
    // Use is a difference between two readings; without an earlier one there is no interval to
    // divide by.
    if (previous_.taken_at_ms == 0) return 0.0;
    return current_.cpu_percent(previous_, p);
}

ServerResourceUsage sample_server_resource_usage(const ProcessReader& reader, const std::string& tracking_id,
                                                 std::uint64_t timestamp) {
    for (const auto& p : reader.table().processes) {
        if (!commands::server_management::is_process_info_match(p, tracking_id)) continue;
        double cpu = reader.cpu_percent(p);
        // Turns percent of one processor into percent of the whole machine: 400 on 8 processors
        // becomes 50. With an unknown count of 0 the figure stays per processor instead of being
        // divided by zero.
        if (reader.processors() != 0) cpu /= reader.processors();
        return ServerResourceUsage{tracking_id,    static_cast<float>(cpu),
                                   p.memory_bytes, static_cast<double>(p.memory_bytes) / 1024.0 / 1024.0,
                                   true,           timestamp};
    }
    return ServerResourceUsage{tracking_id, 0.0f, 0, 0.0, false, timestamp};
}

void ServerResourceMonitor::insert_server(const std::string& id, const std::string& name) {
    std::lock_guard l(servers_->m);
    servers_->by_id[id] = name;
}

void ServerResourceMonitor::remove_server(const std::string& id) {
    std::lock_guard l(servers_->m);
    servers_->by_id.erase(id);
}

// Returns a copy, so the caller can walk it without holding the registry mutex.
std::map<std::string, std::string> ServerResourceMonitor::servers() const {
    std::lock_guard l(servers_->m);
    return servers_->by_id;
}

bool ServerResourceMonitor::running() const {
    return sampler_.running();
}

Status ServerResourceMonitor::start(ipc::AppHandle app) {
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Starting server resource monitoring service");
    std::lock_guard l(monitor_m_);
    // The thread gets its own copies and shared pointers, not the monitor itself. A process source
    // or period changed later therefore reaches the sampling only with the next start.
    auto started =
        sampler_.start([servers = servers_, app = std::move(app), processes = processes, period = period](
                           const auto& pace) { run_thread(pace, servers, app, processes, period); });
    if (!started.ok()) {
        const std::string text = "Failed to start monitoring thread: " + started.error();
        VAM_LOG_ERROR(kServerResourceMonitorLog, "[SERVER-RESOURCE] Failed to start monitoring service: {}",
                      text);
        return err(text);
    }
    if (*started) print_line(stdout, "Server resource monitoring started");
    VAM_LOG_INFO(kServerResourceMonitorLog,
                 "[SERVER-RESOURCE] Server resource monitoring service started successfully");
    return {};
}

Status ServerResourceMonitor::stop() {
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Stopping server resource monitoring service");
    // Held while the sampler stops. This cannot deadlock with a cycle under way, because
    // run_thread never takes the monitor lock; keep it that way.
    std::lock_guard l(monitor_m_);
    if (auto stopped = sampler_.stop(); !stopped.ok()) {
        const std::string text = "Failed to join thread: " + stopped.error();
        VAM_LOG_ERROR(kServerResourceMonitorLog, "[SERVER-RESOURCE] Failed to stop monitoring service: {}",
                      text);
        return err(text);
    }
    print_line(stdout, "Server resource monitoring stopped");
    VAM_LOG_INFO(kServerResourceMonitorLog,
                 "[SERVER-RESOURCE] Server resource monitoring service stopped successfully");
    return {};
}

void ServerResourceMonitor::run_thread(const SamplingThread::Pacer& pace,
                                       const std::shared_ptr<Servers>& servers, const ipc::AppHandle& app,
                                       std::shared_ptr<const platform::ProcessSource> processes,
                                       std::chrono::milliseconds period) {
    // A new reader for each run, so the first cycle after a start reports 0 percent rather than an
    // average over the time the monitor was stopped.
    ProcessReader reader(std::move(processes));
    while (pace.running()) {
        reader.refresh();
        const std::uint64_t timestamp = unix_now_seconds();
        {
            // Held through the pushes as well: once remove_server has returned, this thread sends
            // nothing more for that id. In turn, an insert or remove waits until the cycle's
            // pushes are done.
            std::lock_guard s(servers->m);
            for (const auto& [id, name] : servers->by_id) {
                auto pushed = ipc::emit::server_resource_usage(
                    app, sample_server_resource_usage(reader, id, timestamp));
                // A failed push is only reported; the remaining servers still get their sample.
                if (!pushed.ok())
                    print_line(stderr,
                               "Failed to emit server resource usage for " + id + ": " + pushed.error());
            }
        }
        pace.pause(period);
    }
    print_line(stdout, "Server resource monitoring thread stopped");
}

void add_server_to_resource_monitor(ServerResourceMonitor& monitor, const std::string& id,
                                    const std::string& name) {
    // Makes the test and the insert one step against other adds and removes. The mutex is not
    // recursive, so a caller must not hold it already. An id that is present keeps its first name.
    std::lock_guard l(monitor.lock());
    const auto servers = monitor.servers();
    if (servers.count(id)) {
        VAM_LOG_DEBUG(kServerResourceMonitorLog,
                      "[SERVER-RESOURCE] Server '{}' ({}) already in resource monitoring, skipping", name,
                      id);
        return;
    }
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Adding server to resource monitoring: {} ({})",
                 name, id);
    monitor.insert_server(id, name);
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Server '{}' ({}) added to resource monitoring",
                 name, id);
}

void remove_server_from_resource_monitor(ServerResourceMonitor& monitor, const std::string& id) {
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Removing server from resource monitoring: {}",
                 id);
    {
        std::lock_guard l(monitor.lock());
        // Erasing an unknown id does nothing, so a repeated removal is harmless.
        monitor.remove_server(id);
    }
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Server {} removed from resource monitoring",
                 id);
}

Result<std::string> add_running_servers_to_monitor(ServerResourceMonitor& monitor,
                                                   const std::map<std::string, std::string>& profiles) {
    VAM_LOG_DEBUG(kServerResourceMonitorLog,
                  "[SERVER-RESOURCE] Ensuring all running servers are added to monitoring");
    auto snap = monitor.processes->snapshot(
        [](std::string_view name) { return commands::server_management::has_game_process_name(name); });
    if (!snap.ok()) {
        VAM_LOG_ERROR(kServerResourceMonitorLog, "[SERVER-RESOURCE] Failed to get running servers: {}",
                      snap.error());
        return err(snap.take_error());
    }
    // These pointers refer into the snapshot, which must stay alive and unchanged until the loop
    // over the profiles ends.
    std::vector<const platform::ProcessInfo*> listed;
    for (const auto& p : snap->processes)
        if (commands::server_management::is_listed_server_process(p)) listed.push_back(&p);
    VAM_LOG_DEBUG(kServerResourceMonitorLog, "[SERVER-RESOURCE] Found {} running server processes",
                  listed.size());
    std::size_t count = 0;
    for (const auto& [id, name] : profiles) {
        const std::string& tid = id;
        const bool runs = std::any_of(listed.begin(), listed.end(), [&tid](const platform::ProcessInfo* p) {
            return commands::server_management::carries_tracking_marker(*p, tid);
        });
        if (!runs) continue;
        VAM_LOG_DEBUG(kServerResourceMonitorLog,
                      "[SERVER-RESOURCE] Found running server with tracking ID: {}", id);
        // Takes the monitor lock itself for each server, which is why this function does not hold
        // it around the loop.
        add_server_to_resource_monitor(monitor, id, name);
        ++count;
    }
    VAM_LOG_INFO(kServerResourceMonitorLog, "[SERVER-RESOURCE] Added {} servers to resource monitoring",
                 count);
    return "Added " + std::to_string(count) + " servers to resource monitoring";
}

void build_server_resource_monitor(SetupContext& ctx) {
    ctx.manage(std::make_shared<ServerResourceMonitor>());
}

}  // namespace vam
