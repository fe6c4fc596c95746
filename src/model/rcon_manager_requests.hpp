#pragma once
// Request records of the RCON manager: preset commands, command pools, scheduled commands,
// server groups, running commands now, and handing players seen over RCON to the database.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

// A stored console command; the update names the preset by its own `id` argument.
struct CreatePresetRequest {
    std::string name;
    std::string command;
    std::optional<std::string> description;
    bool operator==(const CreatePresetRequest&) const = default;
};

// One command of a pool and its weight in the random choice.
struct CommandPoolItemInput {
    std::string command;
    std::int64_t weight = 0;
    bool operator==(const CommandPoolItemInput&) const = default;
};

struct CreateCommandPoolRequest {
    std::string name;
    std::optional<std::string> description;
    std::int64_t min_commands = 0;
    std::int64_t max_commands = 0;
    std::int64_t grace_period_ms = 0;
    std::vector<CommandPoolItemInput> items;
    bool operator==(const CreateCommandPoolRequest&) const = default;
};

// The create fields, with the pool's id first.
struct UpdateCommandPoolRequest : CreateCommandPoolRequest {
    std::int64_t id = 0;
    bool operator==(const UpdateCommandPoolRequest&) const = default;
};

struct ExecuteCommandPoolRequest {
    std::int64_t pool_id = 0;
    std::optional<std::vector<std::string>> profile_uuids;
    std::optional<std::int64_t> server_group_id;
    bool save_world_before_execute = false;
    bool operator==(const ExecuteCommandPoolRequest&) const = default;
};

struct ExecuteCommandRequest {
    std::string command;
    std::optional<std::vector<std::string>> profile_uuids;
    std::optional<std::string> execution_type;
    bool save_world_before_execute = false;
    bool operator==(const ExecuteCommandRequest&) const = default;
};

// A console command, or a pool (`command_pool_id`), run on a schedule. `schedule_value` is any
// JSON value, kept exactly as sent.
struct ScheduleCommandRequest {
    std::string command;
    std::string target_type;
    std::optional<std::vector<std::string>> profile_uuids;
    std::optional<std::int64_t> server_group_id;
    std::string schedule_type;
    Json schedule_value;
    bool save_world_before_execute = false;
    std::optional<std::int64_t> command_pool_id;
    bool operator==(const ScheduleCommandRequest&) const = default;
};

// The create fields, with the schedule's id first; its array form must reach `command_pool_id`.
struct UpdateScheduleCommandRequest : ScheduleCommandRequest {
    std::int64_t id = 0;
    bool operator==(const UpdateScheduleCommandRequest&) const = default;
};

struct CreateServerGroupRequest {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> color;
    std::vector<std::string> member_uuids;
    bool operator==(const CreateServerGroupRequest&) const = default;
};

// The create fields, with the group's id first.
struct UpdateServerGroupRequest : CreateServerGroupRequest {
    std::int64_t id = 0;
    bool operator==(const UpdateServerGroupRequest&) const = default;
};

// One player seen on a server.
struct PlayerSyncData {
    std::string name;
    std::optional<std::string> account_name;
    std::string eosid;
    std::string server_uuid;
    std::string server_name;
    std::int64_t last_seen = 0;
    bool operator==(const PlayerSyncData&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::CreatePresetRequest, "CreatePresetRequest", VAM_FIELD(name), VAM_FIELD(command),
           VAM_FIELD(description));
VAM_RECORD(vam::CommandPoolItemInput, "CommandPoolItemInput", VAM_FIELD(command), VAM_FIELD(weight));

#define VAM_POOL_FIELDS                                                                        \
    VAM_FIELD(name), VAM_FIELD(description), VAM_FIELD(min_commands), VAM_FIELD(max_commands), \
        VAM_FIELD(grace_period_ms, vam::kDefault), VAM_FIELD(items)
VAM_RECORD(vam::CreateCommandPoolRequest, "CreateCommandPoolRequest", VAM_POOL_FIELDS);
VAM_RECORD(vam::UpdateCommandPoolRequest, "UpdateCommandPoolRequest", VAM_FIELD(id), VAM_POOL_FIELDS);

VAM_RECORD(vam::ExecuteCommandPoolRequest, "ExecuteCommandPoolRequest", VAM_FIELD(pool_id),
           VAM_FIELD(profile_uuids), VAM_FIELD(server_group_id),
           VAM_FIELD(save_world_before_execute, vam::kDefault));
VAM_RECORD(vam::ExecuteCommandRequest, "ExecuteCommandRequest", VAM_FIELD(command), VAM_FIELD(profile_uuids),
           VAM_FIELD(execution_type), VAM_FIELD(save_world_before_execute, vam::kDefault));

#define VAM_SCHEDULE_COMMAND_FIELDS                                                                   \
    VAM_FIELD(command), VAM_FIELD(target_type), VAM_FIELD(profile_uuids), VAM_FIELD(server_group_id), \
        VAM_FIELD(schedule_type), VAM_FIELD(schedule_value),                                          \
        VAM_FIELD(save_world_before_execute, vam::kDefault)
VAM_RECORD(vam::ScheduleCommandRequest, "ScheduleCommandRequest", VAM_SCHEDULE_COMMAND_FIELDS,
           VAM_FIELD(command_pool_id, vam::kDefault));
VAM_RECORD(vam::UpdateScheduleCommandRequest, "UpdateScheduleCommandRequest", VAM_FIELD(id),
           VAM_SCHEDULE_COMMAND_FIELDS, VAM_FIELD(command_pool_id));

#define VAM_SERVER_GROUP_FIELDS \
    VAM_FIELD(name), VAM_FIELD(description), VAM_FIELD(color), VAM_FIELD(member_uuids)
VAM_RECORD(vam::CreateServerGroupRequest, "CreateServerGroupRequest", VAM_SERVER_GROUP_FIELDS);
VAM_RECORD(vam::UpdateServerGroupRequest, "UpdateServerGroupRequest", VAM_FIELD(id), VAM_SERVER_GROUP_FIELDS);
#undef VAM_SERVER_GROUP_FIELDS

VAM_RECORD(vam::PlayerSyncData, "PlayerSyncData", VAM_FIELD(name), VAM_FIELD(account_name), VAM_FIELD(eosid),
           VAM_FIELD(server_uuid), VAM_FIELD(server_name), VAM_FIELD(last_seen));

// The records of this file; their codecs are compiled once, in rcon_manager_requests.cpp.
#define VAM_RCON_MANAGER_REQUEST_RECORDS(X) \
    X(vam::CreatePresetRequest)             \
    X(vam::CommandPoolItemInput)            \
    X(vam::CreateCommandPoolRequest)        \
    X(vam::UpdateCommandPoolRequest)        \
    X(vam::ExecuteCommandPoolRequest)       \
    X(vam::ExecuteCommandRequest)           \
    X(vam::ScheduleCommandRequest)          \
    X(vam::UpdateScheduleCommandRequest)    \
    X(vam::CreateServerGroupRequest)        \
    X(vam::UpdateServerGroupRequest)        \
    X(vam::PlayerSyncData)
VAM_RCON_MANAGER_REQUEST_RECORDS(VAM_RECORD_EXTERN)
