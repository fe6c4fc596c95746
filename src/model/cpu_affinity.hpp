#pragma once
// The cores each profile's server is pinned to, as the affinity dialog lists them.
#include <cstdint>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

struct ProfileCpuAffinity {
    std::string uuid;
    std::string name;
    std::vector<std::uint32_t> cpu_affinity_cores;  // empty when none are stored
    bool operator==(const ProfileCpuAffinity&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::ProfileCpuAffinity, "ProfileCpuAffinity", VAM_FIELD(uuid), VAM_FIELD(name),
           VAM_FIELD(cpu_affinity_cores));

// The records of this file; their codecs are compiled once, in cpu_affinity.cpp.
#define VAM_CPU_AFFINITY_RECORDS(X) X(vam::ProfileCpuAffinity)
VAM_CPU_AFFINITY_RECORDS(VAM_RECORD_EXTERN)
