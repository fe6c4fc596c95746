/*
 * Answers whether a server can be reached over RCON, from the state that RconConnectivityService
 * holds. The two getters read that state as it stands, whereas the refresh first runs a check and
 * then reads the state back. A missing state or a failed check becomes an ordinary response with
 * its first flag false, so callers have to look at the flags and not just at the Result.
 */
#include "commands/rcon_connectivity_commands.hpp"

#include "logging/log.hpp"

namespace vam::commands::rcon_connectivity_commands {

namespace {

constexpr const char* kRconConnectivityCommandsLog = "commands::rcon_connectivity_commands";

}  // namespace

Result<RconConnectivityResponse> get_rcon_connectivity_status(std::string profile_uuid,
                                                              State<RconConnectivityService> service) {
    VAM_LOG_DEBUG(kRconConnectivityCommandsLog,
                  "[RCON-CONN] Getting RCON connectivity status for profile: {}", profile_uuid);
    auto state = service->get_status(profile_uuid);
    // An empty optional means that no state is stored, which differs from a stored false: the
    // first gives {false, false}, the second {true, false}.
    if (!state) {
        VAM_LOG_DEBUG(kRconConnectivityCommandsLog, "[RCON-CONN] No RCON status available for profile: {}",
                      profile_uuid);
        return RconConnectivityResponse{false, false, "No RCON status available for this profile"};
    }
    VAM_LOG_DEBUG(kRconConnectivityCommandsLog, "[RCON-CONN] RCON status for {}: {}", profile_uuid,
                  *state ? "connected" : "disconnected");
    return RconConnectivityResponse{true, *state, *state ? "RCON is connected" : "RCON is disconnected"};
}

Result<std::map<std::string, RconConnectivityResponse>> get_rcon_connectivity_statuses(
    std::vector<std::string> profile_uuids, State<RconConnectivityService> service) {
    std::map<std::string, RconConnectivityResponse> statuses;
    for (auto& uuid : profile_uuids) {
        // The UUID is moved into the map at the end of its round, and a repeated one is skipped
        // here: {A, B, A} gives two entries.
        if (statuses.contains(uuid)) continue;
        auto state = get_rcon_connectivity_status(uuid, service);
        // The single getter returns a response on every path, so its Result is dereferenced
        // unchecked; an error return added there would need a check here.
        statuses.emplace(std::move(uuid), std::move(*state));
    }
    return statuses;
}

[[nodiscard]] awaitable<Result<RconConnectivityResponse>> refresh_rcon_connectivity_status(
    std::string profile_uuid, State<RconConnectivityService> service) {
    VAM_LOG_INFO(kRconConnectivityCommandsLog,
                 "[RCON-CONN] Refreshing RCON connectivity status for profile: {}", profile_uuid);
    // The check blocks, so it runs through blocking(). Capturing by reference holds because the
    // coroutine frame keeps both parameters alive until the await ends.
    auto checked = co_await blocking([&] { return service->check_server(profile_uuid); });
    if (!checked.ok()) {
        VAM_LOG_ERROR(kRconConnectivityCommandsLog,
                      "[RCON-CONN] Failed to refresh RCON status for profile {}: {}", profile_uuid,
                      checked.error());
        co_return RconConnectivityResponse{false, false, "Failed to refresh RCON status: " + checked.error()};
    }
    VAM_LOG_INFO(kRconConnectivityCommandsLog,
                 "[RCON-CONN] Successfully refreshed RCON status for profile: {}", profile_uuid);
    // A check that succeeded has merely run; whether the server is connected is read from the
    // stored state.
    auto state = service->get_status(profile_uuid);
    if (!state) {
        VAM_LOG_WARN(kRconConnectivityCommandsLog,
                     "[RCON-CONN] Failed to get updated RCON status for profile: {}", profile_uuid);
        co_return RconConnectivityResponse{false, false, "Failed to get updated RCON status"};
    }
    VAM_LOG_INFO(kRconConnectivityCommandsLog, "[RCON-CONN] Refreshed RCON status for {}: {}", profile_uuid,
                 *state ? "connected" : "disconnected");
    co_return RconConnectivityResponse{
        true, *state,
        *state ? "RCON connectivity refreshed - Connected" : "RCON connectivity refreshed - Disconnected"};
}

}  // namespace vam::commands::rcon_connectivity_commands
