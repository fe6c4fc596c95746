#include "database/player_profile_backups.hpp"

namespace vam::database {

Status init_player_profile_backups_table(Connection& conn) {
    for (const char* sql : {
             R"(CREATE TABLE IF NOT EXISTS player_profile_backups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    player_eosid TEXT NOT NULL,
    player_name TEXT NOT NULL,
    backup_type TEXT NOT NULL,
    arkprofile_filename TEXT NOT NULL,
    backup_path TEXT NOT NULL,
    backup_size_bytes INTEGER NOT NULL,
    map_name TEXT,
    created_at INTEGER NOT NULL,
    restored_at INTEGER,
    notes TEXT,
    FOREIGN KEY (profile_uuid) REFERENCES profiles(uuid) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_player ON "
             "player_profile_backups(player_eosid, "
             "profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_created ON "
             "player_profile_backups(created_at)",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_type ON "
             "player_profile_backups(backup_type)",
             "CREATE INDEX IF NOT EXISTS idx_player_profile_backups_profile ON "
             "player_profile_backups(profile_uuid)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

}  // namespace vam::database
