#pragma once
// The rows of the ban tables: a ban of a player by EOS id, and a ban or unban command queued for a
// server. Times are whole seconds since the UNIX epoch.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

struct BannedPlayer {
    std::int64_t id = 0;
    std::string player_name;
    std::string eosid;
    std::optional<std::string> ban_reason;
    std::int64_t banned_at = 0;
    std::optional<std::int64_t> banned_until;
    bool is_permanent = false;
    std::string banned_by;
    std::string server_uuids;  // "all" or the JSON array text, as stored
    bool is_active = false;
    bool operator==(const BannedPlayer&) const = default;
};

struct BanQueueEntry {
    std::int64_t id = 0;
    std::string eosid;
    std::string server_uuid;
    std::string command_type;
    std::int64_t queued_at = 0;
    std::string status;
    std::optional<std::string> error_message;
    std::int32_t retry_count = 0;
    bool operator==(const BanQueueEntry&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::BannedPlayer, "BannedPlayer", VAM_FIELD(id), VAM_FIELD(player_name), VAM_FIELD(eosid),
           VAM_FIELD(ban_reason), VAM_FIELD(banned_at), VAM_FIELD(banned_until), VAM_FIELD(is_permanent),
           VAM_FIELD(banned_by), VAM_FIELD(server_uuids), VAM_FIELD(is_active));
VAM_RECORD(vam::BanQueueEntry, "BanQueueEntry", VAM_FIELD(id), VAM_FIELD(eosid), VAM_FIELD(server_uuid),
           VAM_FIELD(command_type), VAM_FIELD(queued_at), VAM_FIELD(status), VAM_FIELD(error_message),
           VAM_FIELD(retry_count));

// The records of this file; their codecs are compiled once, in bans.cpp.
#define VAM_BAN_RECORDS(X) X(vam::BannedPlayer) X(vam::BanQueueEntry)
VAM_BAN_RECORDS(VAM_RECORD_EXTERN)
