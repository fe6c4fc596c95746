#pragma once
// Set-up of the status service: built once with the shared markers and the alert queue (when one
// is registered as the AlertSink), registered with the adapter the profile commands use, and, at
// launch, every stored profile registered and the monitor loop started.
#include "runtime/runtime.hpp"
#include "services/server_status_service.hpp"
#include "services/setup_context.hpp"

namespace vam {

// Builds the service and registers it, with the profile commands' adapter, in the application state.
std::shared_ptr<ServerStatusService> build_server_status_service(const ipc::AppHandle& app,
                                                                 MarkerManager markers);
void build_server_status_service(SetupContext& ctx);

// Builds the online-services status feed (its status page's address is a setting).
void build_eos_status_service(SetupContext& ctx);

// A launch task: registers every stored profile (a run without a page has nobody else to do it),
// then runs the monitor loop for the life of the process.
[[nodiscard]] awaitable<void> register_profiles_at_launch(SetupContext ctx);

// A launch task: once a minute, every server that is Starting, Online, Stopping or Updating is made
// sure to be in the resource monitor's registry.
[[nodiscard]] awaitable<void> monitor_running_servers_periodically(SetupContext ctx);

}  // namespace vam
