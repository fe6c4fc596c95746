#pragma once
// Records of the companion plugin's pipe (one JSON text per line each way) and of the
// "server-status-changed" event (model/server_status.hpp), with their text readers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record.hpp"
#include "model/server_status.hpp"
#include "model/stored_json.hpp"

namespace vam {

// The request line the application writes. `message` is left out when the operation has none.
struct PipeRequest {
    std::string token;
    std::string op;
    std::string request_id;
    std::optional<std::string> message;
    bool operator==(const PipeRequest&) const = default;
};

// One player as the plugin reports it.
struct PlayerInfo {
    std::string character_name;
    std::string account_name;
    std::string eosid;
    std::optional<bool> is_admin;
    std::optional<bool> in_world;
    std::optional<std::string> tribe_name;
    std::optional<std::uint64_t> player_data_id;
    std::optional<std::int32_t> level;
    std::optional<std::int64_t> tribe_id;
    std::optional<bool> is_tribe_admin;
    std::optional<std::int32_t> total_engram_points;
    std::optional<std::int32_t> free_engram_points;
    std::optional<std::uint64_t> tribe_owner_data_id;
    std::optional<std::int32_t> tribe_member_count;
    std::optional<std::vector<TribeMemberInfo>> tribe_members;
    std::optional<std::vector<std::string>> tribe_member_names;
    bool operator==(const PlayerInfo&) const = default;
};

// One line from the plugin: the greeting on connect (`event` "connected") or a reply.
struct PipeResponse {
    bool ok = false;
    std::optional<std::string> request_id;
    std::optional<std::string> error;
    std::optional<std::string> server_uuid;
    std::optional<std::string> plugin;
    std::optional<std::int32_t> proto;
    std::optional<std::vector<PlayerInfo>> players;
    std::optional<std::string> event;
    std::optional<bool> gc_recent;
    std::optional<std::uint64_t> gc_duration_ms;
    std::optional<bool> starting;
    std::optional<bool> server_ready;
    bool operator==(const PipeResponse&) const = default;
};

// A fresh random version-4 UUID, lowercase and hyphenated (36 characters).
std::string new_request_id();
// The request line, ending in one line feed; line feeds inside values are escaped.
std::string write_pipe_request(std::string_view token, std::string_view op, std::string_view request_id,
                               const std::optional<std::string>& message);
Result<PipeResponse> parse_pipe_response(std::string_view line);

Result<ServerStatusEvent> parse_server_status_event(std::string_view text);
std::string write_server_status_event(const ServerStatusEvent& e);

}  // namespace vam

VAM_RECORD(vam::PipeRequest, "PipeRequest", VAM_FIELD(token), VAM_FIELD(op), VAM_FIELD(request_id),
           VAM_FIELD(message, vam::kSkipIfNone));
VAM_RECORD(vam::PlayerInfo, "PlayerInfo", VAM_FIELD(character_name), VAM_FIELD(account_name),
           VAM_FIELD(eosid), VAM_FIELD(is_admin, vam::kDefault), VAM_FIELD(in_world, vam::kDefault),
           VAM_FIELD(tribe_name, vam::kDefault), VAM_FIELD(player_data_id, vam::kDefault),
           VAM_FIELD(level, vam::kDefault), VAM_FIELD(tribe_id, vam::kDefault),
           VAM_FIELD(is_tribe_admin, vam::kDefault), VAM_FIELD(total_engram_points, vam::kDefault),
           VAM_FIELD(free_engram_points, vam::kDefault), VAM_FIELD(tribe_owner_data_id, vam::kDefault),
           VAM_FIELD(tribe_member_count, vam::kDefault), VAM_FIELD(tribe_members, vam::kDefault),
           VAM_FIELD(tribe_member_names, vam::kDefault));
VAM_RECORD(vam::PipeResponse, "PipeResponse", VAM_FIELD(ok), VAM_FIELD(request_id),
           VAM_FIELD(error, vam::kDefault), VAM_FIELD(server_uuid, vam::kDefault),
           VAM_FIELD(plugin, vam::kDefault), VAM_FIELD(proto, vam::kDefault),
           VAM_FIELD(players, vam::kDefault), VAM_FIELD(event, vam::kDefault),
           VAM_FIELD(gc_recent, vam::kDefault), VAM_FIELD(gc_duration_ms, vam::kDefault),
           VAM_FIELD(starting, vam::kDefault), VAM_FIELD(server_ready, vam::kDefault));

// The records of this file; their codecs are compiled once, in pipe_events.cpp.
#define VAM_PIPE_EVENT_RECORDS(X) \
    X(vam::PipeRequest)           \
    X(vam::PlayerInfo)            \
    X(vam::PipeResponse)
VAM_PIPE_EVENT_RECORDS(VAM_RECORD_EXTERN)
