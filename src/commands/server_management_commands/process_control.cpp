// The page commands of server process control: each writes its "[SERVER-MGMT] " line and runs the
// operation of its module under commands/server_management.
#include "commands/server_management_commands.hpp"

#include "commands/server_management/immediate_shutdown.hpp"
#include "commands/server_management/stop.hpp"
#include "logging/log.hpp"
#include "services/crash_detection_service.hpp"
#include "services/server_status_service.hpp"
#include "utils/process_match.hpp"

namespace vam::commands::server_management_commands {

using server_management::require_tracking_id;

namespace {

constexpr const char* kServerManagementCommandsProcessControlLog = "commands::server_management_commands";

// Packs the four pointers into the bundle that start_server and bulk_start_servers both hand down.
// The braces fill it by position, so the order here has to follow sm::StartObjects.
sm::StartObjects objects(State<DbConn> db, State<ServerStatusService> status,
                         State<CrashDetectionService> crash, State<MarkerManager> markers) {
    return sm::StartObjects{db.ptr, status.ptr, crash.ptr, markers.ptr};
}

}  // namespace

// The profile uuid goes down as it came, without the require_tracking_id check that the commands
// taking a tracking id make first.
[[nodiscard]] awaitable<Status> start_server(std::string profile_uuid, State<DbConn> state,
                                             State<ServerStatusService> status,
                                             State<CrashDetectionService> crash, State<MarkerManager> markers,
                                             AppHandle app) {
    co_return co_await sm::start_server_logged(std::move(app), std::move(profile_uuid),
                                               objects(state, status, crash, markers));
}

[[nodiscard]] awaitable<Result<bool>> is_server_running(std::string tracking_id) {
    // A refused id ends the coroutine here with that error, so no process lookup is made for it.
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    co_return co_await sm::is_server_running_by_tracking_id(std::move(tracking_id));
}

// Asks the process side and not ServerStatusService, so the answer can differ from that of
// get_server_status_v2, which reads what the service holds.
[[nodiscard]] awaitable<Result<ServerStatus>> get_server_status(std::string tracking_id, AppHandle app) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    // Logged before the call below, because that call moves tracking_id away.
    VAM_LOG_DEBUG(kServerManagementCommandsProcessControlLog, "[SERVER-MGMT] Getting server status: {}",
                  tracking_id);
    co_return co_await sm::get_server_status_from_processes(std::move(app), std::move(tracking_id));
}

[[nodiscard]] awaitable<Result<bool>> check_server_executable_exists(std::string install_path) {
    // The path is moved into the closure, which then owns what it reads while it runs apart from
    // this coroutine's own code.
    co_return co_await blocking([install_path = std::move(install_path)] {
        return sm::check_server_executable_exists(install_path);
    });
}

[[nodiscard]] awaitable<Result<std::vector<sm::ServerProcessInfo>>> get_all_running_servers(
    State<DbConn> state) {
    // The database read and the process listing share one blocking call, so neither runs in the
    // coroutine itself.
    co_return co_await blocking([db = state.ptr]() -> Result<std::vector<sm::ServerProcessInfo>> {
        // If the managed ids can't be read, their error is returned and nothing is listed; an
        // empty list would wrongly tell the page that no server runs.
        VAM_TRY(auto managed, sm::managed_tracking_ids(*db));
        return sm::list_running_servers(managed);
    });
}

// The optional inside the Result keeps two outcomes apart: an error, and a lookup that succeeded
// with no process to describe.
[[nodiscard]] awaitable<Result<std::optional<sm::ServerProcessInfo>>> get_server_process_info(
    std::string tracking_id) {
    VAM_CO_TRY_VOID(require_tracking_id(tracking_id));
    co_return co_await blocking([tracking_id] { return sm::get_server_process_info(tracking_id); });
}

[[nodiscard]] awaitable<Status> immediate_shutdown_server(std::string profile_uuid, bool restart, bool check,
                                                          State<DbConn>, State<ServerStatusService>,
                                                          AppHandle app) {
    // Here app follows the uuid, while start_server_logged takes it first. restart and check are
    // both bool, so swapping them would still compile and silently change the request.
    co_return co_await sm::immediate_shutdown_logged(std::move(profile_uuid), std::move(app), restart, check);
}

[[nodiscard]] awaitable<Status> kill_server_process(std::string profile_uuid, bool restart, bool check,
                                                    State<DbConn>, State<ServerStatusService>,
                                                    AppHandle app) {
    // Takes its arguments in the same order as immediate_shutdown_logged, with the same care
    // needed for the two flags.
    co_return co_await sm::kill_server_logged(std::move(profile_uuid), std::move(app), restart, check);
}

[[nodiscard]] awaitable<Result<BulkStartResult>> bulk_start_servers(
    sm::BulkStartOptions options, State<DbConn> db, State<ServerStatusService> status,
    State<CrashDetectionService> crash, State<MarkerManager> markers, AppHandle app) {
    // The count is read before profile_uuids is moved out below. An empty list logs 0 and is still
    // passed on.
    VAM_LOG_INFO(kServerManagementCommandsProcessControlLog,
                 "[SERVER-MGMT] Bulk start requested for {} servers", options.profile_uuids.size());
    co_return co_await sm::run_bulk_start(std::move(app), std::move(options.profile_uuids),
                                          objects(db, status, crash, markers));
}

}  // namespace vam::commands::server_management_commands
