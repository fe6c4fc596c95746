#pragma once
// The CPU affinity engine: confines a running process to logical cores. A logical core index is a
// position in the machine's active processors numbered group by group (group 0's first, then group
// 1's, ...), the numbering the profiles store. It keeps no state: the topology is read afresh and
// the threads that exist now receive the affinity on every call.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/affinity_api.hpp"
#include "runtime/result.hpp"

namespace vam::commands::cpu_affinity_commands {

// 0 when `cores` is empty (nothing done); 1 on a one-group machine once the process's mask is the
// requested one; on a machine of several groups, the number of threads that took their group's
// affinity, the groups given out in turn.
Result<std::uint32_t> apply_cpu_affinity(platform::AffinityApi& api, std::uint32_t pid,
                                         const std::vector<std::uint32_t>& cores);
// The same on this machine.
Result<std::uint32_t> apply_cpu_affinity(std::uint32_t pid, const std::vector<std::uint32_t>& cores);

// "[0, 64]"
std::string core_list_text(const std::vector<std::uint32_t>& cores);
// Upper-case hexadecimal without leading zeros.
std::string mask_text(std::uint64_t mask);

}  // namespace vam::commands::cpu_affinity_commands
