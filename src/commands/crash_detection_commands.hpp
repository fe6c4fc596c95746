#pragma once
// Each profile's crash detection settings, the crashes it recorded (read, counted, cleaned
// up) and the crash stacks the server wrote.
// The records and helpers that other modules use are in commands/crash_detection_commands/support.hpp.
#include "commands/crash_detection_commands/support.hpp"

namespace vam::commands::crash_detection_commands {

// ---- Settings.
Result<std::optional<CrashDetectionSettings>> get_crash_detection_settings_by_profile(
    Db db, std::string profile_uuid);
Result<std::vector<CrashDetectionSettings>> get_all_enabled_crash_detection_settings(Db db);
// Fails when the profile already has a row or no profile has the uuid.
Result<CrashDetectionSettings> create_crash_detection_settings(Db db,
                                                               CreateCrashDetectionSettingsRequest request);
// Replaces the thirteen settings of the profile's row, or creates the row with exactly these values,
// under one hold of the lock.
Result<CrashDetectionSettings> update_crash_detection_settings(Db db, std::string profile_uuid,
                                                               UpdateCrashDetectionSettingsRequest request);
Status delete_crash_detection_settings(Db db, std::string profile_uuid);
// ---- Events.
Result<std::vector<CrashEvent>> get_crash_events_by_profile(Db db, std::string profile_uuid,
                                                            std::optional<std::int32_t> limit);
Result<std::vector<CrashEvent>> get_all_crash_events(Db db);
Result<std::int32_t> get_recent_crash_count(Db db, std::string profile_uuid, std::int32_t window_minutes);
Result<std::uint64_t> cleanup_old_crash_events(Db db, std::int32_t retention_days);
// ---- Crash-stack files: looked for in the server's log folder, then in its archived_crashes
// folder. A name that is not one plain file name is a file that exists in neither place. The
// database is locked only while the profile is looked up.
Result<std::string> read_crashstack_file(Db db, std::string profile_uuid, std::string crashstack_filename);
Status open_crashstack_file(Db db, std::string profile_uuid, std::string crashstack_filename);
// Opens archived_crashes when the file is only there, else the log folder (also for a name found
// nowhere).
Status open_crashstack_directory(Db db, std::string profile_uuid, std::string crashstack_filename);

}  // namespace vam::commands::crash_detection_commands
