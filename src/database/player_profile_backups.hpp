#pragma once
// The table of player profile backup archives, one row per archive, and every statement run on
// it. Each function runs its statements on the connection its caller holds and returns the
// database's own error; times are whole seconds since the UNIX epoch, read when the statement runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.hpp"
#include "model/player_profile_backups.hpp"

namespace vam::database {

using vam::PlayerProfileBackup;

// What an insert is given: the database gives the id, the insert the time.
struct NewPlayerProfileBackup {
    std::string profile_uuid;
    std::string player_eosid;
    std::string player_name;
    std::string backup_type;
    std::string arkprofile_filename;
    std::string backup_path;
    std::optional<std::string> map_name;
    std::optional<std::string> notes;
    std::int64_t backup_size_bytes = 0;
};

// Storage used by one player (per EOS id and name): the recorded sizes added up.
struct PlayerBackupUsageRow {
    std::string player_eosid;
    std::string player_name;
    std::int64_t total_size_bytes = 0;
    std::int64_t backup_count = 0;
};

// Creates `player_profile_backups` and its four indexes.
Status init_player_profile_backups_table(Connection& conn);

// The new row's id. A profile UUID without a `profiles` row fails with the foreign-key error.
Result<std::int64_t> insert_player_profile_backup(Connection& conn, const NewPlayerProfileBackup& backup);
// kNoRows when no row has the id.
Result<PlayerProfileBackup> get_player_profile_backup_by_id(Connection& conn, std::int64_t id);
// Sets `restored_at` to now; an id without a row changes nothing and succeeds.
Status mark_player_backup_restored(Connection& conn, std::int64_t id);

// Every backup of the EOS id (exact comparison), newest first, from every server.
Result<std::vector<PlayerProfileBackup>> get_player_backups_by_eosid(Connection& conn,
                                                                     const std::string& eosid);
Status delete_player_profile_backup_row(Connection& conn, std::int64_t id);

// Largest total first; one server's backups, or every server's when `profile_uuid` is absent.
Result<std::vector<PlayerBackupUsageRow>> get_player_backup_usage(
    Connection& conn, const std::optional<std::string>& profile_uuid);

// ---- The automatic backups' look-ups.
struct BackupProfileRow {
    std::string install_path;
    std::string name;
};
// Fails with "Failed to query profile: " or "Profile not found: " and the database error.
Result<BackupProfileRow> get_backup_profile(Connection& conn, const std::string& profile_uuid);
// The stored EOS id of the player with exactly that name, latest seen first: on the server first,
// then on any server. Fails with "Failed to query player: ", "Failed to query player globally: " or
// "Player not found in database: " and the database error.
Result<std::string> find_stored_player_eosid(Connection& conn, const std::string& player_name,
                                             const std::string& profile_uuid);

// ---- The clean-up's statements.
// Every backup created before `cutoff`, oldest first.
Result<std::vector<PlayerProfileBackup>> get_player_backups_older_than(Connection& conn, std::int64_t cutoff);
// A player (EOS id) with more backups than the limit, named by its newest backup.
struct PlayerBackupExcess {
    std::string player_eosid;
    std::string player_name;
    std::int64_t count = 0;
};
Result<std::vector<PlayerBackupExcess>> get_players_over_backup_limit(Connection& conn, std::uint32_t limit);
struct PlayerBackupFile {
    std::int64_t id = 0;
    std::string backup_path;
};
// The player's `count` oldest backups over every name and server.
Result<std::vector<PlayerBackupFile>> get_oldest_player_backups(Connection& conn, const std::string& eosid,
                                                                std::int64_t count);
// A count column of the backup settings row (0 to 4294967295); a negative or larger value is an error.
Result<std::uint32_t> read_backup_settings_count(Connection& conn, std::string_view column);
// ---- The periodic cycle's profiles; rows whose values are not texts are left out.
struct BackupProfileListing {
    std::string uuid;
    std::string name;
    std::string install_path;
};
Result<std::vector<BackupProfileListing>> list_backup_profiles(Connection& conn);

}  // namespace vam::database
