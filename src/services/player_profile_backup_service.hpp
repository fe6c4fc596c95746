#pragma once
// Player profile backups: one player's profile file of a server's current map copied into a ZIP
// archive with a metadata entry, under <backups directory>/player_profiles/<profile uuid>/<EOS id>/,
// with one row in `player_profile_backups`. The steps that find, read and archive the file are
// shared by the page's command (which logs them) and the automatic backups (which do not); the
// service object owns the automatic backups' own database connection.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "database/db_conn.hpp"
#include "database/player_profile_backups.hpp"
#include "ipc/command.hpp"
#include "platform/shared_read.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/setup_context.hpp"

namespace vam {

// The command's log lines carry its module's target, also where these shared steps write them.
inline constexpr const char* kPlayerBackupCommandTarget = "commands::player_profile_backup_commands";

// An EOS id in its one form: 32 lowercase hexadecimal characters. Accepts the id quoted, bracketed,
// padded, in capitals, or behind "UniqueNetId:", "EOS:" or any text ending in a colon.
std::optional<std::string> normalize_eosid(std::string_view text);

// Which routine runs the shared steps: the page's command logs each step and words a few failures
// its own way; the automatic backups log nothing.
enum class PlayerBackupCaller { Command, Service };

// The installation's map name from its command-line configuration (none when it names none).
using MapNameReader = std::function<Result<std::optional<std::string>>(const std::string& install_path)>;

// The one file of the search folder (the map's folder, or SavedArks itself without a map) whose
// name is the EOS id, letters in any case, with the extension "arkprofile"; its path carries the
// name as found on disk. `reread_map` (the command's) is asked for a map when none was given.
Result<std::filesystem::path> find_player_profile_file(
    const std::filesystem::path& saved_arks, const std::optional<std::string>& map_name,
    const std::string& eosid, const std::string& player_name, PlayerBackupCaller caller,
    const std::function<std::optional<std::string>()>& reread_map = {});

// Opens the profile file while the running server holds it: with every sharing allowed, and after
// a permission error once more without delete sharing.
Result<std::unique_ptr<platform::SharedReadFile>> open_player_profile_file(const std::filesystem::path& path,
                                                                           PlayerBackupCaller caller);

struct PlayerBackupJob {
    PlayerBackupCaller caller = PlayerBackupCaller::Service;
    std::string label;  // the command's "[PROFILE: name (uuid)]"
    std::string profile_uuid;
    std::string player_eosid;  // normalised
    std::string player_name;
    std::string backup_type;
    std::string backups_directory;
    std::filesystem::path saved_arks;
    std::optional<std::string> map_name;
    std::function<std::optional<std::string>()> reread_map;
};

struct PlayerBackupArchive {
    std::filesystem::path path;
    std::string entry_name;  // the profile file's name on disk
    std::int64_t size_bytes = 0;
};

// Finds the profile file and writes its archive (the command logs its completion with the size). The archive
// is created exclusively: a name already taken (a second backup of the same type in the same second) gets
// "_2", "_3", ... before
// ".zip". On failure no file of this call is left.
Result<PlayerBackupArchive> write_player_backup_archive(const PlayerBackupJob& job);

// Inserts the archive's row under the connection's lock and answers the new record; on failure the
// archive goes too, so no archive is ever left without its row. Fails with "Database lock error: "
// or "Failed to save backup record: " and the cause.
Result<database::PlayerProfileBackup> save_player_backup_record(DbConn& db, const PlayerBackupJob& job,
                                                                const PlayerBackupArchive& archive);

class PlayerProfileBackupService : public std::enable_shared_from_this<PlayerProfileBackupService> {
  public:
    PlayerProfileBackupService(std::shared_ptr<DbConn> db, ipc::AppHandle app, MapNameReader read_map);

    // One backup of a player of a server profile. Without a usable EOS id the player is looked up
    // by name in the stored players (that server first, then any). An empty backups directory puts
    // the archive under the working directory's "player_profiles".
    awaitable<Status> create_player_backup(std::string profile_uuid, std::string player_name,
                                           std::string backup_type, std::optional<std::string> player_eosid);

    const std::shared_ptr<DbConn>& db() const { return db_; }

  private:
    Result<PlayerBackupJob> prepare_job(const std::string& profile_uuid, const std::string& player_name,
                                        const std::string& backup_type,
                                        const std::optional<std::string>& player_eosid);

    std::shared_ptr<DbConn> db_;
    ipc::AppHandle app_;
    MapNameReader read_map_;
};

// Opens the service's own connection (start-up ends when it cannot be opened) and registers it.
void build_player_profile_backup_service(SetupContext& ctx, MapNameReader read_map);

}  // namespace vam
