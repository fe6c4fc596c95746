/*
 * Reads processor, memory and network figures from the text files of Linux's proc and sys trees,
 * under roots the caller passes in, and asks the processor and scheduler directly for the brand
 * and usable count. Small helpers load and parse a file, and the public functions turn what is
 * missing into an empty list, a zero or no value. Processor use is a rate: the caller keeps one
 * read_cpu_times result and hands it with a later one to cpu_use_between.
 */
#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include <sched.h>

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/system_info.hpp"

namespace vam::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trimmed_copy(std::string s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    // Text of nothing but blanks ends here, so the substr below has both ends to work with.
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Accepts a file only if the whole trimmed text is one unsigned number: "1000\n" gives 1000, while
// "-1", "12 kB" and an empty file give nothing.
std::optional<std::uint64_t> read_u64(const fs::path& p) {
    auto text = read_text(p);
    if (!text) return std::nullopt;
    const std::string t = trimmed_copy(*text);
    std::uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size() || t.empty()) return std::nullopt;
    return v;
}

// The network interfaces the system lists, by name in sorted order.
std::vector<std::string> interface_names(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory iteration has no promised order; sorting keeps lists stable between calls.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<CpuTimes> read_cpu_times(const SystemInfoRoots& roots) {
    std::vector<CpuTimes> out;
    auto text = read_text(roots.proc / "stat");
    if (!text) return out;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        // "cpuN user nice system idle iowait irq softirq steal ..."; the "cpu" line is the sum.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::vector<std::uint64_t> v;
        std::uint64_t x = 0;
        while (fields >> x) v.push_back(x);
        // Idle is the fourth figure, so a shorter line cannot be used.
        if (v.size() < 4) continue;
        CpuTimes t;
        // Guest time is already part of user time.
        for (std::size_t i = 0; i < v.size() && i < 8; ++i) t.total += v[i];
        // Waiting for I/O counts as idle where the line has it. "cpu0 100 0 50 800 50" gives a
        // total of 1000 and an idle time of 850.
        t.idle = v[3] + (v.size() > 4 ? v[4] : 0);
        out.push_back(t);
    }
    return out;
}

// Pairs the two readings by position and returns one percentage per entry of the later one. An
// entry without a counterpart, with no time passed or with counters that went backwards yields 0,
// which also keeps the unsigned subtractions from wrapping and the divisor above zero.
std::vector<double> cpu_use_between(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after) {
    std::vector<double> out;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i >= before.size() || after[i].total <= before[i].total || after[i].idle < before[i].idle) {
            out.push_back(0.0);
            continue;
        }
        const double total = static_cast<double>(after[i].total - before[i].total);
        const double idle = static_cast<double>(after[i].idle - before[i].idle);
        // If the total grew by 200 and idle by 150, the use is 100 - 75 = 25 percent. The clamp
        // covers idle growing by more than the total.
        out.push_back(std::clamp(100.0 - idle * 100.0 / total, 0.0, 100.0));
    }
    return out;
}

MemoryFigures read_memory(const SystemInfoRoots& roots) {
    MemoryFigures m;
    auto text = read_text(roots.proc / "meminfo");
    if (!text) return m;
    std::istringstream lines(*text);
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    std::uint64_t total = 0, available = 0;
    bool have_total = false, have_available = false;
    while (lines >> key >> kib) {
        // Takes the rest of the line, with or without a unit, so that the next key starts on a
        // fresh line.
        std::getline(lines, unit);
        if (key == "MemTotal:") total = kib * 1024, have_total = true;
        if (key == "MemAvailable:") available = kib * 1024, have_available = true;
    }
    // Both figures or neither: with one of them missing, the default result stands.
    if (have_total && have_available) m = MemoryFigures{total, available};
    return m;
}

std::vector<NetworkInterface> list_network_interfaces(const SystemInfoRoots& roots) {
    std::vector<NetworkInterface> out;
    const fs::path dir = roots.sys / "class" / "net";
    for (const auto& name : interface_names(dir)) {
        const fs::path base = dir / name;
        const std::string state = trimmed_copy(read_text(base / "operstate").value_or(""));
        const std::string address = trimmed_copy(read_text(base / "address").value_or(""));
        // Loopback is exempt from the two filters below; its all-zero address would otherwise drop
        // it.
        const bool loopback = read_u64(base / "type") == 772u;
        if (!loopback && (state == "down" || state == "notpresent" || state == "lowerlayerdown")) continue;
        if (!loopback && (address.empty() || address == "00:00:00:00:00:00")) continue;
        NetworkInterface iface{name, loopback, 0, 0};
        // The result is ignored on purpose of the listing: an interface with unreadable counters
        // stays in it with both at 0.
        refresh_network_counters(iface, roots);
        out.push_back(iface);
    }
    return out;
}

bool refresh_network_counters(NetworkInterface& iface, const SystemInfoRoots& roots) {
    const fs::path stats = roots.sys / "class" / "net" / iface.name / "statistics";
    auto rx = read_u64(stats / "rx_bytes");
    auto tx = read_u64(stats / "tx_bytes");
    // Both counters are read before either is stored, so a failure leaves the earlier pair
    // untouched.
    if (!rx || !tx) return false;
    iface.received = *rx;
    iface.sent = *tx;
    return true;
}

std::optional<std::string> cpu_brand() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The brand text lies in extended leaves 0x80000002 to 0x80000004, so the highest supported
    // leaf must reach the last of them.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000004u) return std::nullopt;
    char text[49] = {};
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned r[4] = {};
        __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
        // Each leaf yields 16 characters in its four registers, 48 in all; the 49th byte stays
        // zero.
        std::memcpy(text + leaf * 16, r, 16);
    }
    std::string brand = trimmed_copy(std::string(text, strnlen(text, 48)));
    if (brand.empty()) return std::nullopt;
    return brand;
#else
    return std::nullopt;
#endif
}

unsigned usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which an affinity mask can make fewer than
    // the machine has. The fallback may report 0 when it does not know, hence the minimum of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::uint64_t> physical_core_count(const SystemInfoRoots& roots) {
    // Core ids can repeat in another package, so a core is known by the pair. Hardware threads of
    // one core share it: eight processors on four cores leave four entries.
    std::set<std::pair<std::uint64_t, std::uint64_t>> cores;
    std::error_code ec;
    const fs::path dir = roots.sys / "devices" / "system" / "cpu";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The digit test passes "cpu0" but not neighbours such as "cpufreq" and "cpuidle".
        if (name.size() < 4 || name.rfind("cpu", 0) != 0 || name[3] < '0' || name[3] > '9') continue;
        auto package = read_u64(it->path() / "topology" / "physical_package_id");
        auto core = read_u64(it->path() / "topology" / "core_id");
        if (package && core) cores.emplace(*package, *core);
    }
    if (cores.empty()) return std::nullopt;
    return cores.size();
}

Result<std::vector<MemoryModuleRow>> list_memory_modules(const SystemInfoRoots&) {
    // The firmware's memory device table needs privileges and a firmware that offers it; without
    // it the summary reports unknown modules.
    return std::vector<MemoryModuleRow>{};
}

// Unlike list_network_interfaces, this keeps interfaces that are down or have no address, and
// tells them apart by status.
Result<std::vector<NetworkAdapterRow>> list_network_adapter_rows(const SystemInfoRoots& roots) {
    std::vector<NetworkAdapterRow> out;
    const fs::path dir = roots.sys / "class" / "net";
    for (const auto& name : interface_names(dir)) {
        const fs::path base = dir / name;
        NetworkAdapterRow row;
        row.Name = name;
        const std::string state = trimmed_copy(read_text(base / "operstate").value_or(""));
        // Only "up" gives 2; every other state, an unreadable one included, gives 7.
        row.NetConnectionStatus = static_cast<std::uint16_t>(state == "up" ? 2 : 7);
        row.NetEnabled = true;
        // Megabits per second; unknown (-1 or unreadable) is no figure.
        if (auto mbps = read_u64(base / "speed")) row.Speed = *mbps * 1000000u;
        std::error_code dev;
        // Interfaces backed by hardware have a device entry in sysfs; purely virtual ones such as
        // loopback do not.
        row.PhysicalAdapter = fs::exists(base / "device", dev);
        out.push_back(row);
    }
    return out;
}

}  // namespace vam::platform
