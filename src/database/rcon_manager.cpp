#include "database/rcon_manager.hpp"

#include <algorithm>

#include "database/time_text.hpp"

namespace vam::database {

namespace {

// Adds a column when the table lacks it and tells a watching operator.
Status migrate_column(Connection& conn, std::string_view table, std::string_view column,
                      std::string_view alter, std::string_view line) {
    VAM_TRY(auto columns, table_columns(conn, table));
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) return {};
    VAM_TRY_VOID(conn.execute_batch(alter));
    print_line(line);
    return {};
}

}  // namespace

const std::vector<RconPresetSeed>& system_rcon_presets() {
    static const std::vector<RconPresetSeed> presets = {
        {"Save World", "SaveWorld", "Save the current world state"},
        {"List Players", "ListPlayers", "List all connected players"},
        {"Broadcast Message", "Broadcast {message}", "Send a broadcast message to all players"},
        {"Server Chat", "ServerChat {message}", "Send a server chat message"},
        {"Kill All Wild Dinos", "DestroyWildDinos", "Destroy all wild dinosaurs"},
        {"Ban Player", "BanPlayer {EOSID}", "Ban a player from the server"},
        {"Unban Player", "UnbanPlayer {EOSID}", "Unban a player"},
        {"Kick Player", "KickPlayer {EOSID}", "Kick a player from the server"},
    };
    return presets;
}

Status migrate_game_logs_source(Connection& conn) {
    return migrate_column(conn, "rcon_game_logs", "source",
                          "ALTER TABLE rcon_game_logs ADD COLUMN source TEXT NOT NULL DEFAULT 'GetGameLog'",
                          "Migration: Added 'source' column to rcon_game_logs table");
}

Status migrate_save_world_before_execute(Connection& conn) {
    return migrate_column(
        conn, "rcon_scheduled_commands", "save_world_before_execute",
        "ALTER TABLE rcon_scheduled_commands ADD COLUMN save_world_before_execute BOOLEAN NOT NULL DEFAULT 0",
        "Migration: Added 'save_world_before_execute' column to rcon_scheduled_commands table");
}

Status migrate_startup_tracking(Connection& conn) {
    return migrate_column(conn, "rcon_scheduled_commands", "startup_tracking",
                          "ALTER TABLE rcon_scheduled_commands ADD COLUMN startup_tracking TEXT NULL",
                          "Migration: Added 'startup_tracking' column to rcon_scheduled_commands table");
}

Status migrate_shutdown_tracking(Connection& conn) {
    return migrate_column(conn, "rcon_scheduled_commands", "shutdown_tracking",
                          "ALTER TABLE rcon_scheduled_commands ADD COLUMN shutdown_tracking TEXT NULL",
                          "Migration: Added 'shutdown_tracking' column to rcon_scheduled_commands table");
}

Status migrate_scheduled_command_pool(Connection& conn) {
    return migrate_column(
        conn, "rcon_scheduled_commands", "command_pool_id",
        "ALTER TABLE rcon_scheduled_commands ADD COLUMN command_pool_id INTEGER NULL REFERENCES "
        "rcon_command_pools(id) ON DELETE SET NULL",
        "Migration: Added 'command_pool_id' column to rcon_scheduled_commands table");
}

Status migrate_pool_grace_period(Connection& conn) {
    return migrate_column(
        conn, "rcon_command_pools", "grace_period_ms",
        "ALTER TABLE rcon_command_pools ADD COLUMN grace_period_ms INTEGER NOT NULL DEFAULT 0",
        "Migration: Added 'grace_period_ms' column to rcon_command_pools table");
}

Status normalize_boolean_columns(Connection& conn) {
    for (const char* sql : {
             "UPDATE rcon_command_history SET success = 1 WHERE success = 'true'",
             "UPDATE rcon_command_history SET success = 0 WHERE success = 'false'",
             "UPDATE rcon_scheduled_commands SET is_active = 1 WHERE is_active = 'true'",
             "UPDATE rcon_scheduled_commands SET is_active = 0 WHERE is_active = 'false'",
             "UPDATE rcon_preset_commands SET is_system = 1 WHERE is_system = 'true'",
             "UPDATE rcon_preset_commands SET is_system = 0 WHERE is_system = 'false'",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    return {};
}

Status seed_preset_commands(Connection& conn) {
    const std::string created_at = std::to_string(unix_seconds_now());
    VAM_TRY(Statement st,
            conn.prepare("INSERT OR IGNORE INTO rcon_preset_commands (name, command, description, "
                         "is_system, created_at)\nVALUES (?1, ?2, ?3, 1, ?4)"));
    VAM_TRY(Statement present, conn.prepare("SELECT 1 FROM rcon_preset_commands WHERE name = ?1"));
    for (const auto& p : system_rcon_presets()) {
        present.bind_all(p.name);
        VAM_TRY(bool kept, yields_row(present));
        if (kept) continue;  // an ignored insert would still move the id counter (see yields_row)
        st.reset();
        st.bind_all(p.name, p.command, p.description, created_at);
        VAM_TRY_VOID(st.run());
    }
    return {};
}

Status init_rcon_manager_tables(Connection& conn) {
    for (const char* sql : {
             R"(CREATE TABLE IF NOT EXISTS rcon_command_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NULL,
    command TEXT NOT NULL,
    response TEXT NOT NULL DEFAULT '',
    success BOOLEAN NOT NULL DEFAULT 0,
    timestamp INTEGER NOT NULL,
    execution_type TEXT NOT NULL DEFAULT 'individual',
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_rcon_history_timestamp ON rcon_command_history(timestamp)",
             "CREATE INDEX IF NOT EXISTS idx_rcon_history_profile ON rcon_command_history(profile_uuid)",
             R"(CREATE TABLE IF NOT EXISTS rcon_server_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    description TEXT,
    color TEXT,
    created_at INTEGER NOT NULL
))",
             R"(CREATE TABLE IF NOT EXISTS rcon_server_group_members (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    group_id INTEGER NOT NULL,
    profile_uuid TEXT NOT NULL,
    FOREIGN KEY (group_id) REFERENCES rcon_server_groups (id) ON DELETE CASCADE,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE,
    UNIQUE(group_id, profile_uuid)
))",
             R"(CREATE TABLE IF NOT EXISTS rcon_scheduled_commands (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuids TEXT NULL, -- JSON array of profile UUIDs
    server_group_id INTEGER NULL,
    command TEXT NOT NULL,
    save_world_before_execute BOOLEAN NOT NULL DEFAULT 0,
    schedule_type TEXT NOT NULL,
    schedule_value TEXT NOT NULL,
    is_active BOOLEAN NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL,
    last_run_at INTEGER NULL,
    next_run_at INTEGER NULL,
    FOREIGN KEY (server_group_id) REFERENCES rcon_server_groups (id) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_rcon_scheduled_next_run ON rcon_scheduled_commands(next_run_at)",
             R"(CREATE TABLE IF NOT EXISTS rcon_preset_commands (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    command TEXT NOT NULL,
    description TEXT,
    is_system BOOLEAN NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
))",
             R"(CREATE TABLE IF NOT EXISTS rcon_game_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_uuid TEXT NOT NULL,
    log_content TEXT NOT NULL,
    log_type TEXT NOT NULL DEFAULT 'game_log',
    timestamp INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (profile_uuid) REFERENCES profiles (uuid) ON DELETE CASCADE
))",
             "CREATE INDEX IF NOT EXISTS idx_rcon_game_logs_profile ON rcon_game_logs(profile_uuid)",
             "CREATE INDEX IF NOT EXISTS idx_rcon_game_logs_timestamp ON rcon_game_logs(timestamp)",
             "CREATE INDEX IF NOT EXISTS idx_rcon_game_logs_type ON rcon_game_logs(log_type)",
         })
        VAM_TRY_VOID(conn.execute_batch(sql));
    VAM_TRY_VOID(seed_preset_commands(conn));
    VAM_TRY_VOID(normalize_boolean_columns(conn));
    VAM_TRY_VOID(migrate_game_logs_source(conn));
    VAM_TRY_VOID(migrate_save_world_before_execute(conn));
    VAM_TRY_VOID(migrate_startup_tracking(conn));
    VAM_TRY_VOID(migrate_shutdown_tracking(conn));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS rcon_command_pools (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL UNIQUE,
    description TEXT,
    min_commands INTEGER NOT NULL DEFAULT 1,
    max_commands INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL
))"));
    VAM_TRY_VOID(conn.execute_batch(R"(CREATE TABLE IF NOT EXISTS rcon_command_pool_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pool_id INTEGER NOT NULL,
    command TEXT NOT NULL,
    weight INTEGER NOT NULL DEFAULT 1,
    FOREIGN KEY (pool_id) REFERENCES rcon_command_pools (id) ON DELETE CASCADE
))"));
    VAM_TRY_VOID(migrate_scheduled_command_pool(conn));
    return migrate_pool_grace_period(conn);
}

}  // namespace vam::database
