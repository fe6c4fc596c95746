#pragma once
// The crash detection pages' commands: each server's watch settings, its recorded crashes, and the
// crash-stack files those records name (read, opened, or shown in the file manager). All of them
// run in place on the caller's thread. The stored webhook address is a secret: no log line or error
// text of this module carries it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/crash_detection.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "model/schedule_requests.hpp"

namespace vam::commands::crash_detection_commands {

using Db = ipc::State<DbConn>;
using database::CrashDetectionSettings;
using database::CrashEvent;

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

// The text of a crash-stack file: UTF-16 after a little- or big-endian byte-order mark (the mark
// dropped, an odd last byte and unpaired surrogates dropped), else UTF-8 with each invalid sequence
// replaced by U+FFFD and a UTF-8 mark kept.
std::string decode_crashstack_bytes(std::string_view bytes);

}  // namespace vam::commands::crash_detection_commands
