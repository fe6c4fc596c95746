#pragma once
// The pages' commands on the game's online services status.
#include "ipc/command.hpp"
#include "services/eos_status_service.hpp"

namespace vam::commands::eos_status_commands {

// The status, fetched when the cached one is older than the service's lifetime.
[[nodiscard]] awaitable<Result<Json>> get_eos_status(ipc::State<EosStatusService> service);
// The status fetched now.
[[nodiscard]] awaitable<Result<Json>> refresh_eos_status(ipc::State<EosStatusService> service);

}  // namespace vam::commands::eos_status_commands
