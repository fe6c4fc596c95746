#pragma once
// The pages' commands of server process control (start, checks, immediate shutdown, bulk start)
// and of graceful shutdowns and their overrides. Each writes its "[SERVER-MGMT] " line and runs the
// operation of its module under commands/server_management/.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/server_management/bulk_start.hpp"
#include "commands/server_management/graceful_shutdown/support.hpp"
#include "commands/server_management/running.hpp"
#include "commands/server_management/start.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "markers/server_state.hpp"
#include "model/server_status.hpp"
#include "model/shutdown_sessions.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::server_management_commands {

namespace sm = vam::commands::server_management;
using ipc::AppHandle;
using ipc::State;

[[nodiscard]] awaitable<Status> start_server(std::string profile_uuid, State<DbConn> state,
                                             State<ServerStatusService> status,
                                             State<CrashDetectionService> crash, State<MarkerManager> markers,
                                             AppHandle app);
[[nodiscard]] awaitable<Result<bool>> is_server_running(std::string tracking_id);
[[nodiscard]] awaitable<Result<ServerStatus>> get_server_status(std::string tracking_id, AppHandle app);
[[nodiscard]] awaitable<Result<bool>> check_server_executable_exists(std::string install_path);
[[nodiscard]] awaitable<Result<std::vector<sm::ServerProcessInfo>>> get_all_running_servers(
    State<DbConn> state);
[[nodiscard]] awaitable<Result<std::optional<sm::ServerProcessInfo>>> get_server_process_info(
    std::string tracking_id);
[[nodiscard]] awaitable<Status> immediate_shutdown_server(std::string profile_uuid, bool restart, bool check,
                                                          State<DbConn>, State<ServerStatusService>,
                                                          AppHandle app);
[[nodiscard]] awaitable<Status> kill_server_process(std::string profile_uuid, bool restart, bool check,
                                                    State<DbConn>, State<ServerStatusService>, AppHandle app);
[[nodiscard]] awaitable<Result<BulkStartResult>> bulk_start_servers(
    sm::BulkStartOptions options, State<DbConn> db, State<ServerStatusService> status,
    State<CrashDetectionService> crash, State<MarkerManager> markers, AppHandle app);

[[nodiscard]] awaitable<Result<std::string>> start_graceful_shutdown(std::string profile_uuid,
                                                                     bool restart_on_complete,
                                                                     std::optional<std::string> reason,
                                                                     bool check_for_updates, State<DbConn> db,
                                                                     AppHandle app);
Result<sm::ShutdownProgress> get_shutdown_progress(std::string session_id, AppHandle app);
Status force_complete_shutdown(std::string session_id, AppHandle app);
Result<bool> update_shutdown_player_count(std::string session_id, std::uint32_t player_count, AppHandle app);

}  // namespace vam::commands::server_management_commands
