#pragma once
// What the CPU affinity commands compute apart from the database and the running processes, over
// any processor layout.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/cpu_affinity_commands/engine.hpp"
#include "platform/process_snapshot.hpp"

namespace vam::commands::cpu_affinity_commands {

// The number of logical processors over every group.
std::uint32_t cpu_core_count(const platform::AffinityApi& api);
// (group, active processors of the group), ascending.
std::vector<std::pair<std::uint16_t, std::uint32_t>> processor_groups(const platform::AffinityApi& api);

// A stored core list read leniently: pieces trimmed, empty pieces skipped, a piece that is no
// unsigned 32-bit number (a leading "+" is accepted) skipped with a warning.
std::vector<std::uint32_t> lenient_cores(const std::optional<std::string>& stored);

// The process whose command line carries "-as" + the tracking id as one word (so an id that is
// the start of another's finds only its own server); the lowest process id when several do, so
// repeated calls pin the same process.
std::optional<std::uint32_t> process_with_marker(const platform::ProcessSnapshot& snapshot,
                                                 std::string_view tracking_id);

}  // namespace vam::commands::cpu_affinity_commands
