#include "services/player_management_service.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "database/player_management.hpp"
#include "database/profiles.hpp"
#include "ipc/event_list.hpp"
#include "logging/log.hpp"
#include "model/json.hpp"
#include "services/pass_profiles.hpp"
#include "utils/console.hpp"

namespace vam {

namespace {

constexpr const char* kPlayerManagementServiceLog = "services::player_management_service";

// One optional "+", then 1 to 10 digits, at most 4294967295.
std::optional<std::uint32_t> strict_u32(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> max_players_in(const Json& doc) {
    if (!doc.is_object()) return std::nullopt;
    auto args = doc.find("arguments");
    if (args == doc.end()) return std::nullopt;
    constexpr const char* kName = "WinLiveMaxPlayers";
    if (args->is_array()) {
        // The older layout: a list of {name, enabled, value}.
        for (const auto& a : *args) {
            if (!a.is_object()) continue;
            auto name = a.find("name"), enabled = a.find("enabled"), value = a.find("value");
            if (name == a.end() || !name->is_string() || name->get<std::string>() != kName) continue;
            if (enabled == a.end() || !enabled->is_boolean() || !enabled->get<bool>()) continue;
            if (value == a.end() || !value->is_string()) continue;
            if (auto n = strict_u32(value->get<std::string>())) return n;
        }
        return std::nullopt;
    }
    if (args->is_object()) {
        // The current layout: an argument is on when it is named, with its value as text.
        auto value = args->find(kName);
        if (value != args->end() && value->is_string()) return strict_u32(value->get<std::string>());
    }
    return std::nullopt;
}

std::string player_text(std::uint32_t count, std::uint32_t max) {
    return std::to_string(count) + "/" + std::to_string(max) + " players";
}

template <class Map, class Keep>
void sweep_map(Map& map, const Keep& keep) {
    auto guard = map->lock();
    if (!guard.ok()) return;  // a broken lock is left alone
    std::erase_if(**guard, [&](const auto& e) { return !keep.count(e.first); });
}

template <class Set, class Keep>
void sweep_set(Set& set, const Keep& keep) {
    auto guard = set->lock();
    if (!guard.ok()) return;
    std::erase_if(**guard, [&](const std::string& k) { return !keep.count(k); });
}

}  // namespace

std::uint32_t read_max_players(const std::string& install_path) {
    const auto file =
        std::filesystem::path(install_path) / "ShooterGame" / "Saved" / "Config" / "CommandLineArgs.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) return kDefaultMaxPlayers;
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = json_parse_value(ss.str());
    if (!doc.ok()) return kDefaultMaxPlayers;
    return max_players_in(*doc).value_or(kDefaultMaxPlayers);
}

PlayerManagementService::PlayerManagementService(ipc::AppHandle app, std::shared_ptr<DbConn> db,
                                                 ServerStatusLookup status, MarkerManager markers,
                                                 std::shared_ptr<RconPool> pool,
                                                 std::shared_ptr<ConfigCache> cache)
    : app_(std::move(app)),
      db_(std::move(db)),
      status_(std::move(status)),
      markers_(std::move(markers)),
      pool_(std::move(pool)),
      cache_(std::move(cache)) {}

Status PlayerManagementService::start() {
    VAM_TRY_VOID(MarkerManager::claim_flag(markers_.player_management_running, "player_management_running",
                                           "Player management service is already running"));
    print_line_out("Player management service started");
    (void)ipc::emit::player_management_service_started(app_, {});
    ticket_ = generation_.start();
    spawn(run_refresh_loop(), "player list refresh");
    spawn(run_batch_emitter(), "player data emitter");
    spawn(run_cache_cleanup(), "player cache clean-up");
    return {};
}

bool PlayerManagementService::running(const LoopGeneration::Ticket& ticket) const {
    return ticket.current() && MarkerManager::read_flag(markers_.player_management_running);
}

awaitable<void> PlayerManagementService::run_refresh_loop() {
    auto self = shared_from_this();
    co_await run_periodically(
        PeriodicSchedule{refresh_period}, [self, t = ticket_] { return self->running(t); },
        [self] { return self->refresh_pass(); });
}

awaitable<void> PlayerManagementService::run_batch_emitter() {
    auto self = shared_from_this();
    co_await run_periodically(
        PeriodicSchedule{emit_period}, [self, t = ticket_] { return self->running(t); },
        [self] { self->emit_pass(); });
}

awaitable<void> PlayerManagementService::run_cache_cleanup() {
    auto self = shared_from_this();
    co_await run_periodically(
        PeriodicSchedule{cleanup_period}, [self, t = ticket_] { return self->running(t); },
        [self] { return self->cleanup_pass(); });
}

std::uint64_t PlayerManagementService::seconds_of(std::chrono::system_clock::time_point t) const {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

awaitable<void> PlayerManagementService::refresh_pass() {
    auto profiles = co_await list_pass_profiles(db_);
    if (!profiles.ok()) {
        print_line_err(profiles.error());
        co_return;
    }
    for (const auto& profile : *profiles) {
        auto status = status_ ? status_(profile.tracking_id) : std::nullopt;
        if (status == ServerStatus::Online || status == ServerStatus::Stopping)
            co_await refresh_online(profile);
        else
            co_await blocking([this, &profile] { refresh_offline(profile); });
    }
}

awaitable<void> PlayerManagementService::refresh_online(const Profile& profile) {
    auto listed = co_await blocking(
        [this, &profile] { return get_server_players(profile.uuid, profile.install_path, *cache_, *pool_); });
    if (!listed.ok()) {
        refresh_failed(profile, listed.error());
        co_return;
    }
    if (!listed->players.empty()) co_await sync_tables(profile, listed->players);
    co_await blocking([this, &profile, &listed] { note_online(profile, *listed); });
}

void PlayerManagementService::note_online(const Profile& profile, const ServerPlayers& listed) {
    const auto count = listed.player_count;
    const auto max = read_max_players(profile.install_path);
    const auto now = clock();
    const auto seconds = seconds_of(now);

    CachedServerPlayers entry{profile.uuid, profile.name, {}, count, max, seconds, true, std::nullopt};
    for (const auto& p : listed.players) entry.players.push_back({p.name, p.account_name, p.eosid, p.index});
    {
        std::lock_guard l(online_m_);
        online_players_[profile.uuid] = std::move(entry);
    }
    {
        std::lock_guard l(emitted_m_);
        auto it = last_emitted_.find(profile.uuid);
        if (it != last_emitted_.end() && it->second.player_count == count && it->second.max_players == max) {
            const auto age = now - it->second.emitted_at;
            if (age < kUnchangedWindow) return;  // also when the clock was set back
        }
        last_emitted_[profile.uuid] = EmittedPlayerState{now, count, max};
    }
    if (auto marked = markers_.set_player_data(profile.uuid, "server_" + profile.uuid, profile.name,
                                               player_text(count, max));
        !marked.ok())
        print_line_err("Failed to update player data marker: " + marked.error());
    std::lock_guard l(pending_m_);
    pending_events_[profile.uuid] =
        PlayerDataUpdate{profile.uuid, profile.tracking_id, count, max, seconds, true, std::nullopt};
}

awaitable<void> PlayerManagementService::sync_tables(const Profile& profile,
                                                     const std::vector<PlayerEntry>& players) {
    const auto sync_time = seconds_of(clock());
    auto synced = co_await with_db(
        db_,
        [&](database::Connection& c) -> std::optional<TableSyncOutcome> {
            return sync_server_tables(c, profile.uuid, profile.name, players, sync_time);
        },
        [](const std::string&) -> std::optional<TableSyncOutcome> { return std::nullopt; });
    if (!synced) {
        VAM_LOG_ERROR(kPlayerManagementServiceLog,
                      "[PLAYER-MGMT-SERVICE] Failed to acquire database lock for player sync");
        co_return;
    }
    const auto& out = *synced;
    if (out.players.ok())
        VAM_LOG_DEBUG(kPlayerManagementServiceLog,
                      "[PLAYER-MGMT-SERVICE] Synced {} players to database for server: {}", *out.players,
                      profile.name);
    else
        VAM_LOG_ERROR(kPlayerManagementServiceLog,
                      "[PLAYER-MGMT-SERVICE] Failed to sync players to database for {}: {}", profile.name,
                      out.players.error());
    if (out.server_data && out.server_data->ok())
        VAM_LOG_DEBUG(kPlayerManagementServiceLog,
                      "[PLAYER-MGMT-SERVICE] Synced {} player server data records for server: {}",
                      **out.server_data, profile.name);
    else if (out.server_data)
        VAM_LOG_ERROR(kPlayerManagementServiceLog,
                      "[PLAYER-MGMT-SERVICE] Failed to sync player server data for {}: {}", profile.name,
                      out.server_data->error());
    if (!out.committed.ok())
        VAM_LOG_ERROR(kPlayerManagementServiceLog,
                      "[PLAYER-MGMT-SERVICE] Failed to commit the player sync for {}: {}", profile.name,
                      out.committed.error());
}

void PlayerManagementService::refresh_failed(const Profile& profile, const std::string& error) {
    const auto seconds = seconds_of(clock());
    {
        std::lock_guard l(online_m_);
        online_players_[profile.uuid] =
            CachedServerPlayers{profile.uuid, profile.name, {}, 0, kDefaultMaxPlayers, seconds, false, error};
    }
    std::lock_guard l(pending_m_);
    pending_events_[profile.uuid] =
        PlayerDataUpdate{profile.uuid, profile.tracking_id, 0, kDefaultMaxPlayers, seconds, false, error};
}

void PlayerManagementService::refresh_offline(const Profile& profile) {
    {
        std::lock_guard l(online_m_);
        online_players_.erase(profile.uuid);
    }
    PlayerDataUpdate update{profile.uuid, profile.tracking_id, 0, kDefaultMaxPlayers, seconds_of(clock()),
                            true,         std::nullopt};
    if (auto sent = ipc::emit::player_data_updated(app_, update); !sent.ok())
        print_line_err("Failed to emit offline player data event: " + sent.error());
}

void PlayerManagementService::emit_pass() {
    std::vector<PlayerDataUpdate> queued;
    {
        std::lock_guard l(pending_m_);
        for (auto& [uuid, update] : pending_events_) queued.push_back(std::move(update));
        pending_events_.clear();
    }
    for (const auto& update : queued)
        if (auto sent = ipc::emit::player_data_updated(app_, update); !sent.ok())
            print_line_err("Failed to emit batched player data event: " + sent.error());
}

awaitable<void> PlayerManagementService::cleanup_pass() {
    co_await blocking([this] { pool_->remove_stale_players(); });
    auto profiles =
        co_await with_db(db_, [](database::Connection& c) { return database::get_all_profiles(c); });
    if (!profiles.ok()) co_return;
    co_await blocking([this, &profiles] { drop_deleted_profiles(*profiles); });
}

void PlayerManagementService::drop_deleted_profiles(const std::vector<Profile>& profiles) {
    std::unordered_set<std::string> uuids;
    // The markers keep the entries of an existing profile under its uuid or its tracking id (the
    // status times are kept by tracking id).
    std::set<std::string, std::less<>> marker_keys;
    for (const auto& p : profiles) {
        uuids.insert(p.uuid);
        marker_keys.insert(p.uuid);
        marker_keys.insert(p.tracking_id);
    }
    {
        std::lock_guard l(emitted_m_);
        std::erase_if(last_emitted_, [&](const auto& e) { return !uuids.count(e.first); });
    }
    {
        std::lock_guard l(online_m_);
        std::erase_if(online_players_, [&](const auto& e) { return !uuids.count(e.first); });
    }
    // Every per-profile marker but the automatic update sessions.
    sweep_set(markers_.wipe_active, marker_keys);
    sweep_set(markers_.database_wipe_active, marker_keys);
    sweep_set(markers_.auto_update_active, marker_keys);
    sweep_set(markers_.pending_restart, marker_keys);
    sweep_set(markers_.pre_start_updating, marker_keys);
    sweep_map(markers_.server_connectivity, marker_keys);
    sweep_map(markers_.server_health, marker_keys);
    sweep_map(markers_.player_data, marker_keys);
    sweep_map(markers_.status_timestamps, marker_keys);
}

std::vector<CachedServerPlayers> PlayerManagementService::get_all_cached_players() {
    std::lock_guard l(online_m_);
    std::vector<CachedServerPlayers> out;
    out.reserve(online_players_.size());
    for (const auto& [uuid, entry] : online_players_) out.push_back(entry);
    return out;
}

std::optional<CachedServerPlayers> PlayerManagementService::get_cached_players(
    const std::string& profile_uuid) {
    std::lock_guard l(online_m_);
    auto it = online_players_.find(profile_uuid);
    if (it == online_players_.end()) return std::nullopt;
    return it->second;
}

Status PlayerManagementService::refresh_player_data(const std::string& profile_uuid) {
    Profile profile;
    {
        VAM_TRY(auto guard, db_->lock_db());
        VAM_TRY(auto profiles, database::get_all_profiles(*guard));
        auto it = std::find_if(profiles.begin(), profiles.end(),
                               [&](const Profile& p) { return p.uuid == profile_uuid; });
        if (it == profiles.end()) return err("Profile with UUID " + profile_uuid + " not found");
        profile = *it;
    }
    if ((status_ ? status_(profile.tracking_id) : std::nullopt) != ServerStatus::Online)
        return err("Server is not online");
    VAM_TRY(auto config, cache_->get_rcon_config(profile.install_path));
    const auto key = config.key();
    pool_->invalidate_players(key);
    VAM_TRY(auto count, pool_->list_players(key, config));
    const auto max = read_max_players(profile.install_path);
    const auto now = clock();
    {
        std::lock_guard l(emitted_m_);
        last_emitted_[profile_uuid] = EmittedPlayerState{now, count, max};
    }
    PlayerDataUpdate update{profile_uuid, profile.tracking_id, count, max, seconds_of(now),
                            true,         std::nullopt};
    if (auto sent = ipc::emit::player_data_updated(app_, update); !sent.ok())
        return err("Failed to emit player data event: " + sent.error());
    return {};
}

void build_player_management_service(SetupContext& ctx) {
    auto db = ctx.open_background_connection("Failed to initialize player management database connection");
    ctx.manage(std::make_shared<PlayerManagementService>(ctx.app, db, server_status_lookup(ctx), ctx.markers,
                                                         ctx.get<RconPool>(), ctx.get<ConfigCache>()));
}

[[nodiscard]] awaitable<void> start_player_management_at_launch(SetupContext ctx) {
    if (auto started = ctx.get<PlayerManagementService>()->start(); !started)
        print_line_out("Player management service not started: " + started.error());
    co_return;
}

}  // namespace vam
