// The automatic backups: a player's profile on joining and leaving (from the game log's lines) and,
// at an interval, every online player's.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "database/backup_settings.hpp"
#include "ipc/event_list.hpp"
#include "ipc/events.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "services/player_profile_backup_service.hpp"
#include "utils/time.hpp"

namespace vam {

namespace {

constexpr const char* kPlayerProfileBackupServiceAutomaticLog = "services::player_profile_backup_service";
constexpr std::uint64_t kDefaultIntervalMinutes = 30;
constexpr std::uint64_t kMsPerMinute = 60000;

bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

// The text's words, split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        // Leading white space goes; the word ends where the rest would lose leading white space.
        const auto rest = trim_whitespace(s);
        if (rest.empty()) return out;
        s = s.substr(static_cast<std::size_t>(rest.data() - s.data()));
        std::size_t end = 0;
        while (end < s.size()) {
            const auto tail = s.substr(end);
            if (trim_whitespace(tail).data() != tail.data() || trim_whitespace(tail).empty()) break;
            // Step over one UTF-8 code point.
            ++end;
            while (end < s.size() && (static_cast<unsigned char>(s[end]) >> 6) == 0x2) ++end;
        }
        out.push_back(s.substr(0, end));
        s = s.substr(end);
    }
}

std::string payload_text(const nlohmann::json& v, const char* key) {
    if (!v.is_object()) return {};
    const auto it = v.find(key);
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The id in the last "<marker>...]" of the line; the player's own name stands before the game's
// marker and may imitate one.
std::optional<std::string> eosid_after_last(std::string_view line, std::string_view marker) {
    const auto at = line.rfind(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + marker.size());
    if (const auto close = rest.find(']'); close != std::string_view::npos) rest = rest.substr(0, close);
    const auto words = words_of(rest);
    return normalize_eosid(words.empty() ? rest : words.front());
}

}  // namespace

std::string extract_player_name(std::string_view raw) {
    const std::string_view line = trim_whitespace(raw);
    constexpr auto npos = std::string_view::npos;
    if (line.find("[UniqueNetId:") != npos || line.find("[EOS:") != npos) {
        const std::string_view before = trim_whitespace(line.substr(0, line.find('[')));
        if (const auto sep = before.rfind(": "); sep != npos)
            return std::string(trim_whitespace(before.substr(sep + 2)));
        if (!before.empty()) return std::string(before);
    }
    const auto open = line.find('[');
    const auto close = line.find(']');
    if (open != npos && close != npos && close > open) {
        const std::string_view candidate = trim_whitespace(line.substr(open + 1, close - open - 1));
        if (!starts_with(candidate, "UniqueNetId:") && !starts_with(candidate, "EOS:") &&
            !starts_with(candidate, "KillerSID:"))
            return std::string(candidate);
    }
    const auto words = words_of(line);
    if (words.empty()) return {};
    for (const auto w : words)
        if (w.back() != ':' && w.find('.') == npos) return std::string(w);
    return std::string(words.front());
}

std::optional<std::string> extract_eosid_from_log(std::string_view raw) {
    const std::string_view line = trim_whitespace(raw);
    if (auto id = eosid_after_last(line, "[UniqueNetId:")) return id;
    return eosid_after_last(line, "[EOS:");
}

void PlayerProfileBackupService::start() {
    VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                 "[PLAYER_BACKUP_SERVICE] Starting player profile backup service");
    std::weak_ptr<PlayerProfileBackupService> weak = weak_from_this();
    if (app_.events)
        listener_id_ =
            app_.events->listen(std::string(ipc::event::rcon_game_log), [weak](const std::string& payload) {
                if (auto self = weak.lock()) self->on_game_log_event(payload);
            });
    auto ticket = generation_.start();
    auto self = shared_from_this();
    // The first check runs at once; a poisoned connection skips only that one.
    spawn(
        [self, ticket]() -> awaitable<void> {
            co_await blocking([self] { self->periodic_check(true); });
            PeriodicSchedule schedule(self->check_period, MissedTicks::DelayOne,
                                      std::chrono::steady_clock::now() + self->check_period);
            co_await run_periodically(
                schedule, [ticket] { return ticket.current(); }, [self] { self->periodic_check(false); });
        },
        "player profile backup timer");
    VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                 "[PLAYER_BACKUP_SERVICE] Player profile backup service started and listening for events");
}

void PlayerProfileBackupService::stop() {
    generation_.stop();
    if (app_.events && listener_id_) app_.events->unlisten(listener_id_);
    listener_id_ = 0;
}

void PlayerProfileBackupService::on_game_log_event(const std::string& payload) {
    const auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (parsed.is_discarded()) return;
    const std::string log_type = payload_text(parsed, "log_type");
    const std::string profile_uuid = payload_text(parsed, "profile_uuid");
    const std::string log_content = payload_text(parsed, "log_content");
    if (log_type != "player_leave" && log_type != "player_join") return;
    const bool leave = log_type == "player_leave";
    bool wanted = false;
    {
        auto guard = db_->lock_db();
        if (!guard.ok()) return;
        database::Connection& c = **guard;
        if (!database::read_player_profile_backups_enabled(c).value_or(false)) return;
        if (database::is_profile_excluded_from_player_backups(c, profile_uuid).value_or(false)) return;
        wanted = (leave ? database::read_player_profile_backup_on_disconnect(c)
                        : database::read_player_profile_backup_on_connect(c))
                     .value_or(false);
    }
    if (wanted) handle_connection_log(profile_uuid, log_content, leave ? "disconnect" : "connect");
}

void PlayerProfileBackupService::handle_connection_log(const std::string& profile_uuid,
                                                       const std::string& log_content,
                                                       const std::string& backup_type) {
    VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                  "[PLAYER_BACKUP_SERVICE] Handling {} event for profile {}", backup_type, profile_uuid);
    const std::string name = extract_player_name(log_content);
    if (name.empty()) {
        VAM_LOG_WARN(kPlayerProfileBackupServiceAutomaticLog,
                     "[PLAYER_BACKUP_SERVICE] Could not extract player name from log: {}", log_content);
        return;
    }
    VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                 "[PLAYER_BACKUP_SERVICE] Creating {} backup for player: {} on profile: {}", backup_type,
                 name, profile_uuid);
    auto eosid = extract_eosid_from_log(log_content);
    if (eosid)
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Parsed EOSID from {} event log for {}: {}", backup_type, name,
                      *eosid);
    spawn(run_backup_task(profile_uuid, name, backup_type, std::move(eosid)), "player profile backup");
}

awaitable<void> PlayerProfileBackupService::run_backup_task(std::string profile_uuid, std::string player_name,
                                                            std::string backup_type,
                                                            std::optional<std::string> player_eosid) {
    auto self = shared_from_this();
    auto made = co_await create_player_backup(profile_uuid, player_name, backup_type, player_eosid);
    if (made.ok()) {
        VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                     "[PLAYER_BACKUP_SERVICE] Successfully created {} backup for {}", backup_type,
                     player_name);
        (void)ipc::emit::player_backup_created(
            app_, {.backup_type = backup_type, .player_name = player_name, .profile_uuid = profile_uuid});
    } else {
        VAM_LOG_ERROR(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Failed to create {} backup for {}: {}", backup_type,
                      player_name, made.error());
        (void)ipc::emit::player_backup_error(
            app_, {.backup_type = backup_type, .error = made.error(), .player_name = player_name});
    }
}

void PlayerProfileBackupService::periodic_check(bool first) {
    bool active = false;
    std::uint64_t interval = kDefaultIntervalMinutes;
    {
        auto guard = db_->lock_db();
        if (!guard.ok()) {
            if (first) return;
        } else {
            database::Connection& c = **guard;
            active = database::read_player_profile_backups_enabled(c).value_or(false) &&
                     database::read_backup_settings_flag(c, "player_profile_backup_periodic").value_or(false);
            // An interval of 0 would start a cycle at every check: it counts as unreadable.
            interval = database::read_player_profile_backup_interval(c).value_or(kDefaultIntervalMinutes);
            if (interval == 0) interval = kDefaultIntervalMinutes;
        }
    }
    std::lock_guard l(next_m_);
    if (!active) {
        next_periodic_backup_.reset();
        return;
    }
    const std::uint64_t now = clock.unix_millis();
    if (!next_periodic_backup_) {
        next_periodic_backup_ = now + interval * kMsPerMinute;
        if (first)
            VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                         "[PLAYER_BACKUP_SERVICE] Initialized periodic backup timer: next in {} minutes",
                         interval);
        return;
    }
    if (now < *next_periodic_backup_) return;
    VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                  "[PLAYER_BACKUP_SERVICE] Periodic backup check - enabled, interval: {} minutes", interval);
    VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                 "[PLAYER_BACKUP_SERVICE] Performing periodic backups for all online players");
    spawn(backup_all_online_players(), "periodic player profile backups");
    next_periodic_backup_ = now + interval * kMsPerMinute;
}

std::optional<std::uint64_t> PlayerProfileBackupService::next_periodic_backup() const {
    std::lock_guard l(next_m_);
    return next_periodic_backup_;
}

void PlayerProfileBackupService::reschedule_periodic_backup(std::uint64_t minutes) {
    const std::uint64_t delay = minutes * kMsPerMinute;
    {
        std::lock_guard l(next_m_);
        next_periodic_backup_ = clock.unix_millis() + delay;
    }
    VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                 "[PLAYER_BACKUP_SERVICE] Rescheduled next periodic backup to {} ms from now ({} minutes)",
                 delay, minutes);
}

namespace {

std::vector<database::BackupProfileListing> periodic_backup_profiles(DbConn& db) {
    auto guard = db.lock_db();
    if (!guard.ok()) {
        VAM_LOG_ERROR(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Failed to lock database connection");
        return {};
    }
    auto rows = database::list_backup_profiles(**guard);
    if (!rows.ok()) {
        VAM_LOG_ERROR(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Failed to query profiles: {}", rows.error());
        return {};
    }
    return std::move(*rows);
}

std::vector<std::string> periodic_backup_exclusions(DbConn& db) {
    auto guard = db.lock_db();
    if (!guard.ok()) return {};
    return database::read_player_profile_excluded_uuids(**guard).value_or(std::vector<std::string>{});
}

std::string server_profile_uuid(const Json& server) {
    if (server.is_object() && server.contains("profile_uuid") && server["profile_uuid"].is_string())
        return server["profile_uuid"].get<std::string>();
    return {};
}

}  // namespace

awaitable<std::optional<Json>> PlayerProfileBackupService::online_servers_for_backup() {
    if (!online_players_) {
        VAM_LOG_ERROR(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Failed to get player management service state");
        co_return std::nullopt;
    }
    auto online = co_await online_players_->detailed_players();
    if (!online.ok()) {
        VAM_LOG_ERROR(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Failed to query online players: {}", online.error());
        co_return std::nullopt;
    }
    if (!online->success) {
        VAM_LOG_WARN(kPlayerProfileBackupServiceAutomaticLog,
                     "[PLAYER_BACKUP_SERVICE] Failed to get online players: {}", online->message);
        co_return std::nullopt;
    }
    if (!online->data) {
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] No player data returned");
        co_return std::nullopt;
    }
    if (!online->data->is_array()) {
        VAM_LOG_WARN(kPlayerProfileBackupServiceAutomaticLog,
                     "[PLAYER_BACKUP_SERVICE] Player data is not an array");
        co_return std::nullopt;
    }
    if (online->data->empty()) {
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] No online players found for periodic backups");
        co_return std::nullopt;
    }
    co_return std::move(*online->data);
}

awaitable<std::size_t> PlayerProfileBackupService::back_up_server_players(const std::string& profile_uuid,
                                                                          const std::string& profile_name,
                                                                          const Json& players) {
    std::size_t made = 0;
    for (const auto& player : players) {
        const bool object = player.is_object();
        const std::string name = object && player.contains("name") && player["name"].is_string()
                                     ? player["name"].get<std::string>()
                                     : "Unknown";
        std::optional<std::string> eosid;
        if (object && player.contains("eosid") && player["eosid"].is_string()) {
            auto text = player["eosid"].get<std::string>();
            if (!text.empty() && text != "Unknown") eosid = std::move(text);
        }
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Creating periodic backup for player {} ({})", name,
                      eosid.value_or(""));
        auto done = co_await create_player_backup(profile_uuid, name, "periodic", eosid);
        if (done.ok()) {
            VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                         "[PLAYER_BACKUP_SERVICE] Created periodic backup for {} on {}", name, profile_name);
            ++made;
        } else {
            VAM_LOG_ERROR(kPlayerProfileBackupServiceAutomaticLog,
                          "[PLAYER_BACKUP_SERVICE] Failed to create periodic backup for {}: {}", name,
                          done.error());
        }
    }
    co_return made;
}

awaitable<void> PlayerProfileBackupService::backup_all_online_players() {
    auto self = shared_from_this();
    auto profiles = co_await blocking([self] { return periodic_backup_profiles(*self->db_); });
    if (profiles.empty()) {
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] No profiles found for periodic backups");
        co_return;
    }
    VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                  "[PLAYER_BACKUP_SERVICE] Found {} profiles for periodic backup check", profiles.size());
    auto excluded = co_await blocking([self] { return periodic_backup_exclusions(*self->db_); });
    if (!excluded.empty())
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Excluding {} servers from periodic backups", excluded.size());
    auto servers = co_await online_servers_for_backup();
    if (!servers) co_return;
    std::size_t made = 0;
    for (const auto& server : *servers) {
        const std::string uuid = server_profile_uuid(server);
        if (std::find(excluded.begin(), excluded.end(), uuid) != excluded.end()) {
            VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                          "[PLAYER_BACKUP_SERVICE] Skipping excluded server: {}", uuid);
            continue;
        }
        const auto profile =
            std::find_if(profiles.begin(), profiles.end(), [&](const auto& p) { return p.uuid == uuid; });
        if (profile == profiles.end()) {
            VAM_LOG_WARN(kPlayerProfileBackupServiceAutomaticLog,
                         "[PLAYER_BACKUP_SERVICE] Profile {} not found in database", uuid);
            continue;
        }
        const Json* players = server.is_object() && server.contains("players") && server["players"].is_array()
                                  ? &server["players"]
                                  : nullptr;
        if (!players || players->empty()) {
            VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                          "[PLAYER_BACKUP_SERVICE] No players online for profile: {}", uuid);
            continue;
        }
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Processing {} online players for profile {}", players->size(),
                      profile->name);
        made += co_await back_up_server_players(uuid, profile->name, *players);
    }
    if (made > 0)
        VAM_LOG_INFO(kPlayerProfileBackupServiceAutomaticLog,
                     "[PLAYER_BACKUP_SERVICE] Periodic backup cycle completed: {} backups created", made);
    else
        VAM_LOG_DEBUG(kPlayerProfileBackupServiceAutomaticLog,
                      "[PLAYER_BACKUP_SERVICE] Periodic backup cycle completed: no backups created");
}

}  // namespace vam
