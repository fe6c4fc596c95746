/*
 * Declares plain data records for resource figures and hardware summaries, with defaults of zero,
 * false or empty text and member-by-member equality. Each record is described to the codec macros
 * by a VAM_RECORD line, and the list macro at the end names them all. That list is expanded twice,
 * here with VAM_RECORD_EXTERN and in monitoring.cpp with VAM_RECORD_INSTANTIATE, so a new record
 * needs its struct, its VAM_RECORD line and an entry in the list.
 */
#pragma once
// The figures the monitors push every few seconds: the machine's ("system-stats") and each managed
// server's ("server-resource-usage").
#include <cstdint>
#include <string>

#include "model/record.hpp"

namespace vam {

struct SystemStats {
    float cpuUsage = 0;
    std::uint64_t memoryUsed = 0;
    std::uint64_t memoryTotal = 0;
    std::uint64_t networkUp = 0;
    std::uint64_t networkDown = 0;
    std::uint64_t timestamp = 0;
    // The timestamp takes part, so two samples with the same figures but different times are
    // unequal.
    bool operator==(const SystemStats&) const = default;
};

struct ServerResourceUsage {
    std::string trackingId;
    float cpuUsage = 0;  // share of the whole machine, 0 to 100
    std::uint64_t memoryUsage = 0;
    double memoryUsageMb = 0;
    bool isRunning = false;
    std::uint64_t timestamp = 0;
    bool operator==(const ServerResourceUsage&) const = default;
};

// The hardware summaries of the system panel.
struct CpuInfo {
    std::uint64_t coreCount = 0;
    std::uint64_t threadCount = 0;
    std::string brand;
    bool operator==(const CpuInfo&) const = default;
};

struct MemoryInfo {
    std::string manufacturer;
    std::string partNumber;
    std::string memoryType;
    std::uint32_t speedMHz = 0;
    bool speedIsMixed = false;
    std::uint64_t moduleCount = 0;
    bool operator==(const MemoryInfo&) const = default;
};

struct NetworkInfo {
    std::string adapterName;
    std::uint64_t linkSpeedBps = 0;
    bool operator==(const NetworkInfo&) const = default;
};

}  // namespace vam

// The field list is kept by hand: a member added to the struct joins the defaulted comparison at
// once, but the record macro learns of it only through its own VAM_FIELD.
VAM_RECORD(vam::SystemStats, "SystemStats", VAM_FIELD(cpuUsage), VAM_FIELD(memoryUsed),
           VAM_FIELD(memoryTotal), VAM_FIELD(networkUp), VAM_FIELD(networkDown), VAM_FIELD(timestamp));
VAM_RECORD(vam::ServerResourceUsage, "ServerResourceUsage", VAM_FIELD(trackingId), VAM_FIELD(cpuUsage),
           VAM_FIELD(memoryUsage), VAM_FIELD(memoryUsageMb), VAM_FIELD(isRunning), VAM_FIELD(timestamp));

VAM_RECORD(vam::CpuInfo, "CpuInfo", VAM_FIELD(coreCount), VAM_FIELD(threadCount), VAM_FIELD(brand));
VAM_RECORD(vam::MemoryInfo, "MemoryInfo", VAM_FIELD(manufacturer), VAM_FIELD(partNumber),
           VAM_FIELD(memoryType), VAM_FIELD(speedMHz), VAM_FIELD(speedIsMixed), VAM_FIELD(moduleCount));
VAM_RECORD(vam::NetworkInfo, "NetworkInfo", VAM_FIELD(adapterName), VAM_FIELD(linkSpeedBps));

// The records of this file; their codecs are compiled once, in monitoring.cpp.
#define VAM_MONITORING_RECORDS(X) \
    X(vam::SystemStats) X(vam::ServerResourceUsage) X(vam::CpuInfo) X(vam::MemoryInfo) X(vam::NetworkInfo)
VAM_MONITORING_RECORDS(VAM_RECORD_EXTERN)
