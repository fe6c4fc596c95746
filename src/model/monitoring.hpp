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

}  // namespace vam

VAM_RECORD(vam::SystemStats, "SystemStats", VAM_FIELD(cpuUsage), VAM_FIELD(memoryUsed),
           VAM_FIELD(memoryTotal), VAM_FIELD(networkUp), VAM_FIELD(networkDown), VAM_FIELD(timestamp));
VAM_RECORD(vam::ServerResourceUsage, "ServerResourceUsage", VAM_FIELD(trackingId), VAM_FIELD(cpuUsage),
           VAM_FIELD(memoryUsage), VAM_FIELD(memoryUsageMb), VAM_FIELD(isRunning), VAM_FIELD(timestamp));

// The records of this file; their codecs are compiled once, in monitoring.cpp.
#define VAM_MONITORING_RECORDS(X) X(vam::SystemStats) X(vam::ServerResourceUsage)
VAM_MONITORING_RECORDS(VAM_RECORD_EXTERN)
