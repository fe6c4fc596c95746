#pragma once
// The server log is saved and cleared before every start, so that a log left from the previous run
// cannot make the new start look finished at once. Saved logs older than the retention are removed.
#include <chrono>
#include <filesystem>
#include <string>

#include "runtime/result.hpp"

namespace vam::commands::server_management {

inline constexpr int kLogBackupRetentionDays = 14;

// "ShooterGame_<local %Y-%m-%d_%H%M%S>.log" in the logs folder, keeping the log's last-write time;
// then the clean-up, then the log is deleted. Reports only in the log; nothing stops the start.
void backup_server_log(const std::string& install_path, const std::string& profile_name,
                       const std::string& profile_uuid);
// Deletes the "ShooterGame_*.log" files of the folder last written before now minus the retention.
Status cleanup_old_log_backups(
    const std::filesystem::path& logs_dir, int retention_days,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace vam::commands::server_management
