// Scheduled commands as the RCON manager page keeps them: listed, created and edited with their
// target resolved, switched on and off, deleted.
#include "commands/rcon_manager_commands.hpp"
#include "commands/rcon_manager_commands/replies.hpp"

namespace vam::commands {

namespace {

using ipc::RconManagerResponse;
using rcon_manager_detail::envelope;
using rcon_manager_detail::kRconManagerCommandsRepliesLog;
using rcon_manager_detail::on_db;
using rcon_manager_detail::optional_text;
using rcon_manager_detail::sorted;

// The stored profile list of a target: none for every server, the list as sent, or a group's
// members at the time of saving.
Result<std::optional<std::vector<std::string>>> resolve_target(database::Connection& c,
                                                               const ScheduleCommandRequest& r) {
    using List = std::optional<std::vector<std::string>>;
    if (r.target_type == "broadcast") return List{};
    if (r.target_type == "individual") return List(r.profile_uuids);
    if (r.target_type == "group") {
        if (!r.server_group_id) return err("Server group ID is required for group target type");
        auto members = database::get_group_member_uuids(c, *r.server_group_id);
        if (!members.ok()) return err("Database error: " + members.error());
        return List(std::move(members).value());
    }
    return err("Invalid target type. Must be 'broadcast', 'individual', or 'group'");
}

}  // namespace

namespace rcon_manager_commands {

[[nodiscard]] awaitable<Result<RconManagerResponse<SortedList<ScheduledCommand>>>>
get_rcon_scheduled_commands(std::optional<std::string> profile_uuid, bool active_only, State<DbConn> db) {
    VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog,
                  "[RCON-MANAGER] Getting scheduled commands: profile={}, active_only={}",
                  optional_text(profile_uuid), active_only);
    co_return co_await on_db(
        db, [=](database::Connection& c) -> Result<RconManagerResponse<SortedList<ScheduledCommand>>> {
            auto rows = database::get_scheduled_commands(c, profile_uuid, active_only);
            if (!rows.ok()) {
                VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                              "[RCON-MANAGER] Failed to retrieve scheduled commands: {}", rows.error());
                return err("Database error: " + rows.error());
            }
            VAM_LOG_DEBUG(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Retrieved {} scheduled commands",
                          rows->size());
            return envelope("Scheduled commands retrieved successfully", sorted(std::move(*rows)));
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> create_rcon_scheduled_command(
    ScheduleCommandRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Creating scheduled command: type='{}', target='{}'", request.schedule_type,
                 request.target_type);
    co_return co_await on_db(
        db, [request](database::Connection& c) -> Result<RconManagerResponse<std::int64_t>> {
            VAM_TRY(auto profiles, resolve_target(c, request));
            auto id = database::create_scheduled_command(
                c, profiles, request.server_group_id, request.command, request.save_world_before_execute,
                request.schedule_type, json_write(json_sorted(request.schedule_value)),
                request.command_pool_id);
            if (!id.ok()) {
                VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                              "[RCON-MANAGER] Failed to create scheduled command: {}", id.error());
                return err("Database error: " + id.error());
            }
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Created scheduled command with ID: {}", *id);
            return envelope("Scheduled command created successfully", *id);
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<std::int64_t>>> update_rcon_scheduled_command(
    UpdateScheduleCommandRequest request, State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                 "[RCON-MANAGER] Updating scheduled command: id={}, type='{}', target='{}'", request.id,
                 request.schedule_type, request.target_type);
    co_return co_await on_db(
        db, [request](database::Connection& c) -> Result<RconManagerResponse<std::int64_t>> {
            VAM_TRY(auto profiles, resolve_target(c, request));
            auto done = database::update_scheduled_command(
                c, request.id, profiles, request.server_group_id, request.command,
                request.save_world_before_execute, request.schedule_type,
                json_write(json_sorted(request.schedule_value)), request.command_pool_id);
            if (!done.ok()) {
                VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                              "[RCON-MANAGER] Failed to update scheduled command: {}", done.error());
                return err("Database error: " + done.error());
            }
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Updated scheduled command with ID: {}", request.id);
            return envelope("Scheduled command updated successfully", request.id);
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> toggle_rcon_scheduled_command(std::int64_t id,
                                                                                           bool is_active,
                                                                                           State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Toggling scheduled command {}: active={}",
                 id, is_active);
    co_return co_await on_db(
        db, [id, is_active](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
            // The next run stays as it was: a row switched on again after its time is due at once.
            if (auto done = database::set_scheduled_command_active(c, id, is_active); !done.ok()) {
                VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                              "[RCON-MANAGER] Failed to toggle scheduled command {}: {}", id, done.error());
                return err("Database error: " + done.error());
            }
            VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                         "[RCON-MANAGER] Successfully toggled scheduled command {}: active={}", id,
                         is_active);
            return envelope(std::string("Scheduled command ") + (is_active ? "activated" : "deactivated") +
                            " successfully");
        });
}

[[nodiscard]] awaitable<Result<RconManagerResponse<NoData>>> delete_rcon_scheduled_command(std::int64_t id,
                                                                                           State<DbConn> db) {
    VAM_LOG_INFO(kRconManagerCommandsRepliesLog, "[RCON-MANAGER] Deleting scheduled command: id={}", id);
    co_return co_await on_db(db, [id](database::Connection& c) -> Result<RconManagerResponse<NoData>> {
        if (auto done = database::delete_scheduled_command(c, id); !done.ok()) {
            VAM_LOG_ERROR(kRconManagerCommandsRepliesLog,
                          "[RCON-MANAGER] Failed to delete scheduled command {}: {}", id, done.error());
            return err("Database error: " + done.error());
        }
        VAM_LOG_INFO(kRconManagerCommandsRepliesLog,
                     "[RCON-MANAGER] Successfully deleted scheduled command: id={}", id);
        return envelope("Scheduled command deleted successfully");
    });
}

}  // namespace rcon_manager_commands

}  // namespace vam::commands
