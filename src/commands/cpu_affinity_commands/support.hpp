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

// A game server of the database as the status service knows it: its marker and its installation.
struct ManagedServer {
    std::string tracking_id;
    std::string install_path;  // empty: placed by the marker alone
};
// Whether `p` is the server process of one of `servers`, matched as the status service matches
// them: a server's process name, the "-as" marker of its tracking id (any letter case) and, where
// the process's executable is known, that executable inside the server's installation.
bool is_managed_server_process(const platform::ProcessInfo& p, const std::vector<ManagedServer>& servers);

// Refuses a core index this machine does not have (`core_count` cores) and a core listed twice.
Status check_core_list(const std::vector<std::uint32_t>& cores, std::uint32_t core_count);

}  // namespace vam::commands::cpu_affinity_commands
