#pragma once
// The players online on a server: as the live player commands reply with them, and the last
// known list the player service keeps of each server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"

namespace vam {

struct PlayerListEntry {
    std::string name;
    std::optional<std::string> account_name;
    std::string id;  // the EOS id
    std::uint32_t index = 0;
    bool operator==(const PlayerListEntry&) const = default;
};

struct PlayerListResponse {
    bool success = false;
    std::uint32_t player_count = 0;
    std::vector<PlayerListEntry> players;
    std::string raw_response;  // "LocalBridge", the RCON reply, or empty on failure
    std::optional<std::string> error_message;
    bool operator==(const PlayerListResponse&) const = default;
};

struct PlayerCountResponse {
    bool success = false;
    std::uint32_t player_count = 0;
    std::optional<std::string> error_message;
    bool operator==(const PlayerCountResponse&) const = default;
};

// One player of a server's last known online list.
struct OnlinePlayer {
    std::string name;
    std::optional<std::string> account_name;
    std::string eosid;
    std::uint32_t index = 0;
    bool operator==(const OnlinePlayer&) const = default;
};

// The last known online list of one server.
struct CachedServerPlayers {
    std::string profile_uuid;
    std::string profile_name;
    std::vector<OnlinePlayer> players;
    std::uint32_t player_count = 0;
    std::uint32_t max_players = 0;
    std::uint64_t last_updated = 0;  // whole seconds since 1970-01-01 UTC
    bool success = false;
    std::optional<std::string> error_message;
    bool operator==(const CachedServerPlayers&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::PlayerListEntry, "PlayerListEntry", VAM_FIELD(name), VAM_FIELD(account_name), VAM_FIELD(id),
           VAM_FIELD(index));
VAM_RECORD(vam::PlayerListResponse, "PlayerListResponse", VAM_FIELD(success), VAM_FIELD(player_count),
           VAM_FIELD(players), VAM_FIELD(raw_response), VAM_FIELD(error_message));
VAM_RECORD(vam::PlayerCountResponse, "PlayerCountResponse", VAM_FIELD(success), VAM_FIELD(player_count),
           VAM_FIELD(error_message));

VAM_RECORD(vam::OnlinePlayer, "OnlinePlayer", VAM_FIELD(name), VAM_FIELD(account_name), VAM_FIELD(eosid),
           VAM_FIELD(index));
VAM_RECORD(vam::CachedServerPlayers, "CachedServerPlayers", VAM_FIELD(profile_uuid), VAM_FIELD(profile_name),
           VAM_FIELD(players), VAM_FIELD(player_count), VAM_FIELD(max_players), VAM_FIELD(last_updated),
           VAM_FIELD(success), VAM_FIELD(error_message));

// The records of this file; their codecs are compiled once, in player_lists.cpp.
// clang-format off
#define VAM_PLAYER_LIST_RECORDS(X) \
    X(vam::PlayerListEntry) \
    X(vam::PlayerListResponse) \
    X(vam::PlayerCountResponse) \
    X(vam::OnlinePlayer) \
    X(vam::CachedServerPlayers)
// clang-format on
VAM_PLAYER_LIST_RECORDS(VAM_RECORD_EXTERN)
