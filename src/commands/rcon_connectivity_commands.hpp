#pragma once
// The pages' view of RCON reachability: the last stored state, and a check on demand.
#include <string>

#include "ipc/command.hpp"
#include "model/result_bodies.hpp"
#include "services/rcon_connectivity_service.hpp"

namespace vam::commands::rcon_connectivity_commands {

using ipc::RconConnectivityResponse;
using ipc::State;

Result<RconConnectivityResponse> get_rcon_connectivity_status(std::string profile_uuid,
                                                              State<RconConnectivityService> service);
awaitable<Result<RconConnectivityResponse>> refresh_rcon_connectivity_status(
    std::string profile_uuid, State<RconConnectivityService> service);

}  // namespace vam::commands::rcon_connectivity_commands
