#pragma once
// The pages' view of RCON reachability: the last stored state (of one profile or of many at once),
// and a check on demand.
#include <map>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "model/result_bodies.hpp"
#include "services/rcon_connectivity_service.hpp"

namespace vam::commands::rcon_connectivity_commands {

using ipc::RconConnectivityResponse;
using ipc::State;

Result<RconConnectivityResponse> get_rcon_connectivity_status(std::string profile_uuid,
                                                              State<RconConnectivityService> service);
Result<std::map<std::string, RconConnectivityResponse>> get_rcon_connectivity_statuses(
    std::vector<std::string> profile_uuids, State<RconConnectivityService> service);
[[nodiscard]] awaitable<Result<RconConnectivityResponse>> refresh_rcon_connectivity_status(
    std::string profile_uuid, State<RconConnectivityService> service);

}  // namespace vam::commands::rcon_connectivity_commands
