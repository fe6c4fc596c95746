#pragma once
// The backup pages' commands: server backups (make, list, restore, delete, open), the backup
// settings, the automated backups, the backup clean-up and the game-log clean-up services. The
// archive itself is written by services/backup_archive.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/backup_settings.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "ipc/long_work.hpp"
#include "model/backup_settings.hpp"
#include "services/automated_backup_service.hpp"
#include "services/backup_archive.hpp"
#include "services/backup_cleanup_service.hpp"
#include "services/log_cleanup_service.hpp"

namespace vam::commands::backup_commands {

// The replies of the automated backup commands are model records.
using vam::AutomatedBackupSettings;
using vam::BackupTimingStatus;

// The archive writer serves the automated backups too, so it lives with the services.
using backups::BackupInfo;
using backups::BackupScopeSettings;
using backups::create_backup;
using backups::ensure_profile_backup_dir;
using backups::format_file_size;
using backups::kLogTarget;
using backups::profile_backup_dir;
using backups::profile_tag;
using backups::saved_arks_file_is_kept;
using backups::saved_arks_folder_matches;

using CleanupService = ipc::State<LogCleanupService>;
using BackupCleanup = ipc::State<BackupCleanupService>;
using AutomatedBackups = ipc::State<AutomatedBackupService>;
using Db = ipc::State<DbConn>;

// ---- Server backups. Names from the page (profile UUID, backup file name) must be plain names.
[[nodiscard]] awaitable<Result<BackupInfo>> create_server_backup(Db db, CreateBackupRequest request,
                                                                 ipc::HeldWork work);
// Newest first by creation time; only the folder's own .zip files.
[[nodiscard]] awaitable<Result<std::vector<BackupInfo>>> list_server_backups(Db db, std::string profile_uuid);
// Each entry is written beside its destination, checked, then put in place, so a damaged entry
// leaves the old file. The two server INIs go to the staged copies as well, which the next start
// would otherwise copy over them. Only into the profile's own installation (`install_path` must
// name it) and only while its server is stopped.
[[nodiscard]] awaitable<Status> restore_server_backup(Db db, std::string profile_uuid,
                                                      std::string backup_filename, std::string install_path,
                                                      std::optional<std::string> restore_scope,
                                                      ipc::HeldWork work);
[[nodiscard]] awaitable<Status> delete_server_backup(Db db, std::string profile_uuid,
                                                     std::string backup_filename);
// Opens the archive with the desktop's application for ZIP files, not waiting for it.
[[nodiscard]] awaitable<Status> open_backup_file(std::string file_path);

// ---- Backup settings.
[[nodiscard]] awaitable<Status> set_compression_enabled(Db db, bool enabled);
[[nodiscard]] awaitable<Result<bool>> get_compression_enabled(Db db);
[[nodiscard]] awaitable<Status> set_backup_scope_settings(Db db, bool config_files, bool saved_arks,
                                                          bool save_games);
[[nodiscard]] awaitable<Result<BackupScopeSettings>> get_backup_scope_settings(Db db);
[[nodiscard]] awaitable<Result<database::BackupSettings>> get_backup_settings_all(Db db);
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_excluded_profile_uuids(Db db);
[[nodiscard]] awaitable<Status> set_excluded_profile_uuids(Db db, std::vector<std::string> excluded_uuids);
[[nodiscard]] awaitable<Result<bool>> is_profile_excluded_from_backup(Db db, std::string profile_uuid);

// ---- Automated backups. The settings are stored first; with the switch on the service is then
// (re)started with them, with it off a running service is stopped.
[[nodiscard]] awaitable<Status> set_automated_backup_settings(bool enabled, std::string schedule_type,
                                                              std::string schedule_value, Db db,
                                                              AutomatedBackups service);
[[nodiscard]] awaitable<Result<AutomatedBackupSettings>> get_automated_backup_settings(
    Db db, AutomatedBackups service);
// The next run and the seconds until it (never negative) while the service runs with the switch on.
[[nodiscard]] awaitable<Result<BackupTimingStatus>> get_automated_backup_timing_status(
    Db db, AutomatedBackups service);
[[nodiscard]] awaitable<Status> start_automated_backup_service(AutomatedBackups service);
Result<void> stop_automated_backup_service(AutomatedBackups service);

// ---- Backup clean-up.
[[nodiscard]] awaitable<Status> start_backup_cleanup_service(BackupCleanup cleanup_service);
Result<void> stop_backup_cleanup_service(BackupCleanup cleanup_service);
Result<bool> get_backup_cleanup_service_status(BackupCleanup cleanup_service);
[[nodiscard]] awaitable<Result<database::BackupCleanupSettings>> get_backup_cleanup_settings(Db db);
// Stores the settings, then stops the service or (re)starts it with them.
[[nodiscard]] awaitable<Status> set_backup_cleanup_settings(bool enabled, std::uint32_t retention_days,
                                                            bool max_backup_count_enabled,
                                                            std::uint32_t max_backup_count, Db db,
                                                            BackupCleanup cleanup_service);
// The files deleted and the bytes freed, whether the service runs or not.
[[nodiscard]] awaitable<Result<Json>> run_manual_backup_cleanup(BackupCleanup cleanup_service);

// ---- Game-log clean-up.
[[nodiscard]] awaitable<Result<database::LogCleanupSettings>> get_log_cleanup_settings(Db db);
[[nodiscard]] awaitable<Status> start_log_cleanup_service(CleanupService service);
Result<void> stop_log_cleanup_service(CleanupService service);
Result<bool> get_log_cleanup_service_status(CleanupService service);
// Stores the settings, then stops the service or (re)starts it with them.
[[nodiscard]] awaitable<Status> set_log_cleanup_settings(bool enabled, std::uint32_t retention_days,
                                                         ipc::State<DbConn> db, CleanupService service);
[[nodiscard]] awaitable<Result<std::uint64_t>> run_manual_log_cleanup(CleanupService service);

}  // namespace vam::commands::backup_commands
