#include "services/player_management_service/server_players.hpp"

#include "logging/log.hpp"
#include "services/local_bridge_client.hpp"

namespace vam {

namespace {

constexpr const char* kPlayerManagementServiceServerPlayersLog = "commands::player_management_commands";

template <class T>
std::string shown_optional(const std::optional<T>& v) {
    if (!v) return "None";
    return "Some(" + std::to_string(*v) + ")";
}

std::string shown_members(const std::optional<std::vector<TribeMemberInfo>>& v) {
    if (!v) return "None";
    return "Some(" + database::json_write_tribe_members(*v) + ")";
}

template <class T>
std::optional<std::uint32_t> count_of(const std::optional<T>& v) {
    if (!v || *v < 0) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

}  // namespace

PlayerEntry player_entry_from_bridge(const PlayerInfo& info, std::uint32_t index) {
    PlayerEntry e;
    e.player_data_id = info.player_data_id;
    if (info.tribe_id && *info.tribe_id >= 0) e.tribe_id = static_cast<std::uint64_t>(*info.tribe_id);
    e.tribe_owner_data_id = info.tribe_owner_data_id;
    e.name = info.character_name.empty() ? info.account_name : info.character_name;
    e.eosid = info.eosid;
    e.account_name = info.account_name;
    e.tribe_name = info.tribe_name;
    if (info.tribe_members) {
        e.tribe_members = database::json_write_tribe_members(*info.tribe_members);
    } else if (info.tribe_member_names) {
        std::vector<TribeMemberInfo> members;
        for (const auto& n : *info.tribe_member_names) members.push_back({n, std::nullopt});
        e.tribe_members = database::json_write_tribe_members(members);
    }
    e.level = count_of(info.level);
    e.total_engram_points = count_of(info.total_engram_points);
    e.free_engram_points = count_of(info.free_engram_points);
    e.tribe_member_count = count_of(info.tribe_member_count);
    e.index = index;
    e.is_admin = info.is_admin;
    e.in_world = info.in_world;
    e.is_tribe_admin = info.is_tribe_admin;
    return e;
}

Result<ServerPlayers> get_server_players(const std::string& profile_uuid, const std::string& install_path,
                                         ConfigCache& config_cache, RconPool& rcon_pool) {
    if (auto endpoint = bridge_endpoint_for(install_path, profile_uuid)) {
        VAM_LOG_DEBUG(kPlayerManagementServiceServerPlayersLog,
                      "[PLAYER-MGMT] Attempting player list via Local Bridge for profile {}", profile_uuid);
        auto listed = bridge_get_players(*endpoint);
        if (listed.ok()) {
            VAM_LOG_DEBUG(kPlayerManagementServiceServerPlayersLog,
                          "[PLAYER-MGMT] Local Bridge player list: {} player(s)", listed->size());
            ServerPlayers out;
            for (const auto& p : *listed) {
                VAM_LOG_DEBUG(kPlayerManagementServiceServerPlayersLog,
                              "[PLAYER-MGMT] Player {}: tribe_owner_data_id={}, tribe_members={}, "
                              "player_data_id={}, tribe_member_count={}",
                              p.character_name, shown_optional(p.tribe_owner_data_id),
                              shown_members(p.tribe_members), shown_optional(p.player_data_id),
                              shown_optional(p.tribe_member_count));
                out.players.push_back(
                    player_entry_from_bridge(p, static_cast<std::uint32_t>(out.players.size())));
            }
            out.player_count = static_cast<std::uint32_t>(out.players.size());
            return out;
        }
        VAM_LOG_DEBUG(kPlayerManagementServiceServerPlayersLog,
                      "[PLAYER-MGMT] Local Bridge failed, falling back to RCON: {}", listed.error());
    }
    VAM_LOG_DEBUG(kPlayerManagementServiceServerPlayersLog, "[PLAYER-MGMT] Getting player list via RCON");
    VAM_TRY(auto config, config_cache.get_rcon_config(install_path));
    VAM_TRY(auto list, rcon_pool.get_players_cached(config.key(), config));
    return ServerPlayers{list.player_count, std::move(list.players)};
}

std::optional<database::PlayerServerDataRecord> ServerDataRecordCursor::next() {
    while (pos_ < entries_.size()) {
        const auto& e = entries_[pos_++];
        if (e.in_world == false) continue;
        if (!e.level && !e.tribe_name && !e.player_data_id) continue;
        database::PlayerServerDataRecord r;
        r.player_data_id = e.player_data_id;
        r.tribe_id = e.tribe_id;
        r.tribe_owner_data_id = e.tribe_owner_data_id;
        r.eosid = e.eosid;
        r.server_uuid = uuid_;
        r.server_name = name_;
        r.tribe_name = e.tribe_name;
        r.tribe_members = e.tribe_members;
        r.level = e.level;
        r.tribe_member_count = e.tribe_member_count;
        r.total_engram_points = e.total_engram_points;
        r.free_engram_points = e.free_engram_points;
        r.last_seen = time_;
        r.is_tribe_admin = e.is_tribe_admin.value_or(false);
        r.is_admin = e.is_admin.value_or(false);
        return r;
    }
    return std::nullopt;
}

std::vector<database::PlayerServerDataRecord> server_data_records(const std::vector<PlayerEntry>& entries,
                                                                  const std::string& server_uuid,
                                                                  const std::string& server_name,
                                                                  std::uint64_t sync_time) {
    std::vector<database::PlayerServerDataRecord> out;
    ServerDataRecordCursor cursor(entries, server_uuid, server_name, sync_time);
    while (auto r = cursor.next()) out.push_back(std::move(*r));
    return out;
}

TableSyncOutcome sync_server_tables(database::Connection& conn, const std::string& server_uuid,
                                    const std::string& server_name, const std::vector<PlayerEntry>& players,
                                    std::uint64_t sync_time) {
    std::vector<PlayerSyncData> rows;
    rows.reserve(players.size());
    for (const auto& p : players)
        rows.push_back({p.name, p.account_name, p.eosid, server_uuid, server_name,
                        static_cast<std::int64_t>(sync_time)});
    const auto records = server_data_records(players, server_uuid, server_name, sync_time);
    TableSyncOutcome out;
    // A transaction that cannot begin (the file stayed locked past the busy timeout) is reported by
    // the writes, which then fail the same way.
    auto tx = database::Transaction::begin(conn);
    out.players = database::sync_players_to_storage(conn, rows);
    if (!records.empty()) out.server_data = database::sync_player_server_data(conn, records);
    if (tx.ok()) out.committed = tx->commit();
    return out;
}

}  // namespace vam
