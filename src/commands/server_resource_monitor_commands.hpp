/*
 * Declares coroutines that work on one ServerResourceMonitor, shared through ipc::State. Some
 * switch the sampling as a whole, some edit a single server's entry, and some fill the entries
 * from the managed servers in the database. Failures come back in the Status or Result.
 */
#pragma once
// The dashboard's control of per-server resource sampling: the sampling thread, its registry, and a
// sample of one server on demand.
#include <string>

#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "services/server_resource_monitor.hpp"

namespace vam::commands::server_resource_monitor_commands {

// The tracking id is checked before the monitor is touched.
[[nodiscard]] awaitable<Status> add_server_to_resource_monitoring(std::string tracking_id,
                                                                  std::string profile_name,
                                                                  ipc::State<ServerResourceMonitor> monitor);
[[nodiscard]] awaitable<Result<std::string>> debug_add_running_servers_to_monitoring(
    ipc::State<ServerResourceMonitor> monitor, ipc::State<DbConn> db);
// The string is a report for the caller on success, not an error text.
[[nodiscard]] awaitable<Result<std::string>> ensure_running_servers_monitored(
    ipc::State<ServerResourceMonitor> monitor, ipc::State<DbConn> db);
// Takes at least a quarter of a second, and does not look at whether the server is registered.
[[nodiscard]] awaitable<Result<ServerResourceUsage>> get_server_resource_usage(
    std::string tracking_id, ipc::State<ServerResourceMonitor> monitor);
// Takes at least half a second, with the server unregistered meanwhile.
[[nodiscard]] awaitable<Status> refresh_server_resource_monitoring(std::string tracking_id,
                                                                   std::string profile_name,
                                                                   ipc::State<ServerResourceMonitor> state);
[[nodiscard]] awaitable<Status> remove_server_from_resource_monitoring(
    std::string tracking_id, ipc::State<ServerResourceMonitor> monitor);
[[nodiscard]] awaitable<Status> start_server_resource_monitoring(ipc::AppHandle app,
                                                                 ipc::State<ServerResourceMonitor> monitor);
[[nodiscard]] awaitable<Status> stop_server_resource_monitoring(ipc::State<ServerResourceMonitor> monitor);

}  // namespace vam::commands::server_resource_monitor_commands
