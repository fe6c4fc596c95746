#pragma once
// The backup pages' commands: server backups (make, list, restore, delete, open), the backup
// settings, and the game-log clean-up service. The archive itself is in backup_commands/archive.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/backup_commands/archive.hpp"
#include "database/backup_settings.hpp"
#include "database/db_conn.hpp"
#include "ipc/command.hpp"
#include "services/log_cleanup_service.hpp"

namespace vam::commands::backup_commands {

using CleanupService = ipc::State<LogCleanupService>;
using Db = ipc::State<DbConn>;

// ---- Server backups. Names from the page (profile UUID, backup file name) must be plain names.
awaitable<Result<BackupInfo>> create_server_backup(Db db, CreateBackupRequest request);
// Newest first by creation time; only the folder's own .zip files.
awaitable<Result<std::vector<BackupInfo>>> list_server_backups(Db db, std::string profile_uuid);
// Each entry is written beside its destination, checked, then put in place, so a damaged entry
// leaves the old file. The two server INIs go to the staged copies as well, which the next start
// would otherwise copy over them.
awaitable<Status> restore_server_backup(Db db, std::string profile_uuid, std::string backup_filename,
                                        std::string install_path, std::optional<std::string> restore_scope);
awaitable<Status> delete_server_backup(Db db, std::string profile_uuid, std::string backup_filename);
// Opens the archive with the desktop's application for ZIP files, not waiting for it.
awaitable<Status> open_backup_file(std::string file_path);

// ---- Backup settings.
awaitable<Status> set_compression_enabled(Db db, bool enabled);
awaitable<Result<bool>> get_compression_enabled(Db db);
awaitable<Status> set_backup_scope_settings(Db db, bool config_files, bool saved_arks, bool save_games);
awaitable<Result<BackupScopeSettings>> get_backup_scope_settings(Db db);
awaitable<Result<database::BackupSettings>> get_backup_settings_all(Db db);
awaitable<Result<std::vector<std::string>>> get_excluded_profile_uuids(Db db);
awaitable<Status> set_excluded_profile_uuids(Db db, std::vector<std::string> excluded_uuids);
awaitable<Result<bool>> is_profile_excluded_from_backup(Db db, std::string profile_uuid);

awaitable<Status> start_log_cleanup_service(CleanupService service);
Result<void> stop_log_cleanup_service(CleanupService service);
Result<bool> get_log_cleanup_service_status(CleanupService service);
// Stores the settings, then stops the service or (re)starts it with them.
awaitable<Status> set_log_cleanup_settings(bool enabled, std::uint32_t retention_days, ipc::State<DbConn> db,
                                           CleanupService service);
awaitable<Result<std::uint64_t>> run_manual_log_cleanup(CleanupService service);

}  // namespace vam::commands::backup_commands
