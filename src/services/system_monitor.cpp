/*
 * Samples the machine's load on a thread of its own and sums up its hardware for display. `start`
 * gives the sampling thread copies of its settings; the thread then takes a baseline and, each
 * period, pushes the difference from the previous reading. Starting and stopping are serialised by
 * one mutex that the thread itself never takes, so `stop` can join it while holding that mutex.
 * The memory and network summaries are pure functions over rows the caller has read.
 */
#include "services/system_monitor.hpp"

#include <cstdio>
#include <ctime>
#include <set>

#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "utils/rcon_text.hpp"

namespace vam {

namespace {

// Flushed line by line, so the text shows at once even when the stream is a pipe or a file.
void print_monitor_line(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// One value, "Mixed" or "Unknown" from the distinct non-empty values.
std::string one_or_mixed(const std::set<std::string>& values) {
    if (values.empty()) return "Unknown";
    if (values.size() > 1) return "Mixed";
    return *values.begin();
}

// A code outside the list gives none, so that module adds no type and cannot turn the result into
// "Mixed".
std::optional<std::string> memory_type_name(std::uint16_t code) {
    switch (code) {
        case 20:
            return "DDR";
        case 21:
            return "DDR2";
        case 24:
            return "DDR3";
        case 26:
            return "DDR4";
        case 34:
            return "DDR5";
        default:
            return std::nullopt;
    }
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> sum_network_bytes(
    const std::vector<platform::NetworkInterface>& ifaces) {
    std::uint64_t sent = 0, received = 0;
    for (const auto& i : ifaces) {
        // Only the loopback interface is left out; names such as "wlo1" are real adapters.
        if (i.loopback || i.name.find("Loopback") != std::string::npos) continue;
        sent += i.sent;
        received += i.received;
    }
    return {sent, received};
}

float mean_cpu_use(const std::vector<double>& per_processor) {
    // Avoids dividing by zero when there are no figures, as from an empty reading.
    if (per_processor.empty()) return 0.0f;
    double sum = 0;
    for (double v : per_processor) sum += v;
    return static_cast<float>(sum / static_cast<double>(per_processor.size()));
}

bool SystemMonitor::running() const {
    return sampler_.running();
}

Status SystemMonitor::start(ipc::AppHandle app) {
    std::lock_guard l(monitor_m_);
    // Roots and period are copied here, so changing the members later takes effect at the next
    // start.
    auto started = sampler_.start([app = std::move(app), roots = roots, period = period](const auto& pace) {
        run_thread(pace, app, roots, period);
    });
    if (!started.ok()) return err("Failed to start system monitoring thread: " + started.error());
    // A false result is not an error: the call succeeds without claiming a new start.
    if (*started) print_monitor_line(stdout, "System monitoring started");
    return {};
}

Status SystemMonitor::stop() {
    std::lock_guard l(monitor_m_);
    if (auto stopped = sampler_.stop(); !stopped.ok())
        return err("Failed to join thread: " + stopped.error());
    print_monitor_line(stdout, "System monitoring stopped");
    return {};
}

void SystemMonitor::run_thread(const SamplingThread::Pacer& pace, const ipc::AppHandle& app,
                               const platform::SystemInfoRoots& roots, std::chrono::milliseconds period) {
    // Listed once per run; later passes only refresh these counters, so an adapter added meanwhile
    // counts from the next start.
    auto ifaces = platform::list_network_interfaces(roots);
    auto [prev_sent, prev_received] = sum_network_bytes(ifaces);
    auto prev_cpu = platform::read_cpu_times(roots);
    // Whole seconds, at least 1 because the rates divide by it: 3000 ms gives 3, 500 ms gives 1.
    const std::uint64_t seconds =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(period.count() / 1000));
    while (pace.running()) {
        auto cpu = platform::read_cpu_times(roots);
        const auto memory = platform::read_memory(roots);
        for (auto& i : ifaces) platform::refresh_network_counters(i, roots);
        const auto [sent, received] = sum_network_bytes(ifaces);
        SystemStats stats;
        stats.cpuUsage = mean_cpu_use(platform::cpu_use_between(prev_cpu, cpu));
        // The values are unsigned, so an available figure above the total must give 0 and not wrap
        // round.
        stats.memoryUsed = memory.total >= memory.available ? memory.total - memory.available : 0;
        stats.memoryTotal = memory.total;
        // Bytes per second: 9000 more bytes over 3 seconds give 3000. A counter that went
        // backwards, as after a reset, gives 0 for this pass.
        stats.networkUp = sent >= prev_sent ? (sent - prev_sent) / seconds : 0;
        stats.networkDown = received >= prev_received ? (received - prev_received) / seconds : 0;
        stats.timestamp = static_cast<std::uint64_t>(std::time(nullptr));
        auto pushed = ipc::emit::system_stats(app, stats);
        if (!pushed.ok()) print_monitor_line(stderr, "Failed to emit system stats: " + pushed.error());
        // The baseline moves on even after a failed push, so the next figures still cover one
        // period.
        prev_sent = sent;
        prev_received = received;
        prev_cpu = std::move(cpu);
        pace.pause(period);
    }
    print_monitor_line(stdout, "System monitoring thread stopped");
}

void build_system_monitor(SetupContext& ctx) {
    ctx.manage(std::make_shared<SystemMonitor>());
}

MemoryInfo summarize_memory_modules(const std::vector<platform::MemoryModuleRow>& rows) {
    // The module count is the number of rows, including rows that tell nothing else.
    MemoryInfo out{"Unknown", "Unknown", "Unknown", 0, false, rows.size()};
    if (rows.empty()) return out;
    std::set<std::string> makers, parts, types;
    std::set<std::uint32_t> speeds;
    // Trimming makes "ABC " and "ABC" one value; blank and "Unknown" entries are skipped so they
    // cannot cause "Mixed".
    auto keep = [](std::set<std::string>& set, const std::optional<std::string>& v) {
        if (!v) return;
        const std::string t(rcon_text::trim(*v));
        if (!t.empty() && t != "Unknown") set.insert(t);
    };
    for (const auto& r : rows) {
        keep(makers, r.Manufacturer);
        keep(parts, r.PartNumber);
        // Presence decides, not the value: the older field is read only when the SMBIOS one is
        // absent.
        const std::optional<std::uint16_t> code = r.SMBIOSMemoryType ? r.SMBIOSMemoryType : r.MemoryType;
        if (code)
            if (auto name = memory_type_name(*code)) types.insert(*name);
        const std::optional<std::uint32_t> speed = r.ConfiguredClockSpeed ? r.ConfiguredClockSpeed : r.Speed;
        // A speed of 0 is no reading and is left out.
        if (speed && *speed != 0) speeds.insert(*speed);
    }
    out.manufacturer = one_or_mixed(makers);
    out.partNumber = one_or_mixed(parts);
    out.memoryType = one_or_mixed(types);
    if (!speeds.empty()) {
        // The set is sorted, so its last element is the highest: 2400 and 3200 give 3200, marked
        // as mixed.
        out.speedMHz = *speeds.rbegin();
        out.speedIsMixed = speeds.size() > 1;
    }
    return out;
}

NetworkInfo choose_network_adapter(const std::vector<platform::NetworkAdapterRow>& rows) {
    auto pick = [](const std::vector<const platform::NetworkAdapterRow*>& candidates) {
        const platform::NetworkAdapterRow* best = nullptr;
        // A missing speed ranks as 0, and among equal speeds the later row wins.
        for (const auto* r : candidates)
            if (!best || r->Speed.value_or(0) >= best->Speed.value_or(0)) best = r;
        return best;
    };
    std::vector<const platform::NetworkAdapterRow*> connected, physical;
    for (const auto& r : rows) {
        // An absent flag is skipped just like false.
        if (r.PhysicalAdapter != true) continue;
        physical.push_back(&r);
        // An absent enabled flag counts as enabled, but an absent status does not count as
        // connected.
        if (r.NetConnectionStatus == 2 && r.NetEnabled.value_or(true)) connected.push_back(&r);
    }
    // Unconnected adapters compete only when none is connected, so a slow connected one beats a
    // faster idle one.
    const auto* chosen = pick(connected.empty() ? physical : connected);
    if (!chosen) return NetworkInfo{"Unknown adapter", 0};
    return NetworkInfo{chosen->Name.value_or("Unknown adapter"), chosen->Speed.value_or(0)};
}

}  // namespace vam
