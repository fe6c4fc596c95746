/*
 * Answers questions about the shared shutdown registry and tracks separately which sessions have a
 * running countdown task. The lookups hold the registry's lock while they search and hand back
 * copies, so a result stays usable after the lock is released but may already be out of date. Task
 * marks sit behind their own mutex and are not checked against the session map.
 */
#include "model/shutdown_sessions.hpp"

#include <chrono>
#include <mutex>

VAM_SHUTDOWN_SESSION_RECORDS(VAM_RECORD_INSTANTIATE)
VAM_SHUTDOWN_SESSION_ENUMS(VAM_ENUM_INSTANTIATE)

namespace vam::commands::server_management {

// The returned pointer is null, so testing it says nothing; its deleter runs when the last copy
// goes. It erases this one entry by iterator, so a second mark for the same id survives. The
// deleter uses `this`, so the registry must outlive each mark.
std::shared_ptr<void> ShutdownSessions::mark_task(const std::string& session_id) {
    std::lock_guard l(tasks_m_);
    auto at = tasks_.insert(session_id);
    return std::shared_ptr<void>(nullptr, [this, at](void*) {
        std::lock_guard l(tasks_m_);
        tasks_.erase(at);
    });
}

bool ShutdownSessions::has_task(const std::string& session_id) const {
    std::lock_guard l(tasks_m_);
    return tasks_.count(session_id) > 0;
}

float shutdown_progress_percentage(const ShutdownSession& s) {
    if (s.total_duration_seconds == 0) return 0.0f;
    // The unsigned subtraction would wrap if more remained than the total, so that case counts as
    // nothing elapsed. With 600 in total and 150 remaining, 450 elapsed gives 75 percent.
    std::uint64_t elapsed =
        s.remaining_seconds >= s.total_duration_seconds ? 0 : s.total_duration_seconds - s.remaining_seconds;
    return static_cast<float>(elapsed) / static_cast<float>(s.total_duration_seconds) * 100.0f;
}

ShutdownProgress make_shutdown_progress(const ShutdownSession& s) {
    return make_shutdown_progress(s, s.messages_sent.empty() ? std::string() : s.messages_sent.back(),
                                  shutdown_progress_percentage(s));
}

ShutdownProgress make_shutdown_progress(const ShutdownSession& s, std::string current_message,
                                        float percentage) {
    ShutdownProgress p;
    p.session = s;
    p.current_message = std::move(current_message);
    p.players_online = s.last_player_count;
    p.progress_percentage = percentage;
    return p;
}

std::optional<std::string> find_active_session_id(ShutdownSessions& sessions,
                                                  const std::string& profile_uuid) {
    auto g = sessions.lock();
    if (!g.ok()) return std::nullopt;
    // The map is ordered by id, so among several active sessions of one profile the smallest id
    // wins.
    for (const auto& [id, s] : **g)
        if (s.is_active && s.profile_uuid == profile_uuid) return id;
    return std::nullopt;
}

Result<ShutdownProgress> get_shutdown_progress_by_session(ShutdownSessions& sessions,
                                                          const std::string& session_id) {
    VAM_TRY(auto g, sessions.lock_sessions());
    auto it = g->find(session_id);
    if (it == g->end()) return err("Session not found");
    return make_shutdown_progress(it->second);
}

std::optional<std::string> get_active_shutdown_reason(ShutdownSessions& sessions,
                                                      const std::string& tracking_id) {
    auto g = sessions.lock();
    if (!g.ok()) return std::nullopt;
    // An active session without a reason also yields nullopt, the same as no active shutdown.
    for (const auto& [id, s] : **g)
        if (s.is_active && s.tracking_id == tracking_id) return s.reason;
    return std::nullopt;
}

std::uint64_t unix_now_seconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Unique per profile only down to the second: "abc" at 100 gives "abc_100" each time.
std::string make_session_id(const std::string& profile_uuid, std::uint64_t unix_seconds) {
    return profile_uuid + "_" + std::to_string(unix_seconds);
}

}  // namespace vam::commands::server_management
