#pragma once
// The rows of the RCON manager's tables as the pages receive them: command history, preset
// commands, server groups with their members, weighted command pools and scheduled commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// A NULL profile marks the summary row of a command sent to every server.
struct CommandHistoryEntry {
    std::int64_t id = 0;
    std::optional<std::string> profile_uuid;
    std::string command;
    std::string response;
    bool success = false;
    std::int64_t timestamp = 0;
    std::string execution_type;
    bool operator==(const CommandHistoryEntry&) const = default;
};

struct PresetCommand {
    std::int64_t id = 0;
    std::string name;
    std::string command;
    std::optional<std::string> description;
    bool is_system = false;
    std::int64_t created_at = 0;
    bool operator==(const PresetCommand&) const = default;
};

struct ServerGroup {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color;
    std::int64_t created_at = 0;
    std::vector<std::string> members;
    bool operator==(const ServerGroup&) const = default;
};

struct CommandPoolItem {
    std::int64_t id = 0;
    std::int64_t pool_id = 0;
    std::string command;
    std::int64_t weight = 0;
    bool operator==(const CommandPoolItem&) const = default;
};

struct CommandPool {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> description;
    std::int64_t min_commands = 0;
    std::int64_t max_commands = 0;
    std::int64_t grace_period_ms = 0;
    std::int64_t created_at = 0;
    std::vector<CommandPoolItem> items;  // by ascending item id
    bool operator==(const CommandPool&) const = default;
};

// The scheduled commands' types: the first four run by the scheduler's loop, the last two by the
// start and the graceful shutdown of a server. A command keeps its stored text as it is, since one
// of another type is still stored and listed.
enum class CommandScheduleType { OneTime, Interval, Daily, Cron, Startup, Shutdown };

struct ScheduledCommand {
    std::int64_t id = 0;
    std::optional<std::vector<std::string>> profile_uuids;
    std::optional<std::int64_t> server_group_id;
    std::string command;
    bool save_world_before_execute = false;
    std::string schedule_type;
    std::string schedule_value;
    bool is_active = false;
    std::int64_t created_at = 0;
    std::optional<std::int64_t> last_run_at;
    std::optional<std::int64_t> next_run_at;
    std::optional<std::string> startup_tracking;
    std::optional<std::string> shutdown_tracking;
    std::optional<std::int64_t> command_pool_id;
    // The stored target list was text but no JSON array of strings: `profile_uuids` is then none,
    // which must not be read as "every server". Not part of the record's JSON form.
    bool profile_uuids_unreadable = false;
    bool operator==(const ScheduledCommand&) const = default;
};

}  // namespace vam

VAM_ENUM(vam::CommandScheduleType, "one_time", "interval", "daily", "cron", "startup", "shutdown");
VAM_RECORD(vam::CommandHistoryEntry, "CommandHistoryEntry", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(command), VAM_FIELD(response), VAM_FIELD(success), VAM_FIELD(timestamp),
           VAM_FIELD(execution_type));
VAM_RECORD(vam::PresetCommand, "PresetCommand", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(command),
           VAM_FIELD(description), VAM_FIELD(is_system), VAM_FIELD(created_at));
VAM_RECORD(vam::ServerGroup, "ServerGroup", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(description),
           VAM_FIELD(color), VAM_FIELD(created_at), VAM_FIELD(members));
VAM_RECORD(vam::CommandPoolItem, "CommandPoolItem", VAM_FIELD(id), VAM_FIELD(pool_id), VAM_FIELD(command),
           VAM_FIELD(weight));
VAM_RECORD(vam::CommandPool, "CommandPool", VAM_FIELD(id), VAM_FIELD(name), VAM_FIELD(description),
           VAM_FIELD(min_commands), VAM_FIELD(max_commands), VAM_FIELD(grace_period_ms),
           VAM_FIELD(created_at), VAM_FIELD(items));
VAM_RECORD(vam::ScheduledCommand, "ScheduledCommand", VAM_FIELD(id), VAM_FIELD(profile_uuids),
           VAM_FIELD(server_group_id), VAM_FIELD(command), VAM_FIELD(save_world_before_execute),
           VAM_FIELD(schedule_type), VAM_FIELD(schedule_value), VAM_FIELD(is_active), VAM_FIELD(created_at),
           VAM_FIELD(last_run_at), VAM_FIELD(next_run_at), VAM_FIELD(startup_tracking),
           VAM_FIELD(shutdown_tracking), VAM_FIELD(command_pool_id));

// The records of this file; their codecs are compiled once, in rcon_manager_tables.cpp.
// clang-format off
#define VAM_RCON_MANAGER_TABLE_RECORDS(X) \
    X(vam::CommandHistoryEntry) \
    X(vam::PresetCommand) \
    X(vam::ServerGroup) \
    X(vam::CommandPoolItem) \
    X(vam::CommandPool) \
    X(vam::ScheduledCommand)
// clang-format on
VAM_RCON_MANAGER_TABLE_RECORDS(VAM_RECORD_EXTERN)
#define VAM_RCON_MANAGER_TABLE_ENUMS(X) X(vam::CommandScheduleType)
VAM_RCON_MANAGER_TABLE_ENUMS(VAM_ENUM_EXTERN)
