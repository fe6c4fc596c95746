#pragma once
// The rows of the crash detection tables: a profile's watch settings and the recorded crash events.
#include <cstdint>
#include <optional>
#include <string>

#include "model/record.hpp"

namespace vam {

// One `crash_detection_settings` row, read with its 17 columns in field order.
struct CrashDetectionSettings {
    std::int64_t id = 0;
    std::string profile_uuid;
    bool enabled = false;
    std::optional<std::string> discord_webhook_url;  // a secret: never logged
    std::int32_t check_interval_secs = 0;
    bool auto_restart_enabled = false;
    std::int32_t max_restart_attempts = 0;
    std::int32_t restart_window_minutes = 0;
    std::int32_t grace_period_secs = 0;
    bool ping_everyone = false;
    std::optional<std::string> ping_role_ids;
    bool detect_terminated = false;
    bool detect_hung = false;
    bool offline_restart_enabled = false;
    bool auto_restart_hung_enabled = false;
    std::string created_at;
    std::string updated_at;
    bool operator==(const CrashDetectionSettings&) const = default;
};

// One `crash_events` row, read with its 8 columns in field order.
struct CrashEvent {
    std::int64_t id = 0;
    std::string profile_uuid;
    std::string tracking_id;
    std::string crash_type;  // "terminated", "terminated_with_crashstack", "hung" or "offline"
    std::optional<std::string> crashstack_file;
    bool auto_restarted = false;
    std::int32_t restart_attempt = 0;
    std::string created_at;
    bool operator==(const CrashEvent&) const = default;
};

}  // namespace vam

VAM_RECORD(vam::CrashDetectionSettings, "CrashDetectionSettings", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(enabled), VAM_FIELD(discord_webhook_url), VAM_FIELD(check_interval_secs),
           VAM_FIELD(auto_restart_enabled), VAM_FIELD(max_restart_attempts),
           VAM_FIELD(restart_window_minutes), VAM_FIELD(grace_period_secs), VAM_FIELD(ping_everyone),
           VAM_FIELD(ping_role_ids), VAM_FIELD(detect_terminated), VAM_FIELD(detect_hung),
           VAM_FIELD(offline_restart_enabled), VAM_FIELD(auto_restart_hung_enabled), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD(vam::CrashEvent, "CrashEvent", VAM_FIELD(id), VAM_FIELD(profile_uuid), VAM_FIELD(tracking_id),
           VAM_FIELD(crash_type), VAM_FIELD(crashstack_file), VAM_FIELD(auto_restarted),
           VAM_FIELD(restart_attempt), VAM_FIELD(created_at));

// The records of this file; their codecs are compiled once, in crash_detection.cpp.
#define VAM_CRASH_DETECTION_TABLE_RECORDS(X) X(vam::CrashDetectionSettings) X(vam::CrashEvent)
VAM_CRASH_DETECTION_TABLE_RECORDS(VAM_RECORD_EXTERN)
