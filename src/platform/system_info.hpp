#pragma once
// The machine's own figures and hardware: processor times per logical processor, physical memory,
// network interfaces with their byte counters, the processor's brand and core count, and the
// memory modules and network adapters as the system describes them. On POSIX all of it comes from
// /proc and /sys (their roots can be moved for fixture tests) and CPUID.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/result.hpp"

namespace vam::platform {

struct SystemInfoRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
};

// Cumulative times of one logical processor, in the system's ticks.
struct CpuTimes {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
};
// One entry per logical processor; empty when they cannot be read.
std::vector<CpuTimes> read_cpu_times(const SystemInfoRoots& roots = {});
// Use of each processor between two readings, in percent (0 to 100); a processor without an earlier
// reading, or without time passed, counts as 0.
std::vector<double> cpu_use_between(const std::vector<CpuTimes>& before, const std::vector<CpuTimes>& after);

struct MemoryFigures {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};
// Zeros when the figures cannot be read.
MemoryFigures read_memory(const SystemInfoRoots& roots = {});

struct NetworkInterface {
    std::string name;
    bool loopback = false;
    std::uint64_t received = 0;  // bytes
    std::uint64_t sent = 0;      // bytes
};
// The interfaces that carry traffic: up (or of unknown state) and with a hardware address; the
// loopback interface is listed, marked as such.
std::vector<NetworkInterface> list_network_interfaces(const SystemInfoRoots& roots = {});
// Reads the interface's counters again; false (counters kept) when they cannot be read.
bool refresh_network_counters(NetworkInterface& iface, const SystemInfoRoots& roots = {});

// The processor's brand from CPUID leaves 0x80000002-4, trimmed; none when the leaves are missing.
std::optional<std::string> cpu_brand();
// Physical cores (distinct package and core ids); none when the topology cannot be read.
std::optional<std::uint64_t> physical_core_count(const SystemInfoRoots& roots = {});
// The processors this process may run on (its affinity mask), at least 1.
unsigned usable_processor_count();

// One installed memory module as the firmware describes it; absent fields were not reported.
struct MemoryModuleRow {
    std::optional<std::string> Manufacturer;
    std::optional<std::string> PartNumber;
    std::optional<std::uint16_t> SMBIOSMemoryType;
    std::optional<std::uint16_t> MemoryType;
    std::optional<std::uint32_t> Speed;
    std::optional<std::uint32_t> ConfiguredClockSpeed;
};
// The modules of the firmware's memory device table; empty when the table cannot be read (usual
// without the privileges to read it).
Result<std::vector<MemoryModuleRow>> list_memory_modules(const SystemInfoRoots& roots = {});

struct NetworkAdapterRow {
    std::optional<std::string> Name;
    std::optional<std::uint16_t> NetConnectionStatus;  // 2: connected
    std::optional<bool> NetEnabled;
    std::optional<std::uint64_t> Speed;  // bits per second
    std::optional<bool> PhysicalAdapter;
};
Result<std::vector<NetworkAdapterRow>> list_network_adapter_rows(const SystemInfoRoots& roots = {});

}  // namespace vam::platform
