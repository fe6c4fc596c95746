#pragma once
// The player profile backup pages' commands: one player's profile backed up by hand, restored
// after a safety copy of the current file, listed, checked and deleted; the space the backups
// take; and the servers whose players are not backed up automatically.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/db_conn.hpp"
#include "database/player_profile_backups.hpp"
#include "ipc/command.hpp"
#include "model/alert_discord_player_backup_requests.hpp"
#include "model/result_bodies.hpp"
#include "services/player_profile_backup_service.hpp"
#include "services/player_profile_cleanup_service.hpp"

namespace vam::commands::player_profile_backup_commands {

using Db = ipc::State<DbConn>;
using database::PlayerProfileBackup;

// The profile UUID and the backup type name a folder and begin a file name, so each must be one
// plain name.
[[nodiscard]] awaitable<Result<PlayerProfileBackup>> backup_player_profile(Db db,
                                                                           CreatePlayerBackupRequest request);
// Into the map folder of the installation's configured map (else the backup's map); the current
// file is first copied beside itself with ".safety_backup" added.
[[nodiscard]] awaitable<Result<std::string>> restore_player_profile(Db db,
                                                                    RestorePlayerProfileRequest request);
// Every backup of the EOS id as stored (exact), from every server, newest first.
[[nodiscard]] awaitable<Result<std::vector<PlayerProfileBackup>>> list_player_profile_backups(
    Db db, std::string profile_uuid, std::string player_eosid);
[[nodiscard]] awaitable<Result<bool>> check_player_profile_exists(Db db, std::int64_t backup_id,
                                                                  std::string install_path);
// The archive, then the row; the player's folder stays.
[[nodiscard]] awaitable<Result<std::string>> delete_player_profile_backup(Db db, std::int64_t backup_id);

[[nodiscard]] awaitable<Result<std::vector<ipc::PlayerBackupStorageUsage>>> get_player_backup_storage_usage(
    Db db, std::string profile_uuid);
[[nodiscard]] awaitable<Result<std::vector<ipc::PlayerBackupStorageUsage>>>
get_global_player_backup_storage_usage(Db db);
[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_player_profile_excluded_servers(Db db);
// Stored as given: order and duplicates kept, nothing checked.
[[nodiscard]] awaitable<Status> set_player_profile_excluded_servers(Db db,
                                                                    std::vector<std::string> excluded_uuids);
// Exact comparison: letter case counts.
[[nodiscard]] awaitable<Result<bool>> is_profile_excluded_from_player_profile_backup(
    Db db, std::string profile_uuid);

// ---- The automatic backups' schedule and the clean-up.
// The next periodic cycle, milliseconds since 1970; null while periodic backups are off.
Result<std::optional<std::uint64_t>> get_player_profile_periodic_backup_timing(
    ipc::State<PlayerProfileBackupService> service);
// The next cycle that many minutes from now (0: at the next check); the interval setting stays.
Status reschedule_player_profile_periodic_backup(ipc::State<PlayerProfileBackupService> service,
                                                 std::uint64_t new_interval_minutes);
// Replies once the whole clean-up has run.
[[nodiscard]] awaitable<Result<std::string>> run_player_profile_cleanup(
    ipc::State<PlayerProfileCleanupService> cleanup_service);

}  // namespace vam::commands::player_profile_backup_commands
