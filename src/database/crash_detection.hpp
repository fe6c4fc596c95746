#pragma once
// The crash detection tables: per-profile watch settings and the recorded crash events. Every
// operation runs on a connection the caller lends and holds locked; none of them logs, so the
// stored webhook address never reaches a log line from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/record.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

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

// Creates both tables and the index of events by profile, and adds the later settings columns that
// an older table lacks. Running it again changes nothing.
Status init_crash_detection_tables(Connection& conn);

// ---- Settings.
// The new row as read back by its row id (defaults and times filled in by the database).
Result<CrashDetectionSettings> insert_crash_detection_settings(
    Connection& conn, const CreateCrashDetectionSettingsRequest& request);
// None when the profile has no row.
Result<std::optional<CrashDetectionSettings>> find_crash_detection_settings(Connection& conn,
                                                                            const std::string& profile_uuid);
// Every row with `enabled` set, in the database's order; one unreadable row fails the whole list.
Result<std::vector<CrashDetectionSettings>> list_enabled_crash_detection_settings(Connection& conn);
// Replaces the thirteen settings of the profile's row and stamps `updated_at`; the row as read back
// ("Query returned no rows" when there is none).
Result<CrashDetectionSettings> update_crash_detection_settings_row(
    Connection& conn, const std::string& profile_uuid, const UpdateCrashDetectionSettingsRequest& request);
// Removing a row that is not there is no error.
Status delete_crash_detection_settings_row(Connection& conn, const std::string& profile_uuid);

// ---- Events.
// The new row as read back by its row id.
Result<CrashEvent> insert_crash_event(Connection& conn, const std::string& profile_uuid,
                                      const std::string& tracking_id, const std::string& crash_type,
                                      const std::optional<std::string>& crashstack_file, bool auto_restarted,
                                      std::int32_t restart_attempt);
// The profile's events, newest first; at most `limit` of them when given (a negative limit is none).
Result<std::vector<CrashEvent>> list_crash_events_by_profile(Connection& conn,
                                                             const std::string& profile_uuid,
                                                             std::optional<std::int32_t> limit);
// Every event, newest first.
Result<std::vector<CrashEvent>> list_all_crash_events(Connection& conn);
// The profile's events stamped at or after now less `window_minutes`. A negative window makes the
// bound NULL, so nothing counts.
Result<std::int32_t> count_recent_crash_events(Connection& conn, const std::string& profile_uuid,
                                               std::int32_t window_minutes);
// Deletes the events of every profile stamped before now less `retention_days`; how many went. An
// event exactly on the bound stays; a negative value deletes nothing.
Result<std::uint64_t> delete_crash_events_older_than(Connection& conn, std::int32_t retention_days);

// ---- Restarts.
// The uuid of the first profile with this tracking id: "Failed to prepare query: ..." when the
// statement cannot be prepared, "Profile not found for tracking ID: <id>" when no row reads.
Result<std::string> find_profile_uuid_by_tracking_id(Connection& conn, const std::string& tracking_id);

}  // namespace vam::database

VAM_RECORD(vam::database::CrashDetectionSettings, "CrashDetectionSettings", VAM_FIELD(id),
           VAM_FIELD(profile_uuid), VAM_FIELD(enabled), VAM_FIELD(discord_webhook_url),
           VAM_FIELD(check_interval_secs), VAM_FIELD(auto_restart_enabled), VAM_FIELD(max_restart_attempts),
           VAM_FIELD(restart_window_minutes), VAM_FIELD(grace_period_secs), VAM_FIELD(ping_everyone),
           VAM_FIELD(ping_role_ids), VAM_FIELD(detect_terminated), VAM_FIELD(detect_hung),
           VAM_FIELD(offline_restart_enabled), VAM_FIELD(auto_restart_hung_enabled), VAM_FIELD(created_at),
           VAM_FIELD(updated_at));
VAM_RECORD(vam::database::CrashEvent, "CrashEvent", VAM_FIELD(id), VAM_FIELD(profile_uuid),
           VAM_FIELD(tracking_id), VAM_FIELD(crash_type), VAM_FIELD(crashstack_file),
           VAM_FIELD(auto_restarted), VAM_FIELD(restart_attempt), VAM_FIELD(created_at));

#define VAM_CRASH_DETECTION_TABLE_RECORDS(X) \
    X(vam::database::CrashDetectionSettings) \
    X(vam::database::CrashEvent)
VAM_CRASH_DETECTION_TABLE_RECORDS(VAM_RECORD_EXTERN)
