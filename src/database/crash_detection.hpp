#pragma once
// The crash detection tables: per-profile watch settings and the recorded crash events. Every
// operation runs on a connection the caller lends and holds locked; none of them logs, so the
// stored webhook address never reaches a log line from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.hpp"
#include "model/crash_detection.hpp"
#include "model/schedule_requests.hpp"

namespace vam::database {

using vam::CrashDetectionSettings;
using vam::CrashEvent;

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
// What the crash watch needs of a watched row's profile.
struct WatchedProfile {
    std::string name, install_path, tracking_id;
};
struct WatchedCrashSettings {
    CrashDetectionSettings settings;
    std::optional<WatchedProfile> profile;  // none when no profile has the row's uuid
};
// Every row with `enabled` set and its profile's name, folder and tracking id, in one query.
Result<std::vector<WatchedCrashSettings>> list_watched_crash_detection_settings(Connection& conn);
// The same into `rows`, whose records are filled again in place (their strings keep their storage)
// and cut to the rows read: the crash watch reads the list every few seconds. On failure `rows`
// holds nothing of use.
Status read_watched_crash_detection_settings(Connection& conn, std::vector<WatchedCrashSettings>& rows);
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
