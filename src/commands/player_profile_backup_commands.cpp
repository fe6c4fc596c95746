/*
 * Serves the player profile backup pages by joining three things: archives on disk, their rows in
 * the database, and the live profile files in an installation's map folders. Backing up,
 * restoring, checking, deleting and measuring each have a synchronous helper that a thin coroutine
 * hands to blocking, while short queries go through with_db. The helpers that touch files take the
 * database lock in short scopes, so it is not held while archives are written, unpacked or
 * removed. Files come before rows: a row is saved after its archive exists, marked restored after
 * the profile is in place, and deleted after the archive is gone.
 */
#include "commands/player_profile_backup_commands.hpp"

#include <cerrno>
#include <fstream>

#include "commands/backup_commands.hpp"
#include "commands/cmdline_commands/support.hpp"
#include "database/backup_settings.hpp"
#include "database/profiles.hpp"
#include "logging/log.hpp"
#include "model/error_text.hpp"
#include "platform/os_error.hpp"
#include "services/player_profile_backup_service.hpp"
#include "utils/atomic_write.hpp"
#include "utils/install_paths.hpp"
#include "utils/path_component.hpp"
#include "utils/zip_archive.hpp"

namespace vam::commands::player_profile_backup_commands {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlayerProfileBackupCommandsLog = kPlayerBackupCommandTarget;

// The configured map of the installation; a configuration that cannot be read is logged and
// names none.
std::optional<std::string> configured_map(const std::string& install_path, std::string_view label) {
    // The configuration is loaded anew on every call, so a map changed since the last command is
    // picked up. Callers cannot tell an unreadable configuration from one that names no map; both
    // arrive as an empty optional.
    auto config = load_cmdline_config(install_path);
    if (!config.ok()) {
        // Two log calls, because an empty label in the second format would leave a double space in
        // the message.
        if (label.empty())
            VAM_LOG_WARN(kPlayerProfileBackupCommandsLog,
                         "[PLAYER_BACKUP] Could not read command line config: {}", config.error());
        else
            VAM_LOG_WARN(kPlayerProfileBackupCommandsLog,
                         "[PLAYER_BACKUP] {} Could not read command line config: {}", label, config.error());
        return std::nullopt;
    }
    // May be a set but empty string, so callers that build a path from it must test for emptiness
    // as well, as target_map does.
    return config->map_argument;
}

// The map a backup is put back into or looked for: the installation's configured map, else the
// one the backup was taken on.
std::optional<std::string> target_map(const std::string& install_path, const PlayerProfileBackup& backup) {
    auto map = configured_map(install_path, "");
    // An empty string counts as no map at either step. With "" configured and "MapA" in the backup
    // the answer is "MapA"; with both empty there is none, and the callers report an error instead
    // of using the parent folder itself.
    if (map && !map->empty()) return map;
    if (backup.map_name && !backup.map_name->empty()) return backup.map_name;
    return std::nullopt;
}

// The guard is local, so the lock is free again once the row has been returned by value. Callers
// can then do slow file work and take the lock a second time for their final update. A failed lock
// is passed on without the prefix, which belongs to the query alone.
Result<PlayerProfileBackup> read_backup(DbConn& db, std::int64_t id) {
    VAM_TRY(auto guard, db.lock_db());
    return with_prefix(database::get_player_profile_backup_by_id(*guard, id), "Backup not found: ");
}

// The error_code overload keeps a file system error from throwing. A path that cannot be examined
// therefore counts as missing.
bool exists_quietly(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Runs in a fixed order: check the request, read the backups directory, work out the map, write
// the archive, save the row. Each step returns on failure, so a refused request touches no file
// and a failed archive gets no row.
Result<PlayerProfileBackup> backup_now(DbConn& db, const CreatePlayerBackupRequest& r) {
    auto eosid = normalize_eosid(r.player_eosid);
    // From here on the normalized id is used, in the job and in the log; the raw request value
    // appears only in this error.
    if (!eosid) return invalid_eosid_error(r.player_eosid, r.player_name);
    if (!utils::is_single_path_component(r.profile_uuid))
        return err("Invalid profile UUID '" + r.profile_uuid + "': it must be a single plain name");
    if (!utils::is_single_path_component(r.backup_type))
        return err("Invalid backup type '" + r.backup_type + "': it must be a single plain name");

    PlayerBackupJob job;
    job.caller = PlayerBackupCaller::Command;
    // The request built here exists only to get the usual profile tag for the log lines; its last
    // field plays no part in this backup and stays empty.
    job.label =
        backup_commands::profile_tag(CreateBackupRequest{r.profile_uuid, r.profile_name, r.install_path, {}});
    job.profile_uuid = r.profile_uuid;
    job.player_eosid = *eosid;
    job.player_name = r.player_name;
    job.backup_type = r.backup_type;
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog,
                 "[PLAYER_BACKUP] {} Starting player profile backup for {} ({})", job.label, r.player_name,
                 job.player_eosid);
    {
        // This scope ends the lock before the archive is written, so other commands can use the
        // database meanwhile. The checks are written out instead of using VAM_TRY because both
        // failures are logged with the job's label first.
        auto guard = db.lock_db();
        if (!guard.ok()) {
            VAM_LOG_ERROR(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] {} {}", job.label, guard.error());
            return err(guard.take_error());
        }
        auto dir = database::read_backups_directory(**guard);
        if (!dir.ok()) {
            VAM_LOG_ERROR(kPlayerProfileBackupCommandsLog,
                          "[PLAYER_BACKUP] {} Failed to get backups directory: {}", job.label, dir.error());
            return prefixed("Failed to get backups directory: ", dir.error());
        }
        job.backups_directory = std::move(*dir);
    }
    // A missing map does not stop the backup here; the job goes on with an empty map_name, and the
    // label puts this server's tag on the warning.
    job.map_name = configured_map(r.install_path, job.label);
    job.saved_arks = utils::saved_arks_dir(r.install_path);
    // Lets the archive step ask for the map again later. It holds its own copy of the install
    // path, not a reference into the request, and loads the file on each call. Unlike
    // configured_map it logs nothing and turns an empty map into no value.
    job.reread_map = [install = r.install_path]() -> std::optional<std::string> {
        auto config = load_cmdline_config(install);
        if (config.ok() && config->map_argument && !config->map_argument->empty())
            return config->map_argument;
        return std::nullopt;
    };

    // An error leaves the function here, before the row is saved, so the table gains no entry for
    // an archive that was not written.
    VAM_TRY(auto archive, write_player_backup_archive(job));
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] {} Backup completed: {} ({})", job.label,
                 archive.path.filename().string(),
                 backup_commands::format_file_size(static_cast<std::uint64_t>(archive.size_bytes)));
    return save_player_backup_record(db, job, archive);
}

// Writes the entry beside the destination and puts it in place only when it read back whole, so
// a damaged archive never leaves a half-written profile.
Status extract_profile(const utils::ZipArchive& archive, std::size_t index, const fs::path& dest) {
    const fs::path temp = utils::temp_path_for(dest);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return prefixed("Failed to create destination file: ", platform::os_error_text(errno));
    // The entry arrives in pieces, so a large profile is never held in memory whole. An error
    // returned from the callback, such as a full disk, becomes the result of read_entry.
    auto copied = archive.read_entry(index, [&](std::string_view piece) -> Status {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) return err(platform::os_error_text(errno));
        return {};
    });
    // Closing flushes what is still buffered, so a write can fail as late as here; the stream is
    // tested again below for that reason. The file must also be closed before the rename, since
    // Windows may refuse to move an open file.
    out.close();
    std::error_code ec;
    if (copied.ok() && !out) copied = err(platform::os_error_text(errno));
    // The rename replaces an existing profile in one step, and it is reached only when reading and
    // writing both succeeded. Until then the destination keeps its old content.
    if (copied.ok()) fs::rename(temp, dest, ec);
    if (!copied.ok() || ec) {
        fs::remove(temp, ec);
        return prefixed("Failed to extract profile: ",
                        copied.ok() ? platform::os_error_text(ec) : copied.error());
    }
    return {};
}

// Everything that can be checked beforehand is checked before the live profile is replaced, and
// the row is marked last. If that final update fails, the caller gets an error although the
// profile is already restored.
Result<std::string> restore_now(DbConn& db, const RestorePlayerProfileRequest& r) {
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog,
                 "[PLAYER_BACKUP] Restoring player profile from backup ID: {}", r.backup_id);
    VAM_TRY(auto backup, read_backup(db, r.backup_id));
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Restoring profile for {} ({})",
                 backup.player_name, backup.player_eosid);
    if (!exists_quietly(backup.backup_path)) return err("Backup file not found: " + backup.backup_path);
    auto map = target_map(r.install_path, backup);
    if (!map) return err("Cannot determine map name for restore");
    const fs::path dir = utils::saved_arks_dir(r.install_path) / *map;
    // The map folder must already exist; it is not created. For map "MapA" and file
    // "123.arkprofile" the target is MapA/123.arkprofile below the saved arks folder.
    if (!exists_quietly(dir)) return err("Destination directory not found: " + dir.string());

    const fs::path dest = dir / backup.arkprofile_filename;
    if (exists_quietly(dest)) {
        const fs::path safety = dir / (backup.arkprofile_filename + ".safety_backup");
        std::error_code ec;
        // There is one safety copy per profile. A second restore overwrites it with the file the
        // first one put in place, so the state before the first restore is then gone. If the copy
        // fails, the restore stops with the live file unchanged.
        fs::copy_file(dest, safety, fs::copy_options::overwrite_existing, ec);
        if (ec) return prefixed("Failed to create safety backup: ", platform::os_error_text(ec));
        VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Created safety backup: {}",
                     safety.string());
    }

    // Opened once only to get the system's own reason, such as denied access, before the archive
    // reader reports in its own words.
    if (!std::ifstream(backup.backup_path, std::ios::binary))
        return prefixed("Failed to open backup file: ", platform::os_error_text(errno));
    auto archive = utils::ZipArchive::open_file(backup.backup_path);
    if (!archive.ok()) return prefixed("Failed to read backup archive: ", archive.error());
    // The filter counts only the entry that will be written, so other content of the archive does
    // not use up the budget.
    VAM_TRY_VOID(with_prefix(utils::check_unpack_budget(*archive, dir,
                                                        [&](const utils::ZipEntryInfo& e) {
                                                            return e.name == backup.arkprofile_filename;
                                                        }),
                             "Failed to restore profile: "));
    // Both paths are tested because the temporary file is written first and then renamed; a link
    // on the way to either would take the write out of the installation. This has to stay ahead of
    // extract_profile.
    if (utils::link_below(utils::saved_arks_dir(r.install_path), dest) ||
        utils::link_below(utils::saved_arks_dir(r.install_path), utils::temp_path_for(dest)))
        return err("Failed to restore profile: " + dest.string() + " lies behind a link in the installation");
    bool restored = false;
    // The loop ends at the first match, so of two entries with the same name the earlier one is
    // restored. The full entry name must equal the stored file name; one inside a folder of the
    // archive does not match.
    for (std::size_t i = 0; i < archive->entry_count() && !restored; ++i) {
        auto entry = archive->entry(i);
        if (!entry.ok()) return prefixed("Failed to read archive entry: ", entry.error());
        if (entry->name != backup.arkprofile_filename) continue;
        VAM_TRY_VOID(extract_profile(*archive, i, dest));
        VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Restored profile to: {}",
                     dest.string());
        restored = true;
    }
    if (!restored) return err("Profile file " + backup.arkprofile_filename + " not found in backup archive");

    {
        VAM_TRY(auto guard, db.lock_db());
        VAM_TRY_VOID(with_prefix(database::mark_player_backup_restored(*guard, r.backup_id),
                                 kFailedToUpdateBackupRecord));
    }
    return "Successfully restored " + backup.player_name + " profile to " + dest.string();
}

// Looks for the live profile in the installation, not for the backup archive. It picks the map
// through target_map just as restore_now does, so true means that a restore would replace a file.
// A missing map folder gives false, but an undetermined map is an error.
Result<bool> check_now(DbConn& db, std::int64_t backup_id, const std::string& install_path) {
    VAM_LOG_DEBUG(kPlayerProfileBackupCommandsLog,
                  "[PLAYER_BACKUP] Checking if profile exists for backup ID: {}", backup_id);
    VAM_TRY(auto backup, read_backup(db, backup_id));
    auto map = target_map(install_path, backup);
    if (!map) return err("Cannot determine map name");
    return exists_quietly(utils::saved_arks_dir(install_path) / *map / backup.arkprofile_filename);
}

Result<std::string> delete_now(DbConn& db, std::int64_t backup_id) {
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Deleting backup ID: {}", backup_id);
    VAM_TRY(auto backup, read_backup(db, backup_id));
    // An archive that is already gone is no error, so a row left without its file can still be
    // deleted.
    if (exists_quietly(backup.backup_path)) {
        std::error_code ec;
        fs::remove(backup.backup_path, ec);
        // Returning here keeps the row, so the backup stays listed and the deletion can be tried
        // again.
        if (ec) return prefixed("Failed to delete backup file: ", platform::os_error_text(ec));
        VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Deleted backup file: {}",
                     backup.backup_path);
    }
    {
        VAM_TRY(auto guard, db.lock_db());
        VAM_TRY_VOID(with_prefix(database::delete_player_profile_backup_row(*guard, backup_id),
                                 "Failed to delete backup record: "));
    }
    return "Successfully deleted backup for " + backup.player_name;
}

// No uuid means the totals over all servers; a uuid limits them to one profile. An empty string is
// still a set value and does not select the global totals.
Result<std::vector<ipc::PlayerBackupStorageUsage>> usage_now(DbConn& db,
                                                             const std::optional<std::string>& uuid) {
    if (!uuid) VAM_LOG_DEBUG(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Getting global storage usage");
    // Held to the end of the function, since both the name lookup for the log and the query use
    // the connection. That is why the log line for a single profile comes after the lock and the
    // global one before it.
    VAM_TRY(auto guard, db.lock_db());
    if (uuid)
        VAM_LOG_DEBUG(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Getting storage usage for [{}] ({})",
                      database::get_profile_name(*guard, *uuid), *uuid);
    VAM_TRY(auto rows,
            with_prefix(database::get_player_backup_usage(*guard, uuid), "Failed to get storage usage: "));
    std::vector<ipc::PlayerBackupStorageUsage> out;
    out.reserve(rows.size());
    for (auto& row : rows)
        out.push_back({std::move(row.player_eosid), std::move(row.player_name), row.total_size_bytes,
                       row.backup_count});
    return out;
}

}  // namespace

[[nodiscard]] awaitable<Result<PlayerProfileBackup>> backup_player_profile(
    Db db, CreatePlayerBackupRequest request) {
    // The handle and the request are copied into the job, so it holds no reference to the
    // coroutine's own parameters. The other blocking calls below follow the same pattern.
    co_return co_await blocking([db, request] { return backup_now(*db, request); });
}

[[nodiscard]] awaitable<Result<std::string>> restore_player_profile(Db db,
                                                                    RestorePlayerProfileRequest request) {
    co_return co_await blocking([db, request] { return restore_now(*db, request); });
}

[[nodiscard]] awaitable<Result<std::vector<PlayerProfileBackup>>> list_player_profile_backups(
    Db db, std::string profile_uuid, std::string player_eosid) {
    // Here the work is a query and nothing else, so the connection is held for all of it, unlike
    // the commands that also touch files. The profile uuid serves only the log line; the query
    // filters by player alone.
    co_return co_await with_db(
        db.ptr,
        [profile_uuid, player_eosid](database::Connection& c) -> Result<std::vector<PlayerProfileBackup>> {
            VAM_LOG_DEBUG(kPlayerProfileBackupCommandsLog,
                          "[PLAYER_BACKUP] Listing backups for player {} on [{}] ({})", player_eosid,
                          database::get_profile_name(c, profile_uuid), profile_uuid);
            return with_prefix(database::get_player_backups_by_eosid(c, player_eosid),
                               "Failed to get player backups: ");
        });
}

[[nodiscard]] awaitable<Result<bool>> check_player_profile_exists(Db db, std::int64_t backup_id,
                                                                  std::string install_path) {
    co_return co_await blocking(
        [db, backup_id, install_path] { return check_now(*db, backup_id, install_path); });
}

[[nodiscard]] awaitable<Result<std::string>> delete_player_profile_backup(Db db, std::int64_t backup_id) {
    co_return co_await blocking([db, backup_id] { return delete_now(*db, backup_id); });
}

[[nodiscard]] awaitable<Result<std::vector<ipc::PlayerBackupStorageUsage>>> get_player_backup_storage_usage(
    Db db, std::string profile_uuid) {
    // The string becomes a set optional for the call, which selects the totals of this one
    // profile.
    co_return co_await blocking([db, profile_uuid] { return usage_now(*db, profile_uuid); });
}

[[nodiscard]] awaitable<Result<std::vector<ipc::PlayerBackupStorageUsage>>>
get_global_player_backup_storage_usage(Db db) {
    co_return co_await blocking([db] { return usage_now(*db, std::nullopt); });
}

[[nodiscard]] awaitable<Result<std::vector<std::string>>> get_player_profile_excluded_servers(Db db) {
    VAM_LOG_DEBUG(kPlayerProfileBackupCommandsLog,
                  "[PLAYER_BACKUP] Getting excluded servers for player profile backups");
    co_return co_await with_db(
        db.ptr, [](database::Connection& c) { return database::read_player_profile_excluded_uuids(c); });
}

[[nodiscard]] awaitable<Status> set_player_profile_excluded_servers(Db db,
                                                                    std::vector<std::string> excluded_uuids) {
    std::string listed;
    // Builds the list for the log only: two ids a and b give "a", "b", and an empty list shows as
    // []. What is stored is the vector itself.
    for (const auto& uuid : excluded_uuids) listed += (listed.empty() ? "\"" : ", \"") + uuid + "\"";
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog,
                 "[PLAYER_BACKUP] Setting excluded servers for player profile backups: [{}]", listed);
    // The vector given is handed over whole as the new list, so a caller who wants to add one
    // server must send the existing ids along with it.
    co_return co_await with_db(db.ptr, [excluded_uuids](database::Connection& c) {
        return database::write_player_profile_excluded_uuids(c, excluded_uuids);
    });
}

[[nodiscard]] awaitable<Result<bool>> is_profile_excluded_from_player_profile_backup(
    Db db, std::string profile_uuid) {
    co_return co_await with_db(db.ptr, [profile_uuid](database::Connection& c) {
        VAM_LOG_DEBUG(kPlayerProfileBackupCommandsLog,
                      "[PLAYER_BACKUP] Checking if [{}] ({}) is excluded from player profile backups",
                      database::get_profile_name(c, profile_uuid), profile_uuid);
        return database::is_profile_excluded_from_player_backups(c, profile_uuid);
    });
}

Result<std::optional<std::uint64_t>> get_player_profile_periodic_backup_timing(
    ipc::State<PlayerProfileBackupService> service) {
    // Answered straight from the service, with no database access and no coroutine.
    return service->next_periodic_backup();
}

Status reschedule_player_profile_periodic_backup(ipc::State<PlayerProfileBackupService> service,
                                                 std::uint64_t new_interval_minutes) {
    // The number is passed on unchecked, 0 included, and the reply is success once the call
    // returns.
    service->reschedule_periodic_backup(new_interval_minutes);
    return {};
}

[[nodiscard]] awaitable<Result<std::string>> run_player_profile_cleanup(
    ipc::State<PlayerProfileCleanupService> cleanup_service) {
    VAM_LOG_INFO(kPlayerProfileBackupCommandsLog, "[PLAYER_BACKUP] Manual cleanup triggered");
    // The service handle is copied into the job, and the text of the reply comes from the clean-up
    // itself.
    co_return co_await blocking([cleanup_service] { return cleanup_service->run_manual_cleanup(); });
}

}  // namespace vam::commands::player_profile_backup_commands
