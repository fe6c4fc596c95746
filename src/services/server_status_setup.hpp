#pragma once
// Set-up of the status service: built once with the shared markers and the alert queue (when one
// is registered as the AlertSink), registered with the adapter the profile commands use, and, at
// launch, every stored profile registered and the monitor loop started.
#include <chrono>
#include <memory>

#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "runtime/runtime.hpp"
#include "services/server_status_service.hpp"

namespace vam {

// Builds the service and registers it, with the profile commands' adapter, in the application state.
std::shared_ptr<ServerStatusService> build_server_status_service(const ipc::AppHandle& app,
                                                                 MarkerManager markers);

// A launch task: after `delay`, registers every stored profile (a run without a page has nobody else
// to do it), then runs the monitor loop for the life of the process.
awaitable<void> register_profiles_at_launch(ipc::AppHandle app, std::chrono::milliseconds delay);

}  // namespace vam
