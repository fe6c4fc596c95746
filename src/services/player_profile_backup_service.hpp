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
#include "model/result_bodies.hpp"
#include "platform/shared_read.hpp"
#include "runtime/clock.hpp"
#include "runtime/periodic.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "services/server_control.hpp"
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

// The player's name in a join or leave line of the game log: before the game's id marker (after a
// time stamp's ": "), else the first bracket's content, else the first word that is neither a
// time stamp nor ends in ':'. Empty when the line has none.
std::string extract_player_name(std::string_view line);
// The id of the line's last "[UniqueNetId:" marker, else of its last "[EOS:" marker: the game
// writes its own after the name, which the player chooses.
std::optional<std::string> extract_eosid_from_log(std::string_view line);

class PlayerProfileBackupService : public std::enable_shared_from_this<PlayerProfileBackupService> {
  public:
    static constexpr std::chrono::seconds kCheckPeriod{30};

    PlayerProfileBackupService(std::shared_ptr<DbConn> db, ipc::AppHandle app,
                               std::shared_ptr<LaunchOptionsFile> launch_options,
                               std::shared_ptr<OnlinePlayers> online_players = nullptr);

    // Listens to the game log's join and leave lines and starts the periodic checks (the first at
    // once, then every check period) for the life of the program; tests stop them.
    void start();
    void stop();

    // One "rcon-game-log" payload: a join or leave of a server that is not excluded, with backups
    // and that kind switched on, starts one backup task; nothing waits for it.
    void on_game_log_event(const std::string& payload);
    void handle_connection_log(const std::string& profile_uuid, const std::string& log_content,
                               const std::string& backup_type);
    // One backup, its outcome pushed as "player-backup-created" or "player-backup-error".
    [[nodiscard]] awaitable<void> run_backup_task(std::string profile_uuid, std::string player_name,
                                                  std::string backup_type,
                                                  std::optional<std::string> player_eosid);
    // Keeps the time of the next periodic cycle and starts the cycle when it is due. An interval
    // of 0 counts as unreadable (30 minutes).
    void periodic_check(bool first);
    // Every online player of every server that is not excluded, one after the other.
    [[nodiscard]] awaitable<void> backup_all_online_players();

    // Milliseconds since 1970; none while periodic backups are off.
    std::optional<std::uint64_t> next_periodic_backup() const;
    // The next cycle `minutes` from now (0: at the next check); the interval setting stays.
    void reschedule_periodic_backup(std::uint64_t minutes);

    // Tests shorten the check period and fix the wall clock (milliseconds since 1970).
    std::chrono::milliseconds check_period = kCheckPeriod;
    Clock clock;

    // One backup of a player of a server profile. Without a usable EOS id the player is looked up
    // by name in the stored players (that server first, then any). An empty backups directory puts
    // the archive under the working directory's "player_profiles".
    [[nodiscard]] awaitable<Status> create_player_backup(std::string profile_uuid, std::string player_name,
                                                         std::string backup_type,
                                                         std::optional<std::string> player_eosid);

    const std::shared_ptr<DbConn>& db() const { return db_; }

  private:
    // The online players' list of every running server; none when it cannot be read or is empty.
    [[nodiscard]] awaitable<std::optional<Json>> online_servers_for_backup();
    // Backs up each player of one server's list; the count of backups made.
    [[nodiscard]] awaitable<std::size_t> back_up_server_players(const std::string& profile_uuid,
                                                                const std::string& profile_name,
                                                                const Json& players);
    Result<PlayerBackupJob> prepare_job(const std::string& profile_uuid, const std::string& player_name,
                                        const std::string& backup_type,
                                        const std::optional<std::string>& player_eosid);

    std::shared_ptr<DbConn> db_;
    ipc::AppHandle app_;
    std::shared_ptr<LaunchOptionsFile> launch_options_;  // the map of the installation
    std::shared_ptr<OnlinePlayers> online_players_;
    mutable std::mutex next_m_;  // never taken while the connection is held
    std::optional<std::uint64_t> next_periodic_backup_;
    LoopGeneration generation_;
    std::uint64_t listener_id_ = 0;
};

// Opens the service's own connection (start-up ends when it cannot be opened) and registers it.
// With the registered launch options file and online players.
void build_player_profile_backup_service(SetupContext& ctx);
[[nodiscard]] awaitable<void> start_player_profile_backups_at_launch(SetupContext ctx);

}  // namespace vam
