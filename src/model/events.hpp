#pragma once
// Payloads of pushed events that are no other record of the model: each is written with its keys in
// field order, absent optionals as null.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// Payload of "steamcmd_status_changed".
struct SteamCmdInstallStatus {
    bool is_installed = false;
    bool is_installing = false;
    bool operator==(const SteamCmdInstallStatus&) const = default;
};

// Payload of "wipe_progress".
struct WipeProgressEvent {
    std::string profile_uuid;
    std::uint32_t progress_percentage = 0;
    std::string current_message;
    std::string current_stage;
    bool operator==(const WipeProgressEvent&) const = default;
};

// Payload of "player-data-updated".
struct PlayerDataEvent {
    std::string profile_uuid;
    std::string tracking_id;
    std::uint32_t current_players = 0;
    std::uint32_t max_players = 0;
    std::uint64_t timestamp = 0;
    bool success = false;
    std::optional<std::string> error_message;
    bool operator==(const PlayerDataEvent&) const = default;
};

// Payload of "rcon-status-updated".
struct RconStatusEvent {
    std::string profile_uuid;
    std::string tracking_id;
    bool is_connected = false;
    std::uint64_t timestamp = 0;
    std::optional<std::string> error_message;
    bool operator==(const RconStatusEvent&) const = default;
};

// Payload of "rcon-game-log": one game log line of a server, as stored.
struct RconGameLogEvent {
    std::string profile_uuid;
    std::string profile_name;
    std::string log_content;
    std::string log_type;
    std::int64_t timestamp = 0;
    bool operator==(const RconGameLogEvent&) const = default;
};

// Payload of "server-version-updated"; `version` is none when the server went offline.
struct ServerVersionEvent {
    std::string tracking_id;
    std::string profile_name;
    std::optional<std::string> version;
    bool operator==(const ServerVersionEvent&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::SteamCmdInstallStatus, "SteamCmdInstallStatus", VAM_FIELD(is_installed),
           VAM_FIELD(is_installing));
VAM_RECORD(vam::WipeProgressEvent, "WipeProgressEvent", VAM_FIELD(profile_uuid),
           VAM_FIELD(progress_percentage), VAM_FIELD(current_message), VAM_FIELD(current_stage));
VAM_RECORD(vam::PlayerDataEvent, "PlayerDataEvent", VAM_FIELD(profile_uuid), VAM_FIELD(tracking_id),
           VAM_FIELD(current_players), VAM_FIELD(max_players), VAM_FIELD(timestamp), VAM_FIELD(success),
           VAM_FIELD(error_message));
VAM_RECORD(vam::RconStatusEvent, "RconStatusEvent", VAM_FIELD(profile_uuid), VAM_FIELD(tracking_id),
           VAM_FIELD(is_connected), VAM_FIELD(timestamp), VAM_FIELD(error_message));
VAM_RECORD(vam::RconGameLogEvent, "RconGameLogEvent", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(log_content), VAM_FIELD(log_type), VAM_FIELD(timestamp));
VAM_RECORD(vam::ServerVersionEvent, "ServerVersionEvent", VAM_FIELD(tracking_id), VAM_FIELD(profile_name),
           VAM_FIELD(version));

// The records of this file; their codecs are compiled once, in events.cpp.
#define VAM_EVENT_RECORDS(X)      \
    X(vam::SteamCmdInstallStatus) \
    X(vam::WipeProgressEvent)     \
    X(vam::PlayerDataEvent) X(vam::RconStatusEvent) X(vam::RconGameLogEvent) X(vam::ServerVersionEvent)
VAM_EVENT_RECORDS(VAM_RECORD_EXTERN)
