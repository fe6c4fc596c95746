/*
 * Holds the runtime markers behind shared handles and changes them under one lock per marker. The
 * named writers for locked markers pass a failure prefix and a small edit to change(), directly or
 * through set_flag, add_text and remove_text; claim_flag takes the lock itself because it must
 * also refuse. Readers take the same lock but turn a failure into false. The atomic flags have no
 * writer here: their holders use them directly through the handle. Text sets carry no count, so
 * one removal undoes any number of earlier marks of the same key.
 */
#include "markers/server_state.hpp"

#include "model/error_text.hpp"

namespace vam {

namespace {

template <class T>
std::shared_ptr<Locked<T>> locked() {
    return std::make_shared<Locked<T>>();
}
std::shared_ptr<std::atomic<bool>> atomic_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// One short critical section on one marker; a broken lock turns into "<what>: poisoned lock: ...".
template <class T, class F>
Status change(const std::shared_ptr<Locked<T>>& marker, const char* what, F&& fn) {
    // The guard lives until the function returns, so fn runs wholly under the lock and has
    // finished before the caller sees a status. That is why the callers' lambdas may capture
    // locals by reference. fn must stay short and must not reach for the same marker again.
    auto guard = marker->lock();
    if (!guard.ok()) return err(std::string(what) + guard.error());
    fn(*guard.value());
    return {};
}

Status set_flag(const MarkerManager::Flag& flag, const char* what, bool v) {
    return change(flag, what, [v](bool& b) { b = v; });
}

// Adding a key that is already present changes nothing and still succeeds.
Status add_text(const MarkerManager::TextSet& set, const char* what, std::string_view key) {
    return change(set, what, [key](auto& s) { s.emplace(key); });
}

// Removing an absent key succeeds too, so clean-up paths may call this without knowing whether the
// mark was set.
Status remove_text(const MarkerManager::TextSet& set, const char* what, std::string_view key) {
    return change(set, what, [key](auto& s) {
        if (auto it = s.find(key); it != s.end()) s.erase(it);
    });
}

// Inserts or replaces the whole value. The transparent comparator std::less<> lets find take the
// string_view directly, so a std::string is built only when the key is new.
template <class V>
void put(std::map<std::string, V, std::less<>>& m, std::string_view key, V v) {
    if (auto it = m.find(key); it != m.end()) {
        it->second = std::move(v);
    } else {
        m.emplace(std::string(key), std::move(v));
    }
}

}  // namespace

// Each marker gets its own allocation and therefore its own lock. No handle is null after this,
// and the functions below rely on that by dereferencing without a check.
MarkerManager::MarkerManager()
    : close_control(locked<bool>()),
      automated_backup_running(atomic_flag()),
      backup_cleanup_running(atomic_flag()),
      log_cleanup_running(atomic_flag()),
      auto_update_running(locked<bool>()),
      rcon_game_log_running(locked<bool>()),
      rcon_connectivity_running(locked<bool>()),
      rcon_scheduler_running(locked<bool>()),
      wipe_scheduler_running(locked<bool>()),
      config_scheduler_running(locked<bool>()),
      wipe_active(locked<std::set<std::string, std::less<>>>()),
      database_wipe_active(locked<std::set<std::string, std::less<>>>()),
      auto_update_active(locked<std::set<std::string, std::less<>>>()),
      player_management_running(locked<bool>()),
      ban_service_running(locked<bool>()),
      discord_bot_running(locked<bool>()),
      event_scheduler_running(locked<bool>()),
      steamcmd_installing(atomic_flag()),
      active_update_sessions(locked<std::map<std::string, AutoUpdateSessionMarker, std::less<>>>()),
      pending_restart(locked<std::set<std::string, std::less<>>>()),
      pre_start_updating(locked<std::set<std::string, std::less<>>>()),
      server_connectivity(locked<std::map<std::string, ServerConnectivityMarker, std::less<>>>()),
      server_health(locked<std::map<std::string, ServerHealthMarker, std::less<>>>()),
      player_data(locked<std::map<std::string, PlayerDataMarker, std::less<>>>()),
      status_timestamps(locked<std::map<std::string, std::int64_t, std::less<>>>()) {}
MarkerManager::MarkerManager(const MarkerManager&) = default;
// The moved-from object is left with null handles, so calling its writers is invalid until it is
// assigned again.
MarkerManager::MarkerManager(MarkerManager&&) noexcept = default;
// Assignment rebinds the handles to the other object's markers and copies no values. Copies made
// earlier from this object keep the previous markers and no longer see changes made through it.
MarkerManager& MarkerManager::operator=(const MarkerManager&) = default;
MarkerManager& MarkerManager::operator=(MarkerManager&&) noexcept = default;
MarkerManager::~MarkerManager() = default;

// The answer is a snapshot and may be outdated once the lock is released. A caller that wants to
// set the flag if it is clear needs claim_flag instead.
bool MarkerManager::read_flag(const Flag& flag) {
    auto guard = flag->lock();
    return guard.ok() && *guard.value();
}

bool MarkerManager::is_marked(const TextSet& set, std::string_view text) {
    auto guard = set->lock();
    return guard.ok() && guard.value()->count(text) > 0;
}

// Test and set happen under one guard. If two starts meet, the first finds false, stores true and
// succeeds; the second finds true and gets already_running as its error. The flag then stays set
// until a setter stores false.
Status MarkerManager::claim_flag(const Flag& flag, std::string_view name, std::string_view already_running) {
    auto guard = flag->lock();
    if (!guard.ok()) return err("Failed to set " + std::string(name) + ": " + guard.error());
    // The first star unwraps the result, the second reaches the bool behind the lock.
    if (**guard) return err(std::string(already_running));
    **guard = true;
    return {};
}

// Takes no value because confirmation is one-way: once this succeeds, handle_close_request lets
// close requests through.
Status MarkerManager::set_close_control() {
    return set_flag(close_control, "Failed to set close_control: ", true);
}
// Like the flag setters after it, this overwrites the value without telling what it was before.
Status MarkerManager::set_auto_update_running(bool v) {
    return set_flag(auto_update_running, "Failed to set auto_update_running: ", v);
}
Status MarkerManager::set_rcon_game_log_running(bool v) {
    return set_flag(rcon_game_log_running, "Failed to set rcon_game_log_running: ", v);
}
Status MarkerManager::set_rcon_connectivity_running(bool v) {
    return set_flag(rcon_connectivity_running, "Failed to set rcon_connectivity_running: ", v);
}
Status MarkerManager::set_rcon_scheduler_running(bool v) {
    return set_flag(rcon_scheduler_running, "Failed to set rcon_scheduler_running: ", v);
}
Status MarkerManager::set_wipe_scheduler_running(bool v) {
    return set_flag(wipe_scheduler_running, "Failed to set wipe_scheduler_running: ", v);
}
Status MarkerManager::set_config_scheduler_running(bool v) {
    return set_flag(config_scheduler_running, "Failed to set config_scheduler_running: ", v);
}
Status MarkerManager::set_player_management_running(bool v) {
    return set_flag(player_management_running, "Failed to set player_management_running: ", v);
}
Status MarkerManager::set_ban_service_running(bool v) {
    return set_flag(ban_service_running, "Failed to set ban_service_running: ", v);
}
Status MarkerManager::set_discord_bot_running(bool v) {
    return set_flag(discord_bot_running, "Failed to set discord_bot_running: ", v);
}
Status MarkerManager::set_event_scheduler_running(bool v) {
    return set_flag(event_scheduler_running, "Failed to set event_scheduler_running: ", v);
}

Status MarkerManager::mark_wipe_active(std::string_view key) {
    return add_text(wipe_active, "Failed to mark wipe active: ", key);
}
Status MarkerManager::mark_wipe_inactive(std::string_view key) {
    return remove_text(wipe_active, "Failed to mark wipe inactive: ", key);
}
Status MarkerManager::mark_database_wipe_active(std::string_view key) {
    return add_text(database_wipe_active, "Failed to mark database wipe active: ", key);
}
Status MarkerManager::mark_database_wipe_inactive(std::string_view key) {
    return remove_text(database_wipe_active, "Failed to mark database wipe inactive: ", key);
}
// emplace reports through .second whether the key was new. For a key "a", the first call returns
// true and a second returns false until mark_database_wipe_inactive("a") has run. A caller that
// got false must not remove the key, since that would release the other holder's claim.
Result<bool> MarkerManager::claim_database_wipe(std::string_view key) {
    bool added = false;
    VAM_TRY_VOID(change(database_wipe_active, "Failed to mark database wipe active: ",
                        [key, &added](auto& s) { added = s.emplace(key).second; }));
    return added;
}
Status MarkerManager::mark_auto_update_active(std::string_view key) {
    return add_text(auto_update_active, "Failed to mark auto-update active: ", key);
}
Status MarkerManager::mark_auto_update_inactive(std::string_view key) {
    return remove_text(auto_update_active, "Failed to mark auto-update inactive: ", key);
}
Status MarkerManager::add_pending_restart(std::string_view key) {
    return add_text(pending_restart, "Failed to add pending restart: ", key);
}
Status MarkerManager::clear_pending_restart(std::string_view key) {
    return remove_text(pending_restart, "Failed to clear pending restart: ", key);
}
// The sense is the reverse of claim_database_wipe: false means this call added the key, true means
// it was already there. Only the call that got false should later clear it.
Result<bool> MarkerManager::set_pre_start_updating(std::string_view key) {
    bool already = false;
    VAM_TRY_VOID(change(pre_start_updating, "Failed to set pre-start updating: ", [key, &already](auto& s) {
        already = !s.emplace(key).second;
    }));
    return already;
}
Status MarkerManager::clear_pre_start_updating(std::string_view key) {
    return remove_text(pre_start_updating, "Failed to clear pre-start updating: ", key);
}

// A session already stored under the key is replaced as a whole, its mod list included.
Status MarkerManager::add_auto_update_session(std::string_view key, AutoUpdateSessionMarker session) {
    return change(active_update_sessions,
                  "Failed to add auto-update session: ", [&](auto& m) { put(m, key, std::move(session)); });
}

Status MarkerManager::remove_auto_update_session(std::string_view key) {
    return change(active_update_sessions, "Failed to remove auto-update session: ", [key](auto& m) {
        if (auto it = m.find(key); it != m.end()) m.erase(it);
    });
}

// The instant is taken before waiting for the lock, so it tells when the call was made, not when
// the value was stored. It comes from the monotonic clock and suits measuring elapsed time, not
// display as a date.
Status MarkerManager::set_server_connectivity(std::string_view key, bool is_connected) {
    const auto now = std::chrono::steady_clock::now();
    return change(server_connectivity, "Failed to set server connectivity: ", [&](auto& m) {
        put(m, key, ServerConnectivityMarker{now, is_connected});
    });
}

Status MarkerManager::add_health_sample(std::string_view key) {
    const auto now = std::chrono::steady_clock::now();
    return change(server_health, "Failed to add health sample: ", [&](auto& m) {
        auto it = m.find(key);
        // emplace returns the position of the new entry in .first, so the code below works the
        // same for a new and a known server.
        if (it == m.end()) it = m.emplace(std::string(key), ServerHealthMarker{}).first;
        auto& samples = it->second.samples;
        // The new sample goes in before the trim: with 20 stored, the deque grows to 21 and the
        // oldest is dropped. A crash time already on the entry is left as it is.
        samples.push_back(now);
        while (samples.size() > ServerHealthMarker::kMaxSamples) samples.pop_front();
    });
}

// A server without a health entry is skipped and the call still succeeds, so a crash is recorded
// only after add_health_sample has run for that key. A later crash overwrites the earlier time.
Status MarkerManager::mark_crash_detected(std::string_view key) {
    const auto now = std::chrono::steady_clock::now();
    return change(server_health, "Failed to mark crash detected: ", [&](auto& m) {
        if (auto it = m.find(key); it != m.end()) it->second.crash_detected_at = now;
    });
}

// The three texts are replaced together under one lock, so a reader holding it never sees a mix of
// old and new.
Status MarkerManager::set_player_data(std::string_view key, std::string server_key, std::string server_name,
                                      std::string player_text) {
    return change(player_data, "Failed to set player data: ", [&](auto& m) {
        put(m, key, PlayerDataMarker{std::move(server_key), std::move(server_name), std::move(player_text)});
    });
}

Status MarkerManager::set_status_timestamp(std::string_view key) {
    // floor drops the fraction, so 1700000000.9 s is stored as 1700000000. The wall clock is used
    // here because the value counts from the Unix epoch.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return set_status_timestamp(key, now.time_since_epoch().count());
}

// The given time replaces the stored one even when it is older.
Status MarkerManager::set_status_timestamp(std::string_view key, std::int64_t unix_seconds) {
    return change(status_timestamps,
                  "Failed to set status timestamp: ", [&](auto& m) { put(m, key, unix_seconds); });
}

// Clearing the mark keeps the next set_pre_start_updating for this profile from reporting an
// update that has already ended.
Err auto_update_profile_not_found(MarkerManager& markers, std::string_view profile_uuid) {
    (void)markers.clear_pre_start_updating(profile_uuid);
    return err(std::string(kProfileNotFound));
}

}  // namespace vam
