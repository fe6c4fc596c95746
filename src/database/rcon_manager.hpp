#pragma once
// The RCON manager's tables: command history, server groups, scheduled commands, presets, the
// per-server RCON log, and weighted command pools.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"

namespace vam::database {

struct RconPresetSeed {
    std::string_view name;
    std::string_view command;
    std::string_view description;
};
// The system presets, in seeding order.
const std::vector<RconPresetSeed>& system_rcon_presets();

// Creates the eight tables and their indexes, adds later columns, turns old "true"/"false" flags into
// numbers and inserts the missing system presets.
Status init_rcon_manager_tables(Connection& conn);

Status migrate_game_logs_source(Connection& conn);
Status migrate_save_world_before_execute(Connection& conn);
Status migrate_startup_tracking(Connection& conn);
Status migrate_shutdown_tracking(Connection& conn);
Status migrate_scheduled_command_pool(Connection& conn);
Status migrate_pool_grace_period(Connection& conn);
Status normalize_boolean_columns(Connection& conn);
Status seed_preset_commands(Connection& conn);

// A flag column as older databases may hold it: a non-zero integer, or the text "1" or "true".
bool lenient_flag(const Statement& st, int column);

// ---- Command history. A NULL profile marks the summary row of a command sent to every server.
struct CommandHistoryEntry {
    std::int64_t id = 0;
    std::optional<std::string> profile_uuid;
    std::string command;
    std::string response;
    bool success = false;
    std::int64_t timestamp = 0;
    std::string execution_type;
};

// One row stamped now; its id.
Result<std::int64_t> insert_command_history(Connection& conn, const std::optional<std::string>& profile_uuid,
                                            const std::string& command, const std::string& response,
                                            bool success, const std::string& execution_type);
// Newest first; `offset` counts only together with a `limit`. The first row that does not read
// fails the whole query.
Result<std::vector<CommandHistoryEntry>> get_command_history(Connection& conn,
                                                             const std::optional<std::string>& profile_uuid,
                                                             std::optional<std::uint32_t> limit,
                                                             std::optional<std::uint32_t> offset);
// Every row; the number deleted.
Result<int> clear_command_history(Connection& conn);

// ---- Preset commands.
struct PresetCommand {
    std::int64_t id = 0;
    std::string name;
    std::string command;
    std::optional<std::string> description;
    bool is_system = false;
    std::int64_t created_at = 0;
};

// System presets first, each part by name (byte order); only the operator's without `include_system`.
Result<std::vector<PresetCommand>> get_preset_commands(Connection& conn, bool include_system);
// An operator's preset stamped now; its id.
Result<std::int64_t> create_preset_command(Connection& conn, const std::string& name,
                                           const std::string& command,
                                           const std::optional<std::string>& description);
// Name, command and description of the row (if any); the system flag and the creation time stay.
Status update_preset_command(Connection& conn, std::int64_t id, const std::string& name,
                             const std::string& command, const std::optional<std::string>& description);
Status delete_preset_command(Connection& conn, std::int64_t id);

// ---- Server groups. None of these takes a lock of its own or logs.
struct ServerGroup {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color;
    std::int64_t created_at = 0;
    std::vector<std::string> members;
};

// By name (byte order), each with its members.
Result<std::vector<ServerGroup>> get_server_groups(Connection& conn);
// A group without members stamped now; its id.
Result<std::int64_t> insert_server_group(Connection& conn, const std::string& name,
                                         const std::optional<std::string>& description,
                                         const std::optional<std::string>& color);
// Replaces name, description and colour; an id without a group changes nothing.
Status update_server_group(Connection& conn, std::int64_t id, const std::string& name,
                           const std::optional<std::string>& description,
                           const std::optional<std::string>& color);
// The member profiles of a group; empty for a group without members or without a row.
Result<std::vector<std::string>> get_group_member_uuids(Connection& conn, std::int64_t group_id);
// A pair already there stays; a profile or group that does not exist fails on its foreign key.
Status add_group_member(Connection& conn, std::int64_t group_id, const std::string& profile_uuid);
Status remove_group_member(Connection& conn, std::int64_t group_id, const std::string& profile_uuid);
// The memberships, then the group; its scheduled commands go with it through their foreign key.
Status delete_server_group(Connection& conn, std::int64_t group_id);

}  // namespace vam::database

VAM_RECORD(vam::database::CommandHistoryEntry, "CommandHistoryEntry", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(command), VAM_FIELD(response), VAM_FIELD(success), VAM_FIELD(timestamp),
           VAM_FIELD(execution_type));
VAM_RECORD(vam::database::PresetCommand, "PresetCommand", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(command),
           VAM_FIELD(description), VAM_FIELD(is_system), VAM_FIELD(created_at));
VAM_RECORD(vam::database::ServerGroup, "ServerGroup", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(description),
           VAM_FIELD(color), VAM_FIELD(created_at), VAM_FIELD(members));
