/*
 * Copies the server's live log to a time-stamped file beside it, prunes aged copies, then deletes
 * the live log. The copy takes over the log's write time and the pruning compares that time with a
 * cutoff, so the two functions must agree on which time counts. A failed step is logged under the
 * start command's module and the next step still runs.
 */
#include "commands/server_management/log_backup.hpp"

#include "logging/log.hpp"
#include "platform/local_time.hpp"
#include "platform/os_error.hpp"
#include "utils/install_paths.hpp"

namespace vam::commands::server_management {

namespace fs = std::filesystem;

namespace {

constexpr const char* kServerManagementLogBackupLog = "commands::server_management::start";

std::string log_backup_prefix(const std::string& name, const std::string& uuid) {
    return "[SERVER][START] [" + name + " (" + uuid + ")] ";
}

}  // namespace

void backup_server_log(const std::string& install_path, const std::string& profile_name,
                       const std::string& profile_uuid) {
    const auto logs = utils::logs_dir(install_path);
    const auto log = logs / "ShooterGame.log";
    std::error_code ec;
    (void)fs::status(log, ec);
    // A missing log ends the call here, so old backups are pruned only on starts that find a log
    // to save.
    if (ec || !fs::exists(log, ec)) return;
    const auto p = log_backup_prefix(profile_name, profile_uuid);

    const auto stamp =
        platform::format_tm(platform::to_local_tm(std::chrono::system_clock::now()), "%Y-%m-%d_%H%M%S");
    const auto backup = logs / ("ShooterGame_" + stamp + ".log");
    // The stamp resolves to one second: a second backup within the same second gets the same name
    // and replaces the first instead of failing.
    fs::copy_file(log, backup, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        // The copy keeps the log's own time, so a backup ages from the last write to the log it saved.
        const auto written = fs::last_write_time(log, ec);
        if (!ec) fs::last_write_time(backup, written, ec);
    }
    // Also set when only the write time could not be read or carried over; the copy itself then
    // exists, but ages from its own creation.
    if (ec)
        VAM_LOG_WARN(kServerManagementLogBackupLog, "{}Failed to backup ShooterGame.log: {}", p,
                     platform::os_error_text(ec));
    else
        VAM_LOG_INFO(kServerManagementLogBackupLog, "{}Backed up ShooterGame.log to {}", p, backup.string());

    if (auto cleaned = cleanup_old_log_backups(logs, kLogBackupRetentionDays); !cleaned.ok())
        VAM_LOG_WARN(kServerManagementLogBackupLog, "{}Failed to cleanup old log backups: {}", p,
                     cleaned.error());

    // remove() resets ec, so an earlier copy error is not reported again here.
    fs::remove(log, ec);
    if (ec)
        VAM_LOG_WARN(
            kServerManagementLogBackupLog,
            "{}Failed to delete ShooterGame.log: {} \xE2\x80\x94 stale log may cause status detection issues",
            p, platform::os_error_text(ec));
    else
        VAM_LOG_DEBUG(kServerManagementLogBackupLog, "{}Cleared ShooterGame.log for fresh status detection",
                      p);
}

Status cleanup_old_log_backups(const fs::path& logs_dir, int retention_days, fs::file_time_type now) {
    // With 14 days the cutoff lies 336 hours before now. A file written exactly at the cutoff is
    // kept.
    const auto cutoff = now - std::chrono::hours(24) * retention_days;
    std::error_code ec;
    fs::directory_iterator it(logs_dir, ec);
    if (ec) return err("Failed to read logs directory: " + platform::os_error_text(ec));
    int count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // The underscore in the prefix keeps the live ShooterGame.log out of the clean-up.
        if (name.rfind("ShooterGame_", 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".log") != 0)
            continue;
        std::error_code mec;
        const auto written = fs::last_write_time(it->path(), mec);
        // A file whose time cannot be read is kept, since its age is unknown.
        if (mec || written >= cutoff) continue;
        std::error_code rec;
        fs::remove(it->path(), rec);
        if (rec) {
            VAM_LOG_WARN(kServerManagementLogBackupLog,
                         "[SERVER][START] Failed to delete old log backup {}: {}", name,
                         platform::os_error_text(rec));
            // One file that cannot be deleted neither stops the walk nor enters the count; the
            // function still returns success.
            continue;
        }
        ++count;
        VAM_LOG_DEBUG(kServerManagementLogBackupLog, "[SERVER][START] Deleted old log backup: {}", name);
    }
    if (count > 0)
        VAM_LOG_INFO(kServerManagementLogBackupLog,
                     "[SERVER][START] Cleaned up {} old log backup(s) older than {} days", count,
                     retention_days);
    return {};
}

}  // namespace vam::commands::server_management
