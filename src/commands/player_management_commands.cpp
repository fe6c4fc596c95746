#include "commands/player_management_commands.hpp"

#include <algorithm>

#include "commands/rcon_commands/support.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "services/local_bridge_client.hpp"

namespace vam::commands::player_management_commands {

namespace {

constexpr const char* kPlayerManagementCommandsLog = "commands::player_management_commands";

void log_lock_error(const std::string& e) {
    VAM_LOG_ERROR(kPlayerManagementCommandsLog, "[PLAYER-MGMT] {}", e);
}

// "Database error: " before a statement's failure, logged under `what`.
template <class T>
Result<T> database_error(Result<T> r, const char* what) {
    if (r.ok()) return r;
    VAM_LOG_ERROR(kPlayerManagementCommandsLog, "[PLAYER-MGMT] {}: {}", what, r.error());
    return err("Database error: " + r.error());
}

struct ResolvedProfile {
    std::string name;
    std::string install_path;  // empty when no profile has the uuid
};

[[nodiscard]] awaitable<Result<ResolvedProfile>> resolve_profile(std::shared_ptr<DbConn> db,
                                                                 std::string uuid) {
    co_return co_await with_db(db, [uuid](database::Connection& c) -> Result<ResolvedProfile> {
        VAM_TRY(auto profiles, database::get_all_profiles(c));
        auto it =
            std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.uuid == uuid; });
        if (it != profiles.end()) return ResolvedProfile{it->name, it->install_path};
        return ResolvedProfile{database::get_profile_name(c, uuid), ""};
    });
}

std::string prefix(const ResolvedProfile& p, const std::string& uuid) {
    return "[PLAYER-MGMT] [" + p.name + " (" + uuid + ")] ";
}

struct LivePlayers {
    std::vector<PlayerListEntry> players;
    std::uint32_t count = 0;
    std::string raw_response;
};

// The server's players from the plugin's pipe when it has one and answers, else over RCON; `what`
// ("list" or "count") names the request in the log lines. Blocks for the exchange.
Result<LivePlayers> live_players(const std::string& pre, const std::string& uuid,
                                 const ResolvedProfile& profile, DbConn& db, RconPool& pool,
                                 const char* what) {
    if (!profile.install_path.empty())
        if (auto endpoint = bridge_endpoint_for(profile.install_path, uuid)) {
            auto listed = bridge_get_players(*endpoint);
            if (listed.ok()) {
                VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "{}Local Bridge player {}: {} player(s)", pre,
                              what, listed->size());
                LivePlayers out;
                for (const auto& p : *listed)
                    out.players.push_back({p.character_name.empty() ? p.account_name : p.character_name,
                                           p.account_name, p.eosid,
                                           static_cast<std::uint32_t>(out.players.size())});
                out.count = static_cast<std::uint32_t>(out.players.size());
                out.raw_response = "LocalBridge";
                return out;
            }
            VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "{}Local Bridge failed, falling back to RCON: {}",
                          pre, listed.error());
        }
    auto config = get_rcon_config_for_profile(uuid, db);
    if (!config.ok()) {
        VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "{}Failed to get RCON config: {}", pre, config.error());
        return err(config.take_error());
    }
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "{}RCON config loaded - Host: {}, Port: {}", pre,
                  config->host, config->port);
    auto list = pool.get_players_cached(config->key(), *config);
    if (!list.ok()) {
        VAM_LOG_ERROR(kPlayerManagementCommandsLog, "{}Failed to get player {}: {}", pre, what, list.error());
        return err(list.take_error());
    }
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "{}Player {}: {} player(s)", pre, what, list->player_count);
    LivePlayers out;
    for (const auto& e : list->players) out.players.push_back({e.name, e.account_name, e.eosid, e.index});
    out.count = list->player_count;
    out.raw_response = std::move(list->raw_response);
    return out;
}

[[nodiscard]] awaitable<Result<Result<LivePlayers>>> live_players_of(const std::string& uuid,
                                                                     std::shared_ptr<DbConn> db,
                                                                     std::shared_ptr<RconPool> pool,
                                                                     const char* what) {
    auto resolved = co_await resolve_profile(db, uuid);
    if (!resolved.ok()) co_return err(resolved.take_error());
    const auto pre = prefix(*resolved, uuid);
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "{}Getting player {}", pre, what);
    co_return co_await blocking([&]() -> Result<Result<LivePlayers>> {
        return live_players(pre, uuid, *resolved, *db, *pool, what);
    });
}

}  // namespace

[[nodiscard]] awaitable<Result<std::vector<StoredPlayer>>> get_all_stored_players_command(State<DbConn> db) {
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Getting all stored players from database");
    auto players = co_await with_db(
        db.ptr,
        [](database::Connection& c) {
            return database_error(database::get_all_stored_players(c), "Failed to get stored players");
        },
        log_lock_error);
    if (players.ok())
        VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Retrieved {} stored player(s)",
                      players->size());
    co_return players;
}

[[nodiscard]] awaitable<Result<std::vector<PlayerServerData>>> get_player_server_data_command(
    std::string eosid, State<DbConn> db) {
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Getting server data for player EOSID: {}",
                  eosid);
    co_return co_await with_db(
        db.ptr,
        [eosid](database::Connection& c) {
            return database_error(database::get_player_server_data(c, eosid),
                                  "Failed to get player server data");
        },
        log_lock_error);
}

[[nodiscard]] awaitable<Result<bool>> delete_player_server_data_command(std::int64_t id, State<DbConn> db) {
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Deleting player server data entry: {}", id);
    co_return co_await with_db(
        db.ptr,
        [id](database::Connection& c) {
            return database_error(database::delete_player_server_data(c, id),
                                  "Failed to delete player server data");
        },
        log_lock_error);
}

[[nodiscard]] awaitable<Result<void>> update_player_audit_notes_command(
    std::int64_t player_id, std::optional<std::string> audit_notes, State<DbConn> db) {
    VAM_LOG_INFO(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Updating audit notes for player ID: {}",
                 player_id);
    co_return co_await with_db(
        db.ptr,
        [player_id, audit_notes](database::Connection& c) {
            return database_error(database::update_player_audit_notes(c, player_id, audit_notes),
                                  "Failed to update audit notes");
        },
        log_lock_error);
}

[[nodiscard]] awaitable<Result<PlayerListResponse>> get_player_list(std::string profile_uuid,
                                                                    State<DbConn> db,
                                                                    State<RconPool> rcon_pool) {
    VAM_CO_TRY(auto live, co_await live_players_of(profile_uuid, db.ptr, rcon_pool.ptr, "list"));
    if (!live.ok()) co_return PlayerListResponse{false, 0, {}, "", live.take_error()};
    co_return PlayerListResponse{true, live->count, std::move(live->players), std::move(live->raw_response),
                                 std::nullopt};
}

[[nodiscard]] awaitable<Result<PlayerCountResponse>> get_player_count(std::string profile_uuid,
                                                                      State<DbConn> db,
                                                                      State<RconPool> rcon_pool) {
    VAM_CO_TRY(auto live, co_await live_players_of(profile_uuid, db.ptr, rcon_pool.ptr, "count"));
    if (!live.ok()) co_return PlayerCountResponse{false, 0, live.take_error()};
    co_return PlayerCountResponse{true, live->count, std::nullopt};
}

[[nodiscard]] awaitable<Result<void>> refresh_player_data(std::string profile_uuid, State<DbConn> db,
                                                          State<PlayerManagementService> player_service) {
    VAM_CO_TRY(auto name,
               co_await with_db(db.ptr, [profile_uuid](database::Connection& c) -> Result<std::string> {
                   return database::get_profile_name(c, profile_uuid);
               }));
    VAM_LOG_INFO(kPlayerManagementCommandsLog, "[PLAYER-MGMT] [{} ({})] Refreshing player data", name,
                 profile_uuid);
    co_return co_await blocking(
        [service = player_service.ptr, profile_uuid] { return service->refresh_player_data(profile_uuid); });
}

Result<std::vector<CachedServerPlayers>> get_cached_online_players_command(
    State<PlayerManagementService> player_service) {
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog,
                  "[PLAYER-MGMT] Getting all cached online players from centralized service");
    auto all = player_service->get_all_cached_players();
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Retrieved cached data for {} servers",
                  all.size());
    return all;
}

Result<std::optional<CachedServerPlayers>> get_cached_online_players_for_server_command(
    std::string profile_uuid, State<PlayerManagementService> player_service) {
    VAM_LOG_DEBUG(kPlayerManagementCommandsLog, "[PLAYER-MGMT] Getting cached online players for server: {}",
                  profile_uuid);
    return player_service->get_cached_players(profile_uuid);
}

}  // namespace vam::commands::player_management_commands
