#pragma once
// The RCON manager page: console commands sent to servers, their history, preset commands, server
// groups, the RCON connectivity test, command pools and their runs, scheduled commands, who is
// online, the server list and the player sync. The execution core, the pool draw and the cached
// player view that other modules use are in commands/rcon_manager_commands/support.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/rcon_manager_commands/support.hpp"
#include "model/rcon_manager_requests.hpp"
#include "services/player_management_service.hpp"
#include "services/rcon_scheduler_service/rcon_scheduler_service.hpp"
#include "services/server_status_service.hpp"

namespace vam::commands::rcon_manager_commands {

using ipc::AppHandle;
using ipc::NoData;
using ipc::RconManagerResponse;
using ipc::RconSchedulerStatus;
using ipc::RconServerProfile;
using ipc::SortedList;
using ipc::State;

[[nodiscard]] awaitable<Result<Json>> execute_rcon_manager_command(ExecuteCommandRequest request,
                                                                   AppHandle app, State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<CommandHistoryEntry>>>>
get_rcon_command_history(std::optional<std::string> profile_uuid, std::optional<std::uint32_t> limit,
                         std::optional<std::uint32_t> offset, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_rcon_command_history_for_export(
    std::optional<std::string> profile_uuid, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> clear_rcon_command_history(State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<PresetCommand>>>> get_rcon_preset_commands(
    bool include_system, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_preset_command(
    CreatePresetRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> update_rcon_preset_command(
    CreatePresetRequest request, std::int64_t id, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_preset_command(std::int64_t id,
                                                                                        State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<ServerGroup>>>> get_server_groups(
    State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_server_group(
    CreateServerGroupRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> update_rcon_server_group(
    UpdateServerGroupRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_server_group(std::int64_t id,
                                                                                      State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<>>> test_all_rcon_connectivity(State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<CommandPool>>>> get_rcon_command_pools(
    State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_command_pool(
    CreateCommandPoolRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> update_rcon_command_pool(
    UpdateCommandPoolRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_command_pool(std::int64_t id,
                                                                                      State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<>>> execute_rcon_command_pool(
    ExecuteCommandPoolRequest request, AppHandle app, State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<ScheduledCommand>>>>
get_rcon_scheduled_commands(std::optional<std::string> profile_uuid, bool active_only, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_scheduled_command(
    ScheduleCommandRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> update_rcon_scheduled_command(
    UpdateScheduleCommandRequest request, State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> toggle_rcon_scheduled_command(std::int64_t id,
                                                                                           bool is_active,
                                                                                           State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_scheduled_command(std::int64_t id,
                                                                                           State<DbConn> db);

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> start_rcon_scheduler(
    State<RconSchedulerService> scheduler);
[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> stop_rcon_scheduler(
    State<RconSchedulerService> scheduler);
[[nodiscard]] awaitable<Result<RconManagerResponse<RconSchedulerStatus>>> get_rcon_scheduler_status(
    State<RconSchedulerService> scheduler);

[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_all_player_info(State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<>>> get_all_detailed_player_info(
    State<DbConn> db, State<PlayerManagementService> players, State<ServerStatusService> status);

[[nodiscard]] awaitable<Result<RconManagerResponse<std::vector<RconServerProfile>>>> get_rcon_server_profiles(
    State<DbConn> db);
[[nodiscard]] awaitable<Result<RconManagerResponse<std::uint32_t>>> save_rcon_players_to_database(
    std::vector<PlayerSyncData> players, State<DbConn> db);

}  // namespace vam::commands::rcon_manager_commands
