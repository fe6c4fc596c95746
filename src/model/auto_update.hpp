#pragma once
// The records of automatic game and mod updates that cross the command boundary or ride on events:
// one update session (a row of `auto_update_sessions`), the answer of an update check, the check's
// progress and an update session's progress. The settings row is AutoUpdateSettings (requests.hpp),
// one updated mod is ModUpdateInfo (stored_json.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/record.hpp"
#include "model/stored_json.hpp"

namespace vam {

struct AutoUpdateSession {
    std::int64_t id = 0;  // 0 in a record built in memory and not read back
    std::string profile_uuid;
    std::string tracking_id;
    std::string update_type;      // "combined", "game" or "mods"
    std::int64_t start_time = 0;  // Unix seconds
    std::int32_t total_duration_seconds = 0;
    bool is_active = false;
    std::string current_stage;
    // The stored JSON text of the ModUpdateInfo list, carried as text, not as a nested array.
    std::optional<std::string> updated_mods;
    std::optional<std::string> previous_build_id;
    std::optional<std::string> new_build_id;
    std::optional<std::string> error_message;
    std::optional<std::string> trigger_source;
    bool operator==(const AutoUpdateSession&) const = default;
};

// Whether a newer game build or newer mod releases exist for one server.
struct UpdateCheckResult {
    bool has_game_update = false;
    bool has_mod_updates = false;
    std::vector<ModUpdateInfo> updated_mods;
    std::optional<std::string> current_build_id;  // the installation's; none when not compared
    std::optional<std::string> new_build_id;      // the cache's; none when not compared
    bool operator==(const UpdateCheckResult&) const = default;
};

// Payload of "auto_update_check_progress": the per-server indicator of a running check.
struct UpdateCheckProgress {
    std::string profile_uuid;
    bool is_active = false;
    std::string stage;
    double progress_percentage = 0.0;
    std::string message;
    bool operator==(const UpdateCheckProgress&) const = default;
};

// Payload of "auto_update_progress" and the answer of the progress query.
struct AutoUpdateProgress {
    AutoUpdateSession session;
    std::string current_message;
    double progress_percentage = 0.0;
    std::string stage_description;
    bool operator==(const AutoUpdateProgress&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::AutoUpdateSession, "AutoUpdateSession", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(tracking_id), VAM_FIELD(update_type), VAM_FIELD(start_time),
           VAM_FIELD(total_duration_seconds), VAM_FIELD(is_active), VAM_FIELD(current_stage),
           VAM_FIELD(updated_mods), VAM_FIELD(previous_build_id), VAM_FIELD(new_build_id),
           VAM_FIELD(error_message), VAM_FIELD(trigger_source));
VAM_RECORD(vam::UpdateCheckResult, "UpdateCheckResult", VAM_FIELD(has_game_update),
           VAM_FIELD(has_mod_updates), VAM_FIELD(updated_mods), VAM_FIELD(current_build_id),
           VAM_FIELD(new_build_id));
VAM_RECORD(vam::UpdateCheckProgress, "UpdateCheckProgress", VAM_FIELD(profile_uuid), VAM_FIELD(is_active),
           VAM_FIELD(stage), VAM_FIELD(progress_percentage), VAM_FIELD(message));
VAM_RECORD(vam::AutoUpdateProgress, "AutoUpdateProgress", VAM_FIELD(session), VAM_FIELD(current_message),
           VAM_FIELD(progress_percentage), VAM_FIELD(stage_description));

// The records of this file; their codecs are compiled once, in auto_update.cpp.
#define VAM_AUTO_UPDATE_RECORDS(X) \
    X(vam::AutoUpdateSession)      \
    X(vam::UpdateCheckResult)      \
    X(vam::UpdateCheckProgress)    \
    X(vam::AutoUpdateProgress)
VAM_AUTO_UPDATE_RECORDS(VAM_RECORD_EXTERN)
