#pragma once
// Graceful shutdowns in progress: one ShutdownSession per shutdown, kept in memory only, in the
// registry that the countdown, cancellation, the overrides, orphan clean-up and every reader share.
// The registry is one object of the application's registry of shared objects
// (services/shutdown_sessions.hpp), behind one lock.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/record.hpp"
#include "runtime/result.hpp"
#include "utils/locked.hpp"

namespace vam::commands::server_management {

enum class ShutdownMode { Graceful, Immediate, Kill };
enum class ShutdownStatus { Countdown, Shutting, Completed, Cancelled };

struct ShutdownSession {
    std::string profile_uuid;
    std::string tracking_id;
    ShutdownMode mode = ShutdownMode::Graceful;
    std::uint64_t start_time = 0;
    std::uint64_t total_duration_seconds = 0;
    std::uint64_t remaining_seconds = 0;
    bool is_active = true;
    bool players_checked = false;
    std::uint32_t last_player_count = 0;
    std::vector<std::string> messages_sent;
    ShutdownStatus shutdown_status = ShutdownStatus::Countdown;
    std::string install_path;
    bool is_update_related = false;
    bool restart_on_complete = false;
    bool check_for_updates = false;
    std::optional<std::string> reason;
    std::optional<std::string> cancel_reason;
    bool force_immediate_shutdown = false;

    bool operator==(const ShutdownSession&) const = default;
};

struct ShutdownProgress {
    ShutdownSession session;
    std::string current_message;
    std::uint32_t players_online = 0;
    float progress_percentage = 0;

    bool operator==(const ShutdownProgress&) const = default;
};

// Session id -> session.
using ShutdownSessionMap = std::map<std::string, ShutdownSession>;

class ShutdownSessions : public Locked<ShutdownSessionMap> {
  public:
    // The lock, or "Lock error: " followed by the lock's failure.
    Result<Guard> lock_sessions() {
        auto g = lock();
        if (!g.ok()) return err("Lock error: " + g.error());
        return g;
    }

    // A session's countdown task holds this mark while it runs: it looks at the server's process
    // every second and ends the session itself, so orphan clean-up leaves its session alone.
    std::shared_ptr<void> mark_task(const std::string& session_id);
    bool has_task(const std::string& session_id) const;

  private:
    mutable std::mutex tasks_m_;
    std::multiset<std::string> tasks_;
};

// Elapsed share of the countdown in percent; 0 for a countdown of no length.
float shutdown_progress_percentage(const ShutdownSession& s);
ShutdownProgress make_shutdown_progress(const ShutdownSession& s);
// The progress with another current message and share than the session's own.
ShutdownProgress make_shutdown_progress(const ShutdownSession& s, std::string current_message,
                                        float percentage);

// The id of the profile's active session; none also when the lock is broken.
std::optional<std::string> find_active_session_id(ShutdownSessions& sessions,
                                                  const std::string& profile_uuid);
// "Session not found" or "Lock error: ..." when there is none to report.
Result<ShutdownProgress> get_shutdown_progress_by_session(ShutdownSessions& sessions,
                                                          const std::string& session_id);
// The reason of the server's active shutdown, for the alerts of a stopping server.
std::optional<std::string> get_active_shutdown_reason(ShutdownSessions& sessions,
                                                      const std::string& tracking_id);

// Seconds since 1970-01-01 UTC.
std::uint64_t unix_now_seconds();
// profile uuid + "_" + creation time in whole seconds.
std::string make_session_id(const std::string& profile_uuid, std::uint64_t unix_seconds);

}  // namespace vam::commands::server_management

VAM_ENUM(vam::commands::server_management::ShutdownMode, "Graceful", "Immediate", "Kill");
VAM_ENUM(vam::commands::server_management::ShutdownStatus, "Countdown", "Shutting", "Completed", "Cancelled");
VAM_RECORD(vam::commands::server_management::ShutdownSession, "ShutdownSession", VAM_FIELD(profile_uuid),
           VAM_FIELD(tracking_id), VAM_FIELD(mode), VAM_FIELD(start_time), VAM_FIELD(total_duration_seconds),
           VAM_FIELD(remaining_seconds), VAM_FIELD(is_active), VAM_FIELD(players_checked),
           VAM_FIELD(last_player_count), VAM_FIELD(messages_sent), VAM_FIELD(shutdown_status),
           VAM_FIELD(install_path), VAM_FIELD(is_update_related), VAM_FIELD(restart_on_complete),
           VAM_FIELD(check_for_updates), VAM_FIELD(reason), VAM_FIELD(cancel_reason),
           VAM_FIELD(force_immediate_shutdown));
VAM_RECORD(vam::commands::server_management::ShutdownProgress, "ShutdownProgress", VAM_FIELD(session),
           VAM_FIELD(current_message), VAM_FIELD(players_online), VAM_FIELD(progress_percentage));

#define VAM_SHUTDOWN_SESSION_RECORDS(X)                  \
    X(vam::commands::server_management::ShutdownSession) \
    X(vam::commands::server_management::ShutdownProgress)
VAM_SHUTDOWN_SESSION_RECORDS(VAM_RECORD_EXTERN)
#define VAM_SHUTDOWN_SESSION_ENUMS(X)                 \
    X(vam::commands::server_management::ShutdownMode) \
    X(vam::commands::server_management::ShutdownStatus)
VAM_SHUTDOWN_SESSION_ENUMS(VAM_ENUM_EXTERN)
