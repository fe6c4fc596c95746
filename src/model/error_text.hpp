#pragma once
// How a failed step reports a lower error: a fixed prefix naming the step, then the lower error's
// own text unchanged, so nested failures read as a chain of prefixes. Every subsystem takes its
// prefixes and the few default texts and choices of the same features from here.
//
//   VAM_TRY(auto db, with_prefix(conn.lock(), kDatabaseLockError));
//   return with_prefix(copy_dir(a, b), kFailedToBackupSaveGames);
//   catch (const std::exception& e) { return prefixed(kFailedToSaveBackupRecord, e); }
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "runtime/result.hpp"

namespace vam {

// ---- Prefixes of the conversions without a log line.
// Unusable locks.
inline constexpr std::string_view kDatabaseLockError = "Database lock error: ";
inline constexpr std::string_view kLockError = "Lock error: ";
inline constexpr std::string_view kQueueLockError = "Queue lock error: ";
// Database errors.
inline constexpr std::string_view kDatabaseError = "Database error: ";
inline constexpr std::string_view kFailedToQueryPlayer = "Failed to query player: ";
inline constexpr std::string_view kFailedToQueryPlayerGlobally = "Failed to query player globally: ";
inline constexpr std::string_view kPlayerNotFoundInDatabase = "Player not found in database: ";
inline constexpr std::string_view kFailedToSaveBackupRecord = "Failed to save backup record: ";
inline constexpr std::string_view kFailedToUpdateBackupRecord = "Failed to update backup record: ";
inline constexpr std::string_view kFailedToUpdateNextRunAt = "Failed to update next_run_at: ";
inline constexpr std::string_view kFailedToDisableSchedule = "Failed to disable schedule: ";
// Archive errors.
inline constexpr std::string_view kFailedToAddMetadata = "Failed to add metadata: ";
inline constexpr std::string_view kFailedToFinalizeBackup = "Failed to finalize backup: ";
inline constexpr std::string_view kFailedToStartZipEntry = "Failed to start zip entry: ";
// Operating-system errors.
inline constexpr std::string_view kFailedToWriteMetadata = "Failed to write metadata: ";
inline constexpr std::string_view kFailedToGetBackupFileSize = "Failed to get backup file size: ";
inline constexpr std::string_view kFailedToGetFileSize = "Failed to get file size: ";
inline constexpr std::string_view kFailedToCreateDestinationFile = "Failed to create destination file: ";
inline constexpr std::string_view kFailedToExtractProfile = "Failed to extract profile: ";
inline constexpr std::string_view kFailedToReadBackupsDirectory = "Failed to read backups directory: ";
inline constexpr std::string_view kFailedToCreateStagingDirectory = "Failed to create staging directory: ";
inline constexpr std::string_view kFailedToExecuteSteamCmdForVerification =
    "Failed to execute SteamCMD for verification: ";
inline constexpr std::string_view kFailedToWaitForSteamCmdVerification =
    "Failed to wait for SteamCMD verification: ";
inline constexpr std::string_view kFailedToWriteCacheVersionFile = "Failed to write cache version file: ";
// Error texts of other operations.
inline constexpr std::string_view kFailedToGetCacheDirectory = "Failed to get cache directory: ";
inline constexpr std::string_view kFailedToCopyCachedFiles =
    "Failed to copy cached files to install directory: ";
inline constexpr std::string_view kFailedToBackupSaveGames = "Failed to backup SaveGames: ";
inline constexpr std::string_view kFailedToBackupCrashes = "Failed to backup Crashes: ";
inline constexpr std::string_view kFailedToBackupCluster = "Failed to backup cluster: ";
inline constexpr std::string_view kFailedToDeleteCrashes = "Failed to delete Crashes: ";
inline constexpr std::string_view kFailedToDeleteClusterContents =
    "Failed to delete cluster folder contents: ";
// Updater, URL and clock errors.
inline constexpr std::string_view kFailedToBuildUpdater = "Failed to build updater: ";
inline constexpr std::string_view kFailedToSetEndpoints = "Failed to set endpoints: ";
inline constexpr std::string_view kInvalidUrl = "Invalid URL: ";
inline constexpr std::string_view kSystemTimeError = "System time error: ";

// ---- The conversion itself.
inline Err prefixed(std::string_view prefix, std::string_view cause) {
    std::string s;
    s.reserve(prefix.size() + cause.size());
    s.append(prefix).append(cause);
    return Err{std::move(s)};
}
inline Err prefixed(std::string_view prefix, const std::exception& e) {
    return prefixed(prefix, e.what());
}
inline Err prefixed(std::string_view prefix, const std::error_code& ec) {
    return prefixed(prefix, ec.message());
}

// A success passes through; a failure becomes `prefix` + its text. A failed lock result releases
// nothing it does not hold, so the lock is left unlocked.
template <class T>
Result<T> with_prefix(Result<T> r, std::string_view prefix) {
    if (r.ok()) return r;
    return prefixed(prefix, r.error());
}

// ---- Conversions that also log one line at level error.
// Storing the automated backups switch / interval: logged with "[BACKUP] ...", the text returned unchanged.
Err backup_enabled_status_error(std::string text);
Err backup_interval_error(std::string text);
// Storing the automated backups schedule: returns "Failed to set schedule: " + the database error.
Err backup_schedule_error(std::string_view db_error);
// Opening an entry of a player backup archive; `profile_tag` is the backup's log tag, unchanged.
Err player_backup_zip_entry_error(std::string_view profile_tag, std::string_view archive_error);
// Creating a graceful-shutdown session; returns "Lock error: " + the lock text.
Err shutdown_sessions_lock_error(std::string_view profile_name, std::string_view profile_uuid,
                                 std::string_view lock_text);

// ---- Default texts and choices.
inline constexpr std::string_view kForumThreadIdNotSet = "Forum thread ID not set";
inline constexpr std::string_view kProfileNotFound = "Profile not found";
inline constexpr std::string_view kUnknownProfileName = "Unknown";
inline constexpr std::string_view kDefaultReasonLabel = "Reason: ";
inline constexpr std::string_view kShutdownUpdateCheckOrigin = "shutdown_update_check";
inline constexpr std::string_view kDefaultUpdateContextStartup = "before starting";
inline constexpr std::string_view kDefaultUpdateContextShutdown = "after shutdown";

// "Invalid EOSID '{id}' for player {name}".
Err invalid_eosid_error(std::string_view eosid, std::string_view player_name);

// The text without its leading and trailing Unicode white space.
std::string_view trim_whitespace(std::string_view s);
// An optional text that is empty or only white space counts as absent; any other is kept as is.
std::optional<std::string> non_blank(std::optional<std::string> text);

// Every occurrence of `from` replaced by `to`, scanning left to right; an empty `from` changes nothing.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The configured reason label, or "Reason: " when none is configured.
std::string reason_label_or_default(const std::optional<std::string>& label);
// The label followed directly by the trimmed reason; empty when there is no reason to show.
std::string compose_reason_text(std::string_view label, const std::optional<std::string>& reason);

// The update-context text of a "server_checking_updates" alert: the shutdown text when the check
// was started by the origin "shutdown_update_check" (exact), otherwise the start text.
std::string update_context_text(const std::optional<std::string>& origin,
                                const std::optional<std::string>& startup_text,
                                const std::optional<std::string>& shutdown_text);

// A stored date-time ("%Y-%m-%d %H:%M:%S", UTC) as seconds since 1970, unless a time is already
// known, which stands.
std::optional<std::int64_t> known_or_stored_time(std::optional<std::int64_t> known, std::string_view stored);
// The same two rules under the names the schedule code reads them by: a text that holds something
// other than white space (kept untrimmed), and a stored UTC date-time as a fallback after an
// earlier result.
inline std::optional<std::string> non_blank_text(std::optional<std::string> text) {
    return non_blank(std::move(text));
}
inline std::optional<std::int64_t> parse_local_datetime(std::optional<std::int64_t> earlier,
                                                        std::string_view text) {
    return known_or_stored_time(earlier, text);
}

}  // namespace vam
