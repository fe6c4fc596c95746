#pragma once
// The pages' commands on CPU cores and process priority: the machine's processor layout, the cores
// and priority stored per profile (carried by run.cmd and applied at the server's next start), and
// pinning a running server on request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/cpu_affinity_commands/support.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/cpu_affinity.hpp"

namespace vam::commands::cpu_affinity_commands {

using Db = ipc::State<DbConn>;

[[nodiscard]] awaitable<Result<std::uint32_t>> get_cpu_core_count();
// [[group, active processors of the group], ...] ascending.
[[nodiscard]] awaitable<Result<Json>> get_processor_groups();

// Empty when the profile stores none or no profile has the uuid; a stored piece that is no core
// index fails the command.
[[nodiscard]] awaitable<Result<std::vector<std::uint32_t>>> get_profile_cpu_affinity(
    Db db, std::string profile_uuid);
[[nodiscard]] awaitable<Result<std::optional<std::string>>> get_profile_process_priority(
    Db db, std::string profile_uuid);
// One entry per profile, in the profile list's order; a bad stored piece is skipped with a warning.
[[nodiscard]] awaitable<Result<std::vector<ProfileCpuAffinity>>> get_all_profiles_cpu_affinity(Db db);

// Both store the value and then rebuild the profile's run.cmd; a failed rebuild leaves the stored
// value changed. An empty list, and a null or empty priority, store NULL. A core the machine does
// not have, or one listed twice, is refused before anything is stored.
[[nodiscard]] awaitable<Status> set_profile_cpu_affinity(Db db, std::string profile_uuid,
                                                         std::vector<std::uint32_t> cores);
[[nodiscard]] awaitable<Status> set_profile_process_priority(Db db, std::string profile_uuid,
                                                             std::optional<std::string> priority);

// Refused unless `pid` is one of this database's game servers.
[[nodiscard]] awaitable<Result<std::uint32_t>> apply_cpu_affinity_to_process(
    Db db, std::uint32_t pid, std::vector<std::uint32_t> cores);
// The profile's stored cores applied to the process whose command line carries "-as" + the id;
// 0 when the profile stores no cores.
[[nodiscard]] awaitable<Result<std::uint32_t>> apply_cpu_affinity_by_tracking_id(Db db,
                                                                                 std::string tracking_id);

}  // namespace vam::commands::cpu_affinity_commands
